// Values only a damaged or hostile Word file holds: each is bounded while it is read, so
// the document prints its content in bounded time instead of blank pages or minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace hostile_values_test {
namespace {

using testing::para;

const model::FlowPage& flow(const model::Page& page) {
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) return p->section;
  return std::get<model::page::FlowContinuous>(page.kind).section;
}

const model::Run& first_run(const pipeline::ParsedDocument& parsed) {
  const model::FlowPage& page = flow(parsed.document.pages.at(0));
  for (const model::Block& block : page.blocks) {
    if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind); paragraph && !paragraph->runs.empty()) {
      return paragraph->runs.front();
    }
  }
  throw std::runtime_error("no run");
}

pipeline::ParsedDocument parse_ok(const testing::Parts& parts) {
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  return std::move(parsed).value();
}

std::string run_with(const std::string& rpr) { return "<w:p><w:r><w:rPr>" + rpr + "</w:rPr><w:t>text</w:t></w:r></w:p>"; }

// Every run held its own copy of the name, and every font lookup lowered all of it: a
// 5 MB name took minutes and gigabytes. A cut name is still no font's and is substituted.
TEST(DocxHostileValues, FontNamesAreCutToTheirBound) {
  const std::string huge(100'000, 'F');
  const std::string accented = std::string(255, 'F') + "\xC3\xA9";  // é straddles the bound
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Calibri", "Calibri"},
      {huge, std::string(model::budget::kMaxFamilyNameBytes, 'F')},
      {accented, std::string(255, 'F')},
  };
  for (const Case& c : cases) {
    const pipeline::ParsedDocument parsed =
        parse_ok(testing::word_package(run_with("<w:rFonts w:ascii=\"" + c.name + "\" w:hAnsi=\"" + c.name + "\"/>")));
    const model::Run& run = first_run(parsed);
    ASSERT_TRUE(run.style.font_family);
    EXPECT_EQ(*run.style.font_family, c.expected) << c.name.size();
  }
}

// 2^63 half-points is no size Word could hold: the text keeps its style's size (held at
// 1,638 pt, each letter printed as a page of its own). A large size Word can hold is held
// at its ceiling, as before.
TEST(DocxHostileValues, FontSizesPastWordsRangeAreNotSizes) {
  struct Case {
    const char* value;
    double expected;
  };
  const Case cases[] = {
      {"24", 12.0},
      {"9223372036854775808", 11.0},  // the package's default size
      {"-9223372036854775809", 11.0},
      {"100000", 1638.0},
  };
  for (const Case& c : cases) {
    const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(run_with(std::string("<w:sz w:val=\"") + c.value + "\"/>")));
    const model::Run& run = first_run(parsed);
    EXPECT_EQ(run.style.size.value_or(0.0), c.expected) << c.value;
  }
}

// Margins larger than the page left each line a page of its own (705 blank-looking pages
// for three paragraphs) or nothing at all; the body keeps an inch.
TEST(DocxHostileValues, MarginsLeaveTheBodyAnInch) {
  struct Case {
    const char* section;
    double top, bottom, left, right;
  };
  const Case cases[] = {
      // An ordinary letter page is left as it is.
      {"<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/>",
       72, 72, 90, 90},
      // A4 (595.3 × 841.9 pt) with 1,000 pt margins on each side: cut in proportion.
      {"<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"20000\" w:right=\"20000\" w:bottom=\"20000\" "
       "w:left=\"20000\"/>",
       (841.9 - 72) / 2, (841.9 - 72) / 2, (595.3 - 72) / 2, (595.3 - 72) / 2},
      // A negative top margin counts by its size, from the page's edge as Word measures it.
      {"<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"-30000\" w:right=\"1440\" w:bottom=\"10000\" "
       "w:left=\"1440\"/>",
       (841.9 - 72) * 0.75, (841.9 - 72) * 0.25, 72, 72},
      // Negative margins all round on a page of negative size: the default page, the
      // text an inch from its top and bottom and at its left edge.
      {"<w:pgSz w:w=\"-12240\" w:h=\"-15840\"/><w:pgMar w:top=\"-1440\" w:right=\"-1440\" w:bottom=\"-1440\" "
       "w:left=\"-1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>",
       72, 72, 0, 0},
  };
  for (const Case& c : cases) {
    const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(para("body") + "<w:sectPr>" + c.section + "</w:sectPr>"));
    const model::FlowPage& page = flow(parsed.document.pages.at(0));
    EXPECT_NEAR(page.margin_top, c.top, 1e-9) << c.section;
    EXPECT_NEAR(page.margin_bottom, c.bottom, 1e-9) << c.section;
    EXPECT_NEAR(page.margin_left, c.left, 1e-9) << c.section;
    EXPECT_NEAR(page.margin_right, c.right, 1e-9) << c.section;
  }
}

TEST(DocxHostileValues, PageSidesStayWithinWordsRange) {
  struct Case {
    const char* size;
    double width, height;
  };
  const Case cases[] = {
      {"<w:pgSz w:w=\"12240\" w:h=\"15840\"/>", 612, 792},
      {"<w:pgSz w:w=\"2147483647\" w:h=\"1\"/>", 1584, 72},
      {"<w:pgSz w:w=\"-11906\" w:h=\"-16838\"/>", 595.28, 841.89},  // none: the default page
  };
  for (const Case& c : cases) {
    const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(para("body") + "<w:sectPr>" + c.size + "</w:sectPr>"));
    const model::FlowPage& page = flow(parsed.document.pages.at(0));
    EXPECT_NEAR(page.width, c.width, 0.01) << c.size;
    EXPECT_NEAR(page.height, c.height, 0.01) << c.size;
  }
}

// The body refused tables nested 200 deep while a footer holding them converted without
// its content: every story part is held to the same bound.
TEST(DocxHostileValues, StoryPartsNestNoDeeperThanTheBody) {
  std::string nested = para("deep");
  for (int i = 0; i < 200; ++i) {
    nested = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc>" + nested + "<w:p/></w:tc></w:tr></w:tbl>";
  }
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  struct Case {
    const char* part;
    const char* type;
    const char* reference;
    const char* root;
  };
  const Case cases[] = {
      {"word/footer1.xml", "footer", "<w:footerReference w:type=\"default\" r:id=\"rIdDeep\"/>", "ftr"},
      {"word/header1.xml", "header", "<w:headerReference w:type=\"default\" r:id=\"rIdDeep\"/>", "hdr"},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(para("body") + "<w:sectPr>" + c.reference + "</w:sectPr>");
    std::string& rels = parts["word/_rels/document.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"),
                std::string("<Relationship Id=\"rIdDeep\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                            "2006/relationships/") +
                    c.type + "\" Target=\"" + std::string(c.part).substr(5) + "\"/>");
    parts[c.part] = std::string("<w:") + c.root + " " + ns + ">" + nested + "<w:p/></w:" + c.root + ">";
    auto parsed = parse_docx(testing::zip_parts(parts));
    ASSERT_FALSE(parsed) << c.part;
    EXPECT_EQ(parsed.error().detail(), std::string("Failed to parse DOCX (kestrevane-docx): ") + c.part +
                                           ": elements nest deeper than 256 levels");
  }
}


// The bytes with every `from` made `to` (names of one length: a second entry renamed onto
// the first, as the ZIP writer itself refuses to write one).
std::vector<std::uint8_t> renamed(std::vector<std::uint8_t> zip, const std::string& from, const std::string& to) {
  for (std::size_t i = 0; i + from.size() <= zip.size(); ++i) {
    if (std::equal(from.begin(), from.end(), zip.begin() + static_cast<long>(i))) std::copy(to.begin(), to.end(), zip.begin() + static_cast<long>(i));
  }
  return zip;
}

TEST(DocxHostileValues, APackageHoldingANameTwiceIsRefused) {
  testing::Parts parts = testing::word_package(para("body"));
  parts["word/documenT.xml"] = testing::document_xml(para("other"));
  const auto bytes = renamed(testing::zip_parts(parts), "word/documenT.xml", "word/document.xml");
  auto parsed = parse_docx(bytes);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().detail(),
            "Failed to parse DOCX (kestrevane-docx): the package holds two entries named word/document.xml");
}

}  // namespace
}  // namespace hostile_values_test
}  // namespace kestrevane::parser::docx
