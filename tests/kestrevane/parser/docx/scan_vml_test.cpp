/*
 * Runs scan_vml_wraps over w:pict fragments and compares the shapes it returns, each a list of
 * paragraph texts plus a wrap code. A table of cases covers the position of the wrap element,
 * empty shapes and the element kinds that can hold a text box.
 */
#include "kestrevane/parser/docx/prescan/scan_vml.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace scan_vml_test {
namespace {

std::string body(const std::string& content) {
  return R"(<w:document xmlns:w="urn:w" xmlns:v="urn:v" xmlns:w10="urn:w10"><w:body><w:p><w:r>)" + content +
         "</w:r></w:p></w:body></w:document>";
}

std::string text_box(const std::string& paragraphs) {
  return "<v:shape><v:textbox><w:txbxContent>" + paragraphs + "</w:txbxContent></v:textbox></v:shape>";
}

TEST(VmlShapes, TextsAndWraps) {
  const std::string ab = text_box("<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p><w:r><w:t>B</w:t></w:r></w:p>");
  struct Case {
    std::string pict;
    std::vector<VmlShapeText> expected;
  };
  // The wrap element applies to the whole w:pict, whether it stands before, inside or after the
  // shapes; in the second case both shapes get code 1. An unlisted type such as "behind" gives
  // 255, the same as no wrap element. An opened and closed v:shape yields an entry with no texts,
  // but a self-closing one yields none, so the fourth case expects one entry and not two. Each
  // paragraph with content gives one string, with w:br as a newline and w:tab as a tab; a
  // self-closing w:p gives no string.
  const Case cases[] = {
      {R"(<w:pict>)" + ab + R"(<w10:wrap type="square"/></w:pict>)", {{{"A", "B"}, 0}}},
      {R"(<w:pict><w10:wrap type="through"/>)" + ab + "<v:shape></v:shape>" + "</w:pict>", {{{"A", "B"}, 1}, {{}, 1}}},
      {R"(<w:pict><v:shape><w10:wrap type="top-and-bottom"/></v:shape></w:pict>)", {{{}, 2}}},
      {R"(<w:pict><v:shape></v:shape><v:shape/><w10:wrap type="behind"/></w:pict>)", {{{}, 255}}},
      {R"(<w:pict>)" + text_box("<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t><w:tab/><w:t>z</w:t></w:r></w:p>") + "</w:pict>",
       {{{"x\ny\tz"}, 255}}},
      // Rectangles and ovals hold text boxes too; an empty rectangle (a rule) is no shape.
      {R"(<w:pict><v:rect><v:textbox><w:txbxContent><w:p/></w:txbxContent></v:textbox></v:rect></w:pict>)",
       {{{}, 255}}},
      {R"(<w:pict><v:oval><v:textbox><w:txbxContent><w:p><w:r><w:t>A</w:t></w:r></w:p></w:txbxContent></v:textbox>)"
       R"(</v:oval><w10:wrap type="square"/></w:pict>)",
       {{{"A"}, 0}}},
      {R"(<w:pict><v:rect style="height:1.5pt" o:hr="t"/></w:pict>)", {}},
  };
  for (const Case& c : cases) {
    const std::string xml = body(c.pict);
    EXPECT_EQ(scan_vml_wraps(&xml).shapes, c.expected) << c.pict;
  }
  const std::string header = R"(<w:hdr xmlns:w="urn:w" xmlns:v="urn:v"><w:p><w:r><w:pict><v:shape/></w:pict></w:r></w:p></w:hdr>)";
  EXPECT_TRUE(scan_vml_wraps(&header).shapes.empty());
}

}  // namespace
}  // namespace scan_vml_test
}  // namespace kestrevane::parser::docx
