/*
 * Checks how parse_header_footer turns a header or footer code string into aligned paragraphs of
 * styled runs and page fields, and how sheet_footer_distance settles a footer's distance in
 * points. Tests of text and warnings flatten the result through paragraphs() into short strings,
 * so whole layouts compare at once. Tests of styles call the parser directly and look into the
 * runs, because the flattened form carries no fonts, sizes or colours.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "kestrevane/parser/xlsx/xlsx_hf.h"

namespace kestrevane::parser {
namespace {

// One paragraph's items as text: runs as written, "[P]" and "[N]" for the page items.
std::string items_text(const model::ParagraphFragment& p) {
  std::string out;
  for (const model::InlineItem& item : p.items) {
    if (const auto* run = std::get_if<model::Run>(&item)) out += "<" + run->text + ">";
    if (std::holds_alternative<model::inline_item::PageNumber>(item)) out += "[P]";
    if (std::holds_alternative<model::inline_item::PageCount>(item)) out += "[N]";
  }
  return out;
}

// Parses with the sheet name "Data" and no default font. An absent result and one without
// paragraphs both come back as an empty list. Warnings go to a local vector unless the caller
// passes one to inspect.
std::vector<std::string> paragraphs(std::string_view text, std::vector<ConversionWarning>* warnings = nullptr) {
  std::vector<ConversionWarning> own;
  const auto hf = xlsx::parse_header_footer(text, "Data", nullptr, warnings ? *warnings : own);
  std::vector<std::string> out;
  if (!hf) return out;
  for (const model::ParagraphFragment& p : hf->paragraphs) {
    out.push_back(std::to_string(p.style.alignment) + (p.sheet_flag ? "*" : "") + items_text(p));
  }
  return out;
}

TEST(XlsxHeaderFooter, SectionsFieldsAndText) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;  // alignment, "*" for the section flag, then items
  };
  // Text before any section code is centred, hence the leading 1. Digits after & end at the first
  // non-digit, so "&12.5x" leaves ".5x" as text. Two line breaks in a row add no empty paragraph,
  // and input that leaves no visible text gives none at all.
  const std::vector<Case> cases = {
      {"&LLeft&CCentre&RRight", {"0<Left>", "1<Centre>", "2<Right>"}},
      {"Page &P of &N", {"1<Page >[P]< of >[N]"}},
      {"&Bbold&B plain", {"1*<bold>< plain>"}},
      {"&P", {"1[P]"}},
      {"A&&B", {"1<A&B>"}},
      {"ends in &", {"1<ends in &>"}},
      {"one\r\ntwo", {"1*<one>", "1*<two>"}},
      {"one\n\ntwo", {"1*<one>", "1*<two>"}},
      {"_x0041_b", {"1<Ab>"}},
      {"_x00zz_", {"1<_x00zz_>"}},
      {"&12.5x", {"1<.5x>"}},
      {"&K01+000x", {"1<+000x>"}},
      {"&Iitalic&Uunder", {"1<italicunder>"}},
      {"Sheet &A", {"1<Sheet Data>"}},
      {"   ", {}},
      {"&L&\"Arial,Bold\"&14&B&KFF0000", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(paragraphs(c.text), c.expected) << c.text;
}

TEST(XlsxHeaderFooter, CodesSetTheRunStyle) {
  std::vector<ConversionWarning> warnings;
  // Six runs are expected: "Title", " plain", "bold", " x", "red" and "big". In "-,Regular" the
  // dash keeps Arial while Regular takes the bold away again.
  const auto hf = xlsx::parse_header_footer("&\"Arial,Bold Italic\"&14Title&\"-,Regular\" plain&Bbold&B x&KFF0000red&99999999999big",
                                      "S", nullptr, warnings);
  ASSERT_TRUE(hf.has_value());
  ASSERT_EQ(hf->paragraphs.size(), 1u);
  const auto& items = hf->paragraphs[0].items;
  ASSERT_EQ(items.size(), 6u);
  // std::get throws if the item is a page field, so this also checks that each item read is a run.
  auto run = [&](std::size_t i) { return std::get<model::Run>(items[i]); };
  EXPECT_EQ(run(0).text, "Title");
  EXPECT_EQ(run(0).style.font_family, "Arial");
  EXPECT_EQ(run(0).style.east_asian_family, "Arial");
  EXPECT_EQ(run(0).style.size, 14.0);
  EXPECT_EQ(run(0).style.bold, model::TriState::On);
  EXPECT_EQ(run(0).style.italic, model::TriState::On);
  EXPECT_EQ(run(1).text, " plain");
  EXPECT_EQ(run(1).style.font_family, "Arial");
  EXPECT_EQ(run(1).style.bold, model::TriState::NotSet);
  EXPECT_EQ(run(2).text, "bold");
  EXPECT_EQ(run(2).style.bold, model::TriState::On);
  EXPECT_EQ(run(3).style.bold, model::TriState::NotSet);
  EXPECT_EQ(run(4).text, "red");
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(run(4).style.color, (model::Rgb{255, 0, 0}));
  // Digits past any font size are read and dropped: the size stays.
  EXPECT_EQ(run(5).text, "big");
  EXPECT_EQ(run(5).style.size, 14.0);
}

TEST(XlsxHeaderFooter, UnprintableFieldsWarnOncePerUse) {
  std::vector<ConversionWarning> warnings;
  // The space between the two dropped fields survives as a run of its own.
  EXPECT_EQ(paragraphs("&D &T", &warnings), (std::vector<std::string>{"1< >"}));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].display(), "[XLSX] unsupported element: header/footer field code &D (print date)");
  EXPECT_EQ(warnings[1].display(), "[XLSX] unsupported element: header/footer field code &T (print time)");
  warnings.clear();
  // &F stands here twice and is counted twice, which gives four warnings.
  paragraphs("&F&Z&G&F", &warnings);
  EXPECT_EQ(warnings.size(), 4u);
}

TEST(XlsxHeaderFooter, ASheetNameCannotForgeFields) {
  std::vector<ConversionWarning> warnings;
  // The literals are split because a hex escape takes in every hex digit after it: "\x01b" would
  // be the single character 0x1B.
  const auto hf = xlsx::parse_header_footer("&A", "a\x01" "b\x02" "c\x03" "d", nullptr, warnings);
  ASSERT_TRUE(hf.has_value());
  ASSERT_EQ(hf->paragraphs.size(), 1u);
  EXPECT_EQ(items_text(hf->paragraphs[0]), "<abcd>");
}

TEST(XlsxHeaderFooter, TheDefaultFontIsTheBaseStyle) {
  std::vector<ConversionWarning> warnings;
  SheetDefaultFont font;
  font.name = "Aptos";
  font.size = 10;
  font.colour = model::Rgb{1, 2, 3};
  const auto hf = xlsx::parse_header_footer("x", "S", &font, warnings);
  ASSERT_TRUE(hf.has_value());
  const auto& run = std::get<model::Run>(hf->paragraphs.at(0).items.at(0));
  EXPECT_EQ(run.style.font_family, "Aptos");
  EXPECT_EQ(run.style.size, 10.0);
  EXPECT_EQ(run.style.color, (model::Rgb{1, 2, 3}));
}

TEST(XlsxHeaderFooter, FooterDistance) {
  xlsx::workbook::PageMarginPresence with_footer;
  with_footer.footer = true;
  // Margins are given in inches and returned in points: 0.3 x 72 = 21.6. With a footer present 18
  // is the least, so 0.1 in, or 7.2 points, is raised to it.
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(with_footer, 0.3), 0.3 * 72);
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(with_footer, 0.1), 18);
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(with_footer, std::nullopt), 18);
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(xlsx::workbook::PageMarginPresence{}, 0.3), 21.6);
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(std::nullopt, 0.5), 36);
  // An infinite margin is not scaled; it falls back to 21.6.
  EXPECT_DOUBLE_EQ(xlsx::sheet_footer_distance(std::nullopt, std::numeric_limits<double>::infinity()), 21.6);
}

}  // namespace
}  // namespace kestrevane::parser
