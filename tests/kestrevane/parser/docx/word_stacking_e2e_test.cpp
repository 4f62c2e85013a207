// Anchored drawings of one paragraph through the built qv: which of two that overlap
// prints on top, as Word stacks them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "converted_docx.h"
#include "header_drawings_fixture.h"

namespace kestrevane::parser::docx {
namespace word_stacking_e2e_test {
namespace {

using testing::Anchor;
using testing::Converted;
using testing::offset;

struct StackLayer {
  long height = 0;  // relativeHeight
  bool behind = false;
};

// A cover page as Word's gallery writes one: a content control whose paragraph anchors a
// white text box with the title and a black rectangle over the whole page.
testing::Parts cover_page(bool rectangle_first, StackLayer box_layer, StackLayer rectangle_layer) {
  Anchor box;
  box.h_position = offset(72 * 12700);
  box.v_position = offset(200 * 12700);
  box.cx = 300 * 12700;
  box.cy = 100 * 12700;
  box.relative_height = box_layer.height;
  box.behind = box_layer.behind;
  Anchor page;
  page.cx = 612 * 12700;
  page.cy = 792 * 12700;
  page.relative_height = rectangle_layer.height;
  page.behind = rectangle_layer.behind;
  const std::string title = testing::floating_text_box(
      box, "<w:p><w:r><w:t>Annual</w:t></w:r></w:p><w:p><w:r><w:t>Author</w:t></w:r></w:p>");
  const std::string black = testing::floating_rectangle(page, "000000");
  const std::string anchors = rectangle_first ? black + title : title + black;
  const std::string body =
      "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/><w:docPartUnique/></w:docPartObj>"
      "</w:sdtPr><w:sdtContent><w:p>" + anchors + "</w:p><w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"
      "</w:sdtContent></w:sdt>" + testing::para("Contents");
  testing::Parts parts = testing::header_footer_package(body, "", "");
  // Word declares the drawing namespaces on the document's root.
  std::string& document = parts["word/document.xml"];
  const std::size_t root = document.find("<w:document");
  document.replace(root, document.find('>', root) - root, std::string("<w:document") + testing::kDrawingRootNamespaces);
  return parts;
}

bool prints_white(const std::array<int, 3>& rgb) { return rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200; }
bool prints_black(const std::array<int, 3>& rgb) { return rgb[0] < 60 && rgb[1] < 60 && rgb[2] < 60; }

// The higher relativeHeight prints on top, wherever the drawing stands in the paragraph;
// a drawing behind the text lies under every one in front of it, however high it is.
TEST(WordStacking, OverlappingDrawingsPrintByTheirStackingHeights) {
  if (!testing::tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* name;
    bool rectangle_first;
    StackLayer box;
    StackLayer rectangle;
    bool box_on_top;
  };
  const Case cases[] = {
      {"rectangle last but lowest", false, {251660288, false}, {251659264, false}, true},
      {"rectangle last and highest", false, {251659264, false}, {251660288, false}, false},
      {"rectangle first and lowest", true, {251660288, false}, {251659264, false}, true},
      {"rectangle first and highest", true, {251659264, false}, {251660288, false}, false},
      {"box behind the text though higher", true, {251662336, true}, {251659264, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted(cover_page(c.rectangle_first, c.box, c.rectangle));
    ASSERT_TRUE(converted.find("Annual", 1));
    ASSERT_TRUE(converted.find("Contents", 2));
    // Inside the box, clear of its two lines of text; and the page's corner beside it.
    const auto inside = converted.pixel(1, 300, 285);
    const auto corner = converted.pixel(1, 30, 30);
    ASSERT_TRUE(inside && corner);
    EXPECT_TRUE(prints_black(*corner));
    if (c.box_on_top) {
      EXPECT_TRUE(prints_white(*inside));
    } else {
      EXPECT_TRUE(prints_black(*inside));
    }
  }
}

}  // namespace
}  // namespace word_stacking_e2e_test
}  // namespace kestrevane::parser::docx
