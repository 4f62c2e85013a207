// Whole conversions of small workbooks to PDF, read back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::Fixture;
using testing::row;

// The words of each line of a one-page PDF, left to right, joined by single spaces; words
// whose middles lie within 4 pt of the line's first word share its line.
std::vector<std::string> lines_of(std::vector<render::testing::Word> words) {
  auto middle = [](const render::testing::Word& w) { return (w.y_min + w.y_max) / 2; };
  std::sort(words.begin(), words.end(), [&](const auto& a, const auto& b) { return middle(a) < middle(b); });
  std::vector<std::vector<render::testing::Word>> grouped;
  for (const auto& w : words) {
    if (grouped.empty() || middle(w) - middle(grouped.back().front()) > 4) grouped.emplace_back();
    grouped.back().push_back(w);
  }
  std::vector<std::string> lines;
  for (auto& line : grouped) {
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x_min < b.x_min; });
    std::string text;
    for (const auto& w : line) text += (text.empty() ? "" : " ") + w.text;
    lines.push_back(text);
  }
  return lines;
}

bool has_word(const std::vector<render::testing::Word>& words, std::string_view text) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
}

TEST(XlsxConversion, SelectedSheetsPrintTheirShownText) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  register_office_components();
  Fixture f;
  f.styles = testing::kStyles;
  auto label = [](int r, const char* text, const std::string& value) {
    return row(r, "<c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>" + value);
  };
  f.sheets = {{"Data", "<sheetData>" + label(1, "Amount", R"(<c r="B1" s="1"><v>1234.5</v></c>)") +
                           label(2, "Short date", R"(<c r="B2" s="2"><v>45292</v></c>)") +
                           label(3, "Zero", R"(<c r="B3" s="5"><v>0</v></c>)") +
                           label(4, "Flag", R"(<c r="B4" t="b"><v>1</v></c>)") +
                           label(5, "Error", R"(<c r="B5" t="e"><v>#DIV/0!</v></c>)") + "</sheetData>"},
              {"Secret", "<sheetData>" + label(1, "HIDDENTEXT", "") + "</sheetData>", "hidden"},
              {"Second", "<sheetData>" + label(1, "Sheet2Text", "") + "</sheetData>"}};
  f.core = "<dc:title>Quarterly Figures</dc:title>";
  ConvertOptions data_only;
  data_only.sheet_names = std::vector<std::string>{"Data"};
  const auto data = convert_office_bytes(f.bytes(), Format::Xlsx, data_only);
  ASSERT_TRUE(data.ok()) << data.error().display();
  const auto data_words = render::testing::pdf_words(data.value().pdf);
  ASSERT_TRUE(data_words.has_value());
  const std::vector<std::string> lines = lines_of(*data_words);
  for (const char* expected : {"Amount 1,234.50", "Short date 1/1/2024", "Zero -", "Flag TRUE", "Error #DIV/0!"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
  }

  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  EXPECT_EQ(converted.value().metrics.page_count, 2u);
  const auto words = render::testing::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words.has_value());
  EXPECT_TRUE(has_word(*words, "Sheet2Text"));
  EXPECT_FALSE(has_word(*words, "HIDDENTEXT"));
  const auto info = render::testing::pdf_info(converted.value().pdf);
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->find("Quarterly Figures"), std::string::npos);
}

TEST(XlsxConversion, AWholeColumnMergeIsRefusedQuickly) {
  register_office_components();
  Fixture f{{{"S", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") +
                       R"(</sheetData><mergeCells><mergeCell ref="A1:A1048576"/></mergeCells>)"}}};
  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().display(),
            "parse error: Spreadsheet spans 1048576 rows, exceeding the safety limit of 200000 rows.");
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
