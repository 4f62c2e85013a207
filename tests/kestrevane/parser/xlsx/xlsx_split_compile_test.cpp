// A long sheet compiled in pieces prints the pages that one whole compile prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace kestrevane::parser::xlsx
