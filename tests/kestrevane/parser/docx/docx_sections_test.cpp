/*
 * Checks how DOCX section settings become page geometry and how single attributes are read from
 * XML. The first tests pass ready numbers and strings straight to the docx helpers and compare
 * points, flags or warning texts. The later ones parse a one-element string with first_element and
 * give the resulting event to the attribute readers. The tests share no state, so their order does
 * not matter.
 */
#include "kestrevane/parser/docx/prescan/docx_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrevane::parser {
namespace {

TEST(DocxSections, PageSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Sizes arrive in twentieths of a point, so 12240 x 15840 becomes 612 x 792. "landscape" swaps
  // the sides only when the width is the smaller one, and "portrait" leaves a wide page wide. One
  // zero, negative, missing or NaN side discards both, giving the default size.
  const struct {
    std::optional<double> w, h;
    std::optional<std::string_view> orient;
    docx::PageSize expected;
  } cases[] = {
      {12240, 15840, std::nullopt, {612, 792}},
      {12240, 15840, "landscape", {792, 612}},
      {15840, 12240, "landscape", {792, 612}},
      {15840, 12240, "portrait", {792, 612}},
      {0, 15840, "landscape", {}},
      {12240, std::nullopt, std::nullopt, {}},
      {-12240, 15840, std::nullopt, {}},
      {nan, 15840, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(docx::section_page_size(c.w, c.h, c.orient), c.expected) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
  }
  // Pins the A4 default that the {} rows above compare against.
  EXPECT_EQ(docx::PageSize{}, (docx::PageSize{595.28, 841.89}));
}

TEST(DocxSections, MarginsColumnsAndGrid) {
  EXPECT_EQ(docx::twips_to_points(1440), 72.0);
  EXPECT_EQ(docx::twips_to_points(-1800), -90.0);

  EXPECT_EQ(docx::grid_line_pitch(360), 18.0);
  EXPECT_EQ(docx::grid_line_pitch(0), std::nullopt);
  EXPECT_EQ(docx::grid_line_pitch(-5), std::nullopt);
  EXPECT_EQ(docx::grid_line_pitch(std::nullopt), std::nullopt);
  EXPECT_EQ(docx::grid_line_pitch(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  // Infinity is clamped to the largest 32-bit signed integer before the division by 20.
  EXPECT_EQ(docx::grid_line_pitch(std::numeric_limits<double>::infinity()), 2147483647.0 / 20.0);
  // The fraction is dropped before dividing: 360.9 counts as 360 and gives 18.0, not 18.045.
  EXPECT_EQ(docx::grid_line_pitch(360.9), 18.0);
  EXPECT_TRUE(docx::grid_snaps_to_lines("lines"));
  EXPECT_TRUE(docx::grid_snaps_to_lines("linesAndChars"));
  EXPECT_TRUE(docx::grid_snaps_to_lines("snapToChars"));
  EXPECT_FALSE(docx::grid_snaps_to_lines("default"));
  EXPECT_FALSE(docx::grid_snaps_to_lines(std::nullopt));
}

TEST(DocxSections, FallbackWarnings) {
  using Texts = std::vector<docx::FallbackTexts>;
  EXPECT_EQ(docx::section_fallbacks(1, false), (Texts{{"next-column section break", "page-level section split"}}));
  EXPECT_EQ(docx::section_fallbacks(0, true),
            (Texts{{"even-page header/footer", "the section's default header/footer"}}));
  // The two warnings are independent, so both conditions together yield both entries.
  EXPECT_EQ(docx::section_fallbacks(1, true).size(), 2u);
  EXPECT_TRUE(docx::section_fallbacks(std::nullopt, false).empty());
}

}  // namespace
}  // namespace kestrevane::parser

#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {
namespace {

// Skips whatever precedes the first opening tag. A failed read or the end of input yields a
// default event, so a malformed test string shows up as missing attributes rather than a crash.
xml::Event first_element(std::string_view text) {
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->opens()) return *event;
  }
}

TEST(DocxSectionReaders, PageNumberType) {
  // Format names match by exact case, and an unknown one falls back to Decimal. A start may carry
  // a plus sign but must fit 32 unsigned bits; 4294967296 is one too many. In the prefixed row the
  // 5 is not used, although it comes first.
  const struct {
    const char* element;
    model::PageNumberFormat format;
    std::optional<std::uint32_t> start;
  } cases[] = {
      {"<pgNumType fmt=\"upperRoman\" start=\"3\"/>", model::PageNumberFormat::UpperRoman, 3},
      {"<pgNumType fmt=\"UpperRoman\"/>", model::PageNumberFormat::Decimal, std::nullopt},
      {"<pgNumType start=\"+7\"/>", model::PageNumberFormat::Decimal, 7},
      {"<pgNumType start=\"-1\"/>", model::PageNumberFormat::Decimal, std::nullopt},
      {"<pgNumType start=\"\"/>", model::PageNumberFormat::Decimal, std::nullopt},
      {"<pgNumType start=\"4294967296\"/>", model::PageNumberFormat::Decimal, std::nullopt},
      {"<pgNumType xmlns:a=\"a\" xmlns:b=\"b\" a:start=\"5\" b:start=\"x\" fmt=\"lowerLetter\"/>",
       model::PageNumberFormat::LowerLetter, std::nullopt},
  };
  for (const auto& c : cases) {
    const model::PageNumbering read = docx::read_page_number_type(first_element(c.element));
    EXPECT_EQ(read.format, c.format) << c.element;
    // The start value counts only while restart is 1, so without it the number left in start is
    // not compared.
    EXPECT_EQ(read.restart == 1 ? std::optional<std::uint32_t>(read.start) : std::nullopt, c.start) << c.element;
  }
}

TEST(DocxSectionReaders, AttributesAndPartPaths) {
  // There are 12700 EMU to a point, so -6350 gives -0.5. Exponent notation, an empty value and a
  // missing attribute all read as 0.
  const xml::Event extent = first_element("<ext cx=\"12700\" cy=\"-6350\" a=\"1e3\" b=\"\" w:val=\"x&amp;y\"/>");
  EXPECT_EQ(read_emu_attr_pt(extent, "cx"), 1.0);
  EXPECT_EQ(read_emu_attr_pt(extent, "cy"), -0.5);
  EXPECT_EQ(read_emu_attr_pt(extent, "a"), 0.0);
  EXPECT_EQ(read_emu_attr_pt(extent, "b"), 0.0);
  EXPECT_EQ(read_emu_attr_pt(extent, "missing"), 0.0);
  // The prefix is ignored when matching, and the value with the undecodable entity gives way to
  // "2".
  EXPECT_EQ(read_attr_value(first_element("<e a=\"&bad;\" x:a=\"2\"/>"), "a"), "2");

  // Targets resolve against the word folder, and a leading slash starts from the package root. In
  // "../../a.xml" the first step removes word and the second has nothing left to remove.
  const struct {
    const char* target;
    const char* path;
  } paths[] = {
      {"charts/chart1.xml", "word/charts/chart1.xml"},
      {"/word/diagrams/data1.xml", "word/diagrams/data1.xml"},
      {"../customXml/item1.xml", "customXml/item1.xml"},
      {"./media/../media/image2.png", "word/media/image2.png"},
      {"../../a.xml", "a.xml"},
      {"", "word"},
  };
  for (const auto& p : paths) EXPECT_EQ(resolve_word_part_path(p.target), p.path) << p.target;
}

}  // namespace
}  // namespace kestrevane::parser
