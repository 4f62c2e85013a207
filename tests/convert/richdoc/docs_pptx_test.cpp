// PowerPoint to text: slide discovery and order, sections, and the empty presentation.
#include <gtest/gtest.h>

#include "convert/converters.h"
#include "convert/richdoc/docs/pptx_text.h"
#include "docs_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using testing::prepare;
using testing::read_file;
using testing::slide_xml;
using testing::TestFolder;
using testing::zip_of;

// Checks the path from a PowerPoint package to plain text: which entries count as slides, what
// text one slide gives, and how the slides are joined into sections. The two inner steps are
// tested directly with entry names and XML strings, and the whole conversion with zipped decks.
// Refusals are checked together with the staging file, which must hold nothing afterwards.
TEST(DocsPptx, SlideNumbers) {
  // The number must fit 32 bits without a sign: 4294967295 is accepted and one more is not. A
  // leading plus or zeros are allowed, so "+3" and "03" both give 3, while a minus, a letter or no
  // digits give no number. Layouts and relationship parts are no slides.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"ppt/slides/slide1.xml", 1}, {"ppt/slides/slide+3.xml", 3}, {"ppt/slides/slide03.xml", 3},
      {"ppt/slides/slide4294967295.xml", 4294967295u}, {"ppt/slides/slide4294967296.xml", std::nullopt},
      {"ppt/slides/_rels/slide1.xml.rels", std::nullopt}, {"ppt/slides/slide.xml", std::nullopt},
      {"ppt/slides/slideA.xml", std::nullopt}, {"ppt/slides/slide-3.xml", std::nullopt},
      {"ppt/slideLayouts/slideLayout1.xml", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(slide_number(name), number) << name;
}

TEST(DocsPptx, SlidesInNumberOrder) {
  TestFolder folder;
  // The entries are stored as 1, 10, 2, 3, which is also their order by name, so sorting by text
  // would put slide 10 before slide 2.
  const auto c = prepare(folder, "deck.pptx",
                         zip_of({{"ppt/slides/slide1.xml", slide_xml({"Hello", "a", "b"})},
                                 {"ppt/slides/slide10.xml", slide_xml({"ten"})},
                                 {"ppt/slides/slide2.xml", slide_xml({"two", "", "after"})},
                                 {"ppt/slides/slide3.xml", slide_xml({"  "})},
                                 {"ppt/notesSlides/notesSlide1.xml", slide_xml({"notes"})}}));
  ASSERT_TRUE(pptx_to_text(c.source, c.staging).ok());
  // Slide 3 holds only spaces and gets no section, yet the others keep their own numbers. The
  // empty paragraph on slide 2 stays as a blank line, and the notes are left out.
  EXPECT_EQ(read_file(c.staging),
            "--- Slide 1 ---\nHello\na\nb\n\n--- Slide 2 ---\ntwo\n\nafter\n\n--- Slide 10 ---\nten\n\n");
}

TEST(DocsPptx, SlideText) {
  // The namespace addresses are made up, so the cases depend on the prefixes a and mc. Where a
  // choice and its fallback hold the same text, it must come out once.
  const std::string ns = R"( xmlns:a="a" xmlns:mc="mc")";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A line break keeps the words on either side apart.
      {"<a:p><a:r><a:t>one</a:t></a:r><a:br/><a:r><a:t>two</a:t></a:r></a:p>", "one\ntwo\n"},
      // As PowerPoint writes it: start and end tags around the break's run properties.
      {"<a:p><a:r><a:t>Fee Fi</a:t></a:r><a:br><a:rPr lang=\"en-US\" dirty=\"0\"/></a:br><a:r><a:t>F\u00f8\u00f8 "
       "Fum</a:t></a:r></a:p>",
       "Fee Fi\nF\u00f8\u00f8 Fum\n"},
      {"<a:p><a:r><a:t>a</a:t></a:r><a:br></a:br><a:r><a:t>b</a:t></a:r></a:p>", "a\nb\n"},
      {"<a:tbl><a:tc><a:txBody><a:p><a:r><a:t>cell &amp; more</a:t></a:r></a:p></a:txBody></a:tc></a:tbl>",
       "cell & more\n"},
      {"<mc:AlternateContent><mc:Choice><a:p><a:r><a:t>x</a:t></a:r></a:p></mc:Choice><mc:Fallback><a:p><a:r><a:t>x"
       "</a:t></a:r></a:p></mc:Fallback></mc:AlternateContent>",
       "x\n"},
      // Text some programs write in CDATA sections, alone or beside plain text.
      {"<a:p><a:r><a:t><![CDATA[a < b & c]]></a:t></a:r></a:p>", "a < b & c\n"},
      {"<a:p><a:r><a:t>x<![CDATA[y]]>z</a:t></a:r></a:p>", "xyz\n"},
  };
  for (const auto& [xml, expected] : cases) {
    base::Result<std::string> text = slide_text("<p:sld" + ns + ">" + xml + "</p:sld>");
    ASSERT_TRUE(text.ok()) << xml;
    EXPECT_EQ(*text, expected) << xml;
  }
  // The end tag for the paragraph arrives while the text element is still open, which is an error
  // and not a slide with less text.
  EXPECT_FALSE(slide_text("<a:p><a:t>x</a:p>").ok());
}

TEST(DocsPptx, NothingToSave) {
  TestFolder folder;
  // The first deck has no slide entries and the second has one slide of blank text; both must give
  // the same message.
  for (const std::string& deck :
       {zip_of({{"ppt/presentation.xml", "<p/>"}}), zip_of({{"ppt/slides/slide1.xml", slide_xml({" ", ""})}})}) {
    const auto c = prepare(folder, "deck.pptx", deck);
    base::Result<void> result = pptx_to_text(c.source, c.staging);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "No text found in this presentation. Nothing was saved.");
    EXPECT_EQ(read_file(c.staging), "");
  }
}

TEST(DocsPptx, Failures) {
  TestFolder folder;
  auto c = prepare(folder, "deck.pptx", "not a zip");
  base::Result<void> result = pptx_to_text(c.source, c.staging);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Not a valid .pptx: ")) << result.error();

  c = prepare(folder, "bad.pptx",
              zip_of({{"ppt/slides/slide1.xml", slide_xml({"ok"})}, {"ppt/slides/slide2.xml", "<a:p>"}}));
  EXPECT_TRUE(pptx_to_text(c.source, c.staging).ok());  // open elements at the end are no error
  // A wrong end tag on slide 2 fails the whole deck, though slide 1 is good. The previous
  // conversion filled the staging file, and prepare empties it here, so the check below shows that
  // slide 1 was not written on its own.
  c = prepare(folder, "worse.pptx",
              zip_of({{"ppt/slides/slide1.xml", slide_xml({"ok"})}, {"ppt/slides/slide2.xml", "<a:p></a:r>"}}));
  EXPECT_FALSE(pptx_to_text(c.source, c.staging).ok());
  EXPECT_EQ(read_file(c.staging), "");
}

}  // namespace
}  // namespace qv::convert::richdoc
