// A long sheet compiled in pieces prints the pages that one whole compile prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrevane/model/held_text.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "tests/kestrevane/split_compare.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

namespace rt = render::testing;

// Rows of a title and `rows` items on Letter paper with deep margins, about a dozen rows a
// page; row 1 is the print title, and the header and footer count the pages.
testing::Fixture long_sheet(int rows) {
  std::string data = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c><c r="B1" t="inlineStr"><is><t>Amount</t></is></c></row>)";
  for (int r = 2; r <= rows + 1; ++r) {
    const std::string n = std::to_string(r);
    data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Item" + n + "</t></is></c><c r=\"B" + n +
            "\"><v>" + std::to_string(r * 7) + "</v></c></row>";
  }
  testing::Fixture f;
  f.sheets = {{"Ledger", "<sheetData>" + data + "</sheetData>"
                         R"(<pageMargins left="0.7" right="0.7" top="4" bottom="4" header="0.3" footer="0.3"/>)"
                         R"(<pageSetup paperSize="1" orientation="portrait"/>)"
                         R"(<headerFooter><oddHeader>&amp;LSheet &amp;A&amp;RPage &amp;P of &amp;N</oddHeader>)"
                         R"(<oddFooter>&amp;C&amp;P / &amp;N</oddFooter></headerFooter>)"}};
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Ledger!$1:$1</definedName>)";
  return f;
}

// Twelve wide columns printed at 60 %, so the grid breaks into column pages; each row has
// a text in one of three looks that runs on over the empty cells beside it, across a
// page's edge in one row or another, a right-aligned number, and a cell of two runs.
testing::Fixture scaled_wide_sheet(int rows) {
  std::string data;
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    const std::string column(1, static_cast<char>('A' + (r % 9)));
    const std::string look = std::to_string(r % 3 == 0 ? 3 : r % 3 == 1 ? 0 : 4);
    data += "<row r=\"" + n + "\"><c r=\"" + column + n + "\" s=\"" + look +
            "\" t=\"inlineStr\"><is><t>A long note that runs on " + n + "</t></is></c><c r=\"K" + n + "\" s=\"5\"><v>" + std::to_string(100000 + r * 13) + "</v></c><c r=\"L" + n +
            "\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>Bold</t></r><r><t> plain " + n + "</t></r></is></c></row>";
  }
  testing::Fixture f;
  f.styles = testing::kStyles;
  f.sheets = {{"Wide", R"(<cols><col min="1" max="12" width="24" customWidth="1"/></cols>)"
                       "<sheetData>" + data + "</sheetData>"
                       R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                       R"(<pageSetup paperSize="9" scale="60" orientation="portrait"/>)"}};
  return f;
}

bool holds_in_order(const std::vector<std::string>& words, const std::vector<std::string>& run) {
  return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

class SheetPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    auto parsed = parse_xlsx(long_sheet(300).bytes(), options_);
    ASSERT_TRUE(parsed.ok()) << parsed.error().display();
    document_ = std::move(parsed.value().document);
  }

  ConvertOptions options_;
  model::Document document_;
};

TEST_F(SheetPieces, EveryWordStandsWhereTheWholeCompilePutsIt) {
  const auto whole = kestrevane::testing::print_whole(document_, options_);
  ASSERT_TRUE(whole);
  ASSERT_GT(whole->pages, 20u);
  // Exported at once, and in parts of a few pages each.
  for (const std::optional<std::size_t> pages_per_export : {std::optional<std::size_t>{}, std::optional<std::size_t>{7}}) {
    SCOPED_TRACE(pages_per_export ? "in parts" : "at once");
    const auto pieces = kestrevane::testing::print_in_pieces(document_, options_, 3, pages_per_export);
    ASSERT_TRUE(pieces);
    EXPECT_GE(pieces->pieces, 3u);
    kestrevane::testing::expect_same_words(*whole, *pieces);
  }
}

// Each page's header says "Page N of M" and its footer "N / M", the title row heads it,
// and every item prints exactly once, whichever piece holds it.
TEST_F(SheetPieces, PagesAreNumberedAndCountedAcrossPieces) {
  const auto pieces = kestrevane::testing::print_in_pieces(document_, options_, 4);
  ASSERT_TRUE(pieces);
  const kestrevane::testing::PrintedWords& printed = *pieces;
  ASSERT_GT(printed.pages, 20u);
  EXPECT_GE(printed.pieces, 4u);
  const std::string total = std::to_string(printed.pages);
  std::vector<std::vector<std::string>> by_page(printed.pages);
  for (const rt::Word& w : printed.words) {
    ASSERT_LT(w.page, printed.pages);
    by_page[w.page].push_back(w.text);
  }
  std::vector<int> seen(302, 0);
  for (std::size_t p = 0; p < printed.pages; ++p) {
    const std::vector<std::string>& words = by_page[p];
    const std::string number = std::to_string(p + 1);
    EXPECT_TRUE(holds_in_order(words, {"Page", number, "of", total})) << "page " << number;
    EXPECT_TRUE(holds_in_order(words, {number, "/", total})) << "page " << number;
    EXPECT_NE(std::find(words.begin(), words.end(), "Item"), words.end()) << "page " << number;
    for (const std::string& w : words) {
      if (w.rfind("Item", 0) == 0 && w.size() > 4) ++seen[static_cast<std::size_t>(std::stoi(w.substr(4)))];
    }
  }
  for (int r = 2; r <= 301; ++r) EXPECT_EQ(seen[static_cast<std::size_t>(r)], 1) << "Item" << r;
}

// Held cells, with their paragraph made (`expanded`) or not.
std::size_t held_cells(const model::Document& document, std::set<const model::Paragraph*>* looks,
                       bool expanded = false) {
  std::size_t held = 0;
  for (const model::Page& page : document.pages) {
    const auto* sheet = std::get_if<model::SheetPage>(&page.kind);
    if (!sheet) continue;
    for (const model::TableRow& row : sheet->table.rows) {
      for (const model::TableCell& cell : row.cells) {
        if (!cell.held.look) continue;
        EXPECT_EQ(cell.blocks.size(), expanded ? 1u : 0u);
        ++held;
        looks->insert(cell.held.look.get());
      }
    }
  }
  return held;
}

// A sheet's cells of one plain run are held as their text and a look the cells printed
// alike share; given their paragraphs back they are the cells read without holding, print
// scale, text run on across column pages, print titles and headers included.
TEST(HeldCells, AreTheCellsReadWithoutHolding) {
  for (const testing::Fixture& fixture : {long_sheet(300), scaled_wide_sheet(60)}) {
    auto plain = parse_xlsx(fixture.bytes(), {});
    auto held = parse_xlsx(fixture.bytes(), {}, true);
    ASSERT_TRUE(plain.ok() && held.ok());
    std::set<const model::Paragraph*> looks;
    const std::size_t count = held_cells(held->document, &looks);
    EXPECT_GT(count, 100u);
    EXPECT_LE(looks.size(), 16u);
    EXPECT_NE(held->document, plain->document);
    // A piece's pages given their paragraphs and folded again are held as before.
    model::Document written = held->document;
    model::expand_held_text(written.pages);
    EXPECT_EQ(held_cells(written, &looks, true), count);
    model::fold_held_text(written.pages);
    EXPECT_EQ(written, held->document);
    model::release_held_text(held->document.pages);
    EXPECT_EQ(held->document, plain->document);
    EXPECT_EQ(held_cells(held->document, &looks), 0u);
  }
}

// Pieces make each held cell's paragraph while they write its page: the same words at the
// same places as the pieces of the cells read whole, and the held form kept between writes.
TEST(HeldCells, PrintAsTheCellsReadWhole) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  for (const testing::Fixture& fixture : {long_sheet(300), scaled_wide_sheet(400)}) {
    auto plain = parse_xlsx(fixture.bytes(), {});
    auto held = parse_xlsx(fixture.bytes(), {}, true);
    ASSERT_TRUE(plain.ok() && held.ok());
    const auto whole = kestrevane::testing::print_in_pieces(plain->document, {}, 3);
    const auto pieces = kestrevane::testing::print_in_pieces(held->document, {}, 3);
    ASSERT_TRUE(whole && pieces);
    EXPECT_GT(pieces->words.size(), 500u);
    kestrevane::testing::expect_same_words(*whole, *pieces);
  }
}

// Through qv, whose reader holds the cells: every row's run-on note, number and two-run
// cell print, on a sheet long enough to print in pieces.
TEST(HeldCells, PrintEveryCellThroughQv) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "wide.xlsx", scaled_wide_sheet(400).bytes());
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "wide.xlsx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "wide.pdf"));
  ASSERT_TRUE(words);
  std::vector<std::string> texts;
  std::size_t pages = 0;
  for (const rt::Word& w : *words) {
    texts.push_back(w.text);
    pages = std::max(pages, w.page + 1);
  }
  EXPECT_GE(pages, 8u);
  const auto count = [&](const std::vector<std::string>& run) {
    std::size_t found = 0;
    for (auto at = texts.begin(); (at = std::search(at, texts.end(), run.begin(), run.end())) != texts.end(); ++at) ++found;
    return found;
  };
  for (int r = 1; r <= 400; r += 7) {
    const std::string n = std::to_string(r);
    // A note cut by a page's edge prints on both pages.
    EXPECT_GE(count({"note", "that", "runs", "on", n}), 1u) << "row " << n;
    const int amount = 100000 + r * 13;
    const std::string thousands = std::to_string(amount % 1000);
    EXPECT_EQ(count({std::to_string(amount / 1000) + "," + std::string(3 - thousands.size(), '0') + thousands}), 1u)
        << "row " << n;
    EXPECT_EQ(count({"Bold", "plain", n}), 1u) << "row " << n;
  }
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
