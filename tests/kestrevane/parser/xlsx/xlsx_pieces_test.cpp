// A long sheet compiled in pieces prints the pages that one whole compile prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/font_substitution.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/office_world.h"
#include "kestrevane/page_pieces.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/typst_gen/generate.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

namespace rt = render::testing;

// Rows of a title and `rows` items on Letter paper with deep margins, about a dozen rows a
// page; row 1 is the print title, and the header and footer count the pages.
testing::Fixture long_sheet(int rows) {
  // Row 1 holds plain words without digits, so the title can be told from the items, whose texts
  // end in their row number.
  std::string data = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c><c r="B1" t="inlineStr"><is><t>Amount</t></is></c></row>)";
  for (int r = 2; r <= rows + 1; ++r) {
    const std::string n = std::to_string(r);
    // The number in each text is the sheet row, so 300 items run from Item2 to Item301. There is
    // no space in it, so that it is read back as one word.
    data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Item" + n + "</t></is></c><c r=\"B" + n +
            "\"><v>" + std::to_string(r * 7) + "</v></c></row>";
  }
  testing::Fixture f;
  // Margins of 4 in at the top and bottom of an 11 in page leave 3 in, or 216 pt. At about 15 pt a
  // row that is 14 rows, one of them the title, so 300 items need more than 20 pages. In the
  // header codes &P is the page number, &N the page count and &A the sheet name.
  f.sheets = {{"Ledger", "<sheetData>" + data + "</sheetData>"
                         R"(<pageMargins left="0.7" right="0.7" top="4" bottom="4" header="0.3" footer="0.3"/>)"
                         R"(<pageSetup paperSize="1" orientation="portrait"/>)"
                         R"(<headerFooter><oddHeader>&amp;LSheet &amp;A&amp;RPage &amp;P of &amp;N</oddHeader>)"
                         R"(<oddFooter>&amp;C&amp;P / &amp;N</oddFooter></headerFooter>)"}};
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Ledger!$1:$1</definedName>)";
  return f;
}

// True if the words of the run stand directly one after another; a word in between breaks the
// match. So "Page 3 of 24" is found as a phrase and not pieced together from numbers elsewhere on
// the page.
bool holds_in_order(const std::vector<std::string>& words, const std::vector<std::string>& run) {
  return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

// The page count comes from the export, not from the words, so a page without text still counts.
struct Printed {
  std::vector<rt::Word> words;
  std::size_t pages = 0;
};

// Parses the long sheet once for each test and keeps the document, the options and the font
// context, which both ways of printing then share. Any difference between their pages thus comes
// from the cutting into pieces and not from the input or the fonts.
class SheetPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
    // rely on a parsed document.
    if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    auto parsed = parse_xlsx(long_sheet(300).bytes(), options_);
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    document_ = std::move(parsed.value().document);
    context_ = substitute_document_fonts(document_.pages, options_, nullptr, {});
  }

  // Both ways of compiling take their fonts from here. Different collections could give different
  // glyph widths and move the words.
  fonts::SharedFontCollection collection() const {
    return context_ ? context_->collection : fonts::system_font_collection();
  }

  Printed read(const std::vector<std::uint8_t>& pdf, std::size_t pages) const {
    auto words = rt::pdf_words(pdf);
    EXPECT_TRUE(words.has_value());
    return Printed{words.value_or(std::vector<rt::Word>{}), pages};
  }

  // Compiles the document in one go, as the reference. The three scope objects must live until the
  // export is done, which is why they are locals of the method. A stage that fails records the
  // failure and returns no words and zero pages.
  Printed whole() const {
    const fonts::GenericClassScope classes(document_.style_map);
    const fonts::FontSubstScope fonts(context_ ? &*context_ : nullptr);
    const markup::LegacyLayoutScope legacy(document_.legacy_layout != 0);
    auto generated = typst_gen::generate_typst_document(document_, options_);
    EXPECT_TRUE(generated.ok());
    if (!generated.ok()) return {};
    auto world = build_office_world(generated->markup, generated->image_files, {}, collection());
    EXPECT_TRUE(world.ok());
    if (!world.ok()) return {};
    auto pdf = render::compile_and_export_pdf(*world, {});
    EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error());
    return pdf.ok() ? read(pdf->pdf, pdf->page_count) : Printed{};
  }

  Printed in_pieces(std::size_t workers) const {
    auto windows = plan_page_pieces(document_.pages, workers);
    EXPECT_TRUE(windows.has_value());
    if (!windows) return {};
    // With fewer than three windows there would be no piece that has a neighbour on both sides.
    EXPECT_GE(windows->size(), 3u);
    const std::vector<render::Font> faces;
    // The settings keep plain pointers to the faces and the font context, so both have to outlive
    // the compile call.
    const PieceSettings settings{context_ ? &*context_ : nullptr, &faces, collection(), {}, workers};
    auto pdf = compile_in_pieces(document_, options_, *windows, &typst_gen::generate_typst_pages, settings);
    EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error().display());
    return pdf.ok() ? read(pdf->pdf, pdf->page_count) : Printed{};
  }

  ConvertOptions options_;
  model::Document document_;
  std::optional<fonts::FontSubstContext> context_;
};

TEST_F(SheetPieces, EveryWordStandsWhereTheWholeCompilePutsIt) {
  const Printed whole_pages = whole();
  const Printed pieces = in_pieces(3);
  // Also catches the case where both runs failed: two empty results would otherwise agree.
  ASSERT_GT(whole_pages.pages, 20u);
  EXPECT_EQ(pieces.pages, whole_pages.pages);
  // Has to stop the test when it fails, since the loop uses one index for both lists.
  ASSERT_EQ(pieces.words.size(), whole_pages.words.size());
  for (std::size_t k = 0; k < pieces.words.size(); ++k) {
    const rt::Word& a = pieces.words[k];
    const rt::Word& b = whole_pages.words[k];
    EXPECT_EQ(a.text, b.text) << k;
    EXPECT_EQ(a.page, b.page) << a.text;
    // Positions are compared, not just texts: a piece that starts its page a little off would
    // still have the right words.
    EXPECT_NEAR(a.x_min, b.x_min, 0.01) << a.text;
    EXPECT_NEAR(a.y_min, b.y_min, 0.01) << a.text;
    EXPECT_NEAR(a.x_max, b.x_max, 0.01) << a.text;
    EXPECT_NEAR(a.y_max, b.y_max, 0.01) << a.text;
  }
}

// Each page's header says "Page N of M" and its footer "N / M", the title row heads it,
// and every item prints exactly once, whichever piece holds it.
TEST_F(SheetPieces, PagesAreNumberedAndCountedAcrossPieces) {
  // Four workers instead of three, so the cuts are planned for another number of pieces than in
  // the comparison above.
  const Printed printed = in_pieces(4);
  ASSERT_GT(printed.pages, 20u);
  const std::string total = std::to_string(printed.pages);
  std::vector<std::vector<std::string>> by_page(printed.pages);
  for (const rt::Word& w : printed.words) {
    ASSERT_LT(w.page, printed.pages);
    by_page[w.page].push_back(w.text);
  }
  // Indexed by sheet row: 302 slots make 301 a valid index, and slots 0 and 1 stay unused because
  // the items start at row 2.
  std::vector<int> seen(302, 0);
  for (std::size_t p = 0; p < printed.pages; ++p) {
    const std::vector<std::string>& words = by_page[p];
    const std::string number = std::to_string(p + 1);
    EXPECT_TRUE(holds_in_order(words, {"Page", number, "of", total})) << "page " << number;
    EXPECT_TRUE(holds_in_order(words, {number, "/", total})) << "page " << number;
    // Matches the whole word, so Item57 does not pass for the title.
    EXPECT_NE(std::find(words.begin(), words.end(), "Item"), words.end()) << "page " << number;
    for (const std::string& w : words) {
      // The title is exactly four letters long and is left out by the size check; Item57 counts
      // towards slot 57.
      if (w.rfind("Item", 0) == 0 && w.size() > 4) ++seen[static_cast<std::size_t>(std::stoi(w.substr(4)))];
    }
  }
  // A count of 0 means a row lost at a cut, 2 a row printed by two pieces.
  for (int r = 2; r <= 301; ++r) EXPECT_EQ(seen[static_cast<std::size_t>(r)], 1) << "Item" << r;
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
