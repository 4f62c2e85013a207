// A floating drawing's share of its section's page or margins, on each side.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>

#include "kestrevane/parser/docx/walk/relative_size.h"

namespace kestrevane::parser::docx {
namespace relative_size_test {
namespace {

// 914400 EMU to the inch over 72 points to the inch.
constexpr double kShareEmuPerPt = 12700.0;

// A landscape A4 page with margins of 50, 60, 70 and 80 pt (left, right, top, bottom).
SectionBox landscape_section_box() {
  // Page sizes and margins are in twips: 16838 / 20 = 841.9 pt and 1000 / 20 = 50 pt. All four
  // margins differ, so taking the wrong one changes the result.
  DocxSectionProperties section;
  section.page_width = 16838;
  section.page_height = 11906;
  section.orientation = "landscape";
  section.margin_left = 1000;
  section.margin_right = 1200;
  section.margin_top = 1400;
  section.margin_bottom = 1600;
  return section_box(section);
}

// Extents are in EMU: 100 pt by 50 pt. A side given as nullopt has no relative size.
DocxDrawing floating_drawing(std::optional<DocxRelativeSize> width, std::optional<DocxRelativeSize> height) {
  DocxDrawing drawing;
  drawing.floating = true;
  drawing.extent_cx = 100 * 12700;
  drawing.extent_cy = 50 * 12700;
  drawing.relative_width = std::move(width);
  drawing.relative_height = std::move(height);
  return drawing;
}

TEST(RelativeSize, EachSideTakesItsShareOfWhatItNames) {
  struct Case {
    const char* from;
    bool horizontal;
    double expected;  // pt; 100 wide, 50 tall when the extent stays
  };
  // Across the page, insideMargin acts as the left margin and outsideMargin as the right. The last
  // row holds names that do not apply, "paragraph" and a left margin asked for vertically; there
  // the extent stays at 100 or 50 pt.
  const Case cases[] = {
      {"margin", true, 0.5 * (841.9 - 50 - 60)}, {"page", true, 0.5 * 841.9},
      {"leftMargin", true, 25.0},                {"rightMargin", true, 30.0},
      {"insideMargin", true, 25.0},              {"outsideMargin", true, 30.0},
      {"margin", false, 0.5 * (595.3 - 70 - 80)}, {"page", false, 0.5 * 595.3},
      {"topMargin", false, 35.0},                {"bottomMargin", false, 40.0},
      {"paragraph", true, 100.0},                {"leftMargin", false, 50.0},
  };
  const SectionBox box = landscape_section_box();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.horizontal ? " across" : " down"));
    // Shares are in thousandths of a percent, so 50000 is one half. Half of the width between the
    // margins is 0.5 * (841.9 - 50 - 60) = 365.95 pt.
    const DocxRelativeSize half{c.from, 50000};
    const DocxDrawing drawing =
        c.horizontal ? floating_drawing(half, std::nullopt) : floating_drawing(std::nullopt, half);
    // An empty result means that nothing was resized, so the original drawing stands in and the
    // rows that keep their extent run through the same checks.
    const DocxDrawing sized = resolve_relative_size(drawing, box).value_or(drawing);
    // Extents are compared in points with a tolerance of 0.01 pt, or 127 EMU, which leaves room
    // for rounding to whole EMU.
    EXPECT_NEAR((c.horizontal ? sized.extent_cx : sized.extent_cy) / kShareEmuPerPt, c.expected, 0.01);
    // The other side keeps its extent.
    EXPECT_EQ(c.horizontal ? sized.extent_cy : sized.extent_cx, c.horizontal ? drawing.extent_cy : drawing.extent_cx);
  }
}

TEST(RelativeSize, NoPositiveShareOrAnInlineDrawingKeepsTheExtent) {
  const SectionBox box = landscape_section_box();
  // Zero, negative and absent shares all return nullopt rather than a drawing of no size.
  EXPECT_FALSE(resolve_relative_size(floating_drawing(DocxRelativeSize{"margin", 0}, DocxRelativeSize{"margin", 0}), box));
  EXPECT_FALSE(resolve_relative_size(floating_drawing(DocxRelativeSize{"margin", -40000}, std::nullopt), box));
  EXPECT_FALSE(resolve_relative_size(floating_drawing(std::nullopt, std::nullopt), box));
  // The share of 40 percent is valid by itself, so only the cleared floating flag can account for
  // the empty result.
  DocxDrawing in_line = floating_drawing(DocxRelativeSize{"margin", 40000}, std::nullopt);
  in_line.floating = false;
  EXPECT_FALSE(resolve_relative_size(in_line, box));
}

}  // namespace
}  // namespace relative_size_test
}  // namespace kestrevane::parser::docx
