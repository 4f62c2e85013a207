#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_reader.h"
#include "kestrevane/parser/docx/frames.h"

namespace kestrevane::parser::docx {
namespace {

TEST(Frames, OwnFramePropertiesOverTheStyleChain) {
  const DocxStyles styles = read_docx_styles(
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:style w:type=\"paragraph\" w:styleId=\"Boxed\"><w:pPr><w:framePr w:w=\"2000\" w:h=\"400\" "
      "w:vAnchor=\"text\" w:y=\"10\" w:wrap=\"around\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:basedOn w:val=\"Boxed\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"/></w:styles>");
  const StyleFrameMap style_frames = build_style_frames(styles);
  EXPECT_EQ(style_frames.count("Child"), 1u);
  EXPECT_EQ(style_frames.count("Normal"), 0u);

  auto body = read_docx_body(testing::document_xml(
      testing::para("own x", "<w:pStyle w:val=\"Child\"/><w:framePr w:x=\"720\"/>") + testing::para("plain") +
      "<w:tbl><w:tr><w:tc>" + testing::para("cell", "<w:framePr w:wrap=\"none\"/>") + "</w:tc></w:tr></w:tbl>" +
      "<w:bookmarkStart w:id=\"0\"/>"));
  ASSERT_TRUE(body);
  const auto frames = build_element_frames(body->children, style_frames, std::nullopt);
  ASSERT_EQ(frames.size(), 4u);
  ASSERT_TRUE(frames[0]);
  EXPECT_EQ(frames[0]->x, 720.0);
  EXPECT_EQ(frames[0]->width, 2000.0);
  EXPECT_EQ(frames[0]->v_anchor, "text");
  EXPECT_EQ(frames[1], std::nullopt);
  ASSERT_TRUE(frames[2]);
  EXPECT_EQ(frames[2]->wrap, "none");
  EXPECT_EQ(frames[3], std::nullopt);

  // A paragraph without a style takes the default paragraph style's frame.
  const auto defaulted = build_element_frames(body->children, style_frames, std::string("Boxed"));
  ASSERT_TRUE(defaulted[1]);
  EXPECT_EQ(defaulted[1]->height, 400.0);
}

}  // namespace
}  // namespace kestrevane::parser::docx
