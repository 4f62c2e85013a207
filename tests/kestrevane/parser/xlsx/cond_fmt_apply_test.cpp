/*
 * Checks conditional formatting from the sheet's XML to the format each cell ends up with. Most
 * tests build a worksheet and rules in memory and run them through one wrapper, which returns a
 * map of the cells that a rule affected; the last ones read differential formats, rule blocks and
 * extras from XML strings. Extras are tied to a rule only by its priority number, so a rule and
 * its extras entry must use the same one. Result keys are column then row, the reverse of the
 * worksheet's own cell keys.
 */
#include "kestrevane/parser/xlsx/cond_fmt_apply.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

using model::Rgb;

// The column comes first in the arguments but the row comes first in the map key. Storing to the
// same position twice keeps the last cell. The value is given as text even for numbers, so the
// kind decides whether "5" is a number or a string.
void put(xlsx::workbook::Worksheet& ws, std::uint32_t column, std::uint32_t row, std::string text,
         xlsx::workbook::XlsxValueKind kind = xlsx::workbook::XlsxValueKind::Number) {
  xlsx::workbook::XlsxCell cell;
  cell.column = column;
  cell.row = row;
  cell.kind = kind;
  cell.text = std::move(text);
  ws.cells[{row, column}] = std::move(cell);
}

// The colour string has its alpha byte first: FFFF0000 is opaque red and is expected back as 255,
// 0, 0. With a solid pattern it is the foreground colour that fills the cell.
xlsx::DifferentialFormat fill_of(std::string argb) {
  xlsx::DifferentialFormat f;
  f.fill = xlsx::workbook::XlsxPatternFill{.pattern_type = "solid", .fg_color = xlsx::workbook::SpreadsheetColor{.rgb = std::move(argb)}};
  return f;
}

// The priority also serves as the key under which a test stores the rule's extras. Rules that draw
// bars, icons or scales carry no differential format, hence the empty default.
xlsx::CfRule rule(std::string type, std::int32_t priority,
                  std::optional<xlsx::DifferentialFormat> format = std::nullopt) {
  xlsx::CfRule r;
  r.type = std::move(type);
  r.priority = priority;
  r.format = std::move(format);
  return r;
}

const xlsx::DefinedNames kNoNames;

// Extras may be null when no rule needs them. The budget limits the formula work for the whole
// call, and only the budget test lowers it.
xlsx::ConditionalFormatMap run_rules(const xlsx::workbook::Worksheet& ws, const std::vector<xlsx::CfBlock>& blocks,
                           const xlsx::CfRuleExtrasMap* extras = nullptr,
                           std::uint64_t budget = xlsx::kSheetFormulaBudget) {
  return xlsx::apply_conditional_formats(ws, blocks, extras, kNoNames, nullptr, budget);
}

TEST(ConditionalFormats, PriorityWithinABlockAndOrderAcrossBlocks) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "5");
  xlsx::CfRule first = rule("cellIs", 1, fill_of("FFFF0000"));
  first.op = "equal";
  first.formulas = {"5"};
  xlsx::CfRule second = rule("cellIs", 2, fill_of("FF00FF00"));
  second.op = "greaterThan";
  second.formulas = {"0"};
  second.format->bold = true;
  // Listed second-priority first: the sort decides, not the order.
  const std::vector<xlsx::CfBlock> one = {{{"A1"}, {first, second}}};
  const auto within = run_rules(ws, one);
  // Both rules match the 5 in A1. The fill comes from priority 1, while bold, which only the
  // second rule sets, survives: formats merge property by property and the lower number wins a
  // conflict.
  EXPECT_EQ(within.at({1, 1}).fill, (Rgb{255, 0, 0}));
  EXPECT_EQ(within.at({1, 1}).bold, true);
  const std::vector<xlsx::CfBlock> two = {{{"A1"}, {first}}, {{"A1"}, {second}}};
  // Across blocks the later block wins, so green replaces red although its rule has the larger
  // priority number.
  EXPECT_EQ(run_rules(ws, two).at({1, 1}).fill, (Rgb{0, 255, 0}));
}

TEST(ConditionalFormats, CellIs) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "5");
  put(ws, 1, 2, "5", xlsx::workbook::XlsxValueKind::Text);
  put(ws, 1, 3, "5.5");
  put(ws, 1, 4, "ABC", xlsx::workbook::XlsxValueKind::Text);
  put(ws, 1, 5, "10");
  put(ws, 1, 6, "4");
  const struct {
    const char* op;
    std::vector<std::string> formulas;
    std::vector<std::uint32_t> rows;
  } cases[] = {
      {"equal", {"5"}, {1, 2}},
      {"equal", {"\"abc\""}, {4}},
      {"notEqual", {"\"abc\""}, {2}},  // numbers never match a literal
      {"between", {"3", "7"}, {1, 2, 3, 6}},
      {"between", {"7", "3"}, {1, 2, 3, 6}},
      {"notBetween", {"3", "7"}, {5}},
      {"between", {"3"}, {1, 2, 3, 5, 6}},
      {"equal", {"A1"}, {}},
  };
  for (const auto& c : cases) {
    xlsx::CfRule r = rule("cellIs", 1, fill_of("FFFF0000"));
    r.op = c.op;
    r.formulas = c.formulas;
    const auto got = run_rules(ws, {{{"A1:A6"}, {r}}});
    // Collecting into a vector makes the comparison depend on the result being iterated in
    // ascending row order.
    std::vector<std::uint32_t> rows;
    for (const auto& [key, format] : got) rows.push_back(key.second);
    EXPECT_EQ(rows, c.rows) << c.op << " " << c.formulas.front();
  }
}

TEST(ConditionalFormats, TextRulesIgnoreCase) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "Grand total", xlsx::workbook::XlsxValueKind::Text);
  put(ws, 1, 2, "TOTAL due", xlsx::workbook::XlsxValueKind::Text);
  put(ws, 1, 3, "Subtotal", xlsx::workbook::XlsxValueKind::Text);
  put(ws, 1, 4, "Sum", xlsx::workbook::XlsxValueKind::Text);
  struct Case {
    const char* type;
    std::set<std::uint32_t> rows;
  };
  // Row 3, Subtotal, ends with the search text in a different case but does not begin with it. Sum
  // is the only cell without it, so it alone answers to notContainsText.
  for (const Case& c : {Case{"containsText", {1, 2, 3}}, Case{"beginsWith", {2}}, Case{"endsWith", {1, 3}},
                        Case{"notContainsText", {4}}}) {
    xlsx::CfRule r = rule(c.type, 1, fill_of("FFFF0000"));
    r.text = "Total";
    const auto result = run_rules(ws, {{{"A1:A4"}, {r}}});
    std::set<std::uint32_t> rows;
    for (const auto& [at, format] : result) rows.insert(at.second);
    EXPECT_EQ(rows, c.rows) << c.type;
  }
}

TEST(ConditionalFormats, ExpressionOverHugeRangeTouchesOnlyTheUsedArea) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "0");
  put(ws, 1, 2, "2");
  put(ws, 1, 3, "0");
  xlsx::CfRule r = rule("expression", 1, fill_of("FFFF0000"));
  xlsx::CfRuleExtrasMap extras;
  // The rule object has no formula of its own; it is found in the extras under priority 1. A1 is
  // relative to the range's corner, so row 3 tests A3. In Excel a blank cell equals 0, so blanks
  // evaluated beyond the used area would add entries to the two expected.
  extras[1].formulas = {"A1=0"};
  const auto got = run_rules(ws, {{{"A1:XFD1048576"}, {r}}}, &extras);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got.contains({1, 1}));
  EXPECT_TRUE(got.contains({1, 3}));

  // A used area past the grid's cell limit: only the stored cells are evaluated.
  xlsx::workbook::Worksheet sparse;
  put(sparse, 1, 1, "0");
  // This one cell stretches the used area to 2000 * 200,000, or 400 million cells. As the formula
  // is TRUE, the number of results equals the number of cells evaluated.
  put(sparse, 2000, 200'000, "0");
  xlsx::CfRuleExtrasMap always;
  always[1].formulas = {"TRUE"};
  const auto stored = run_rules(sparse, {{{"A1:XFD1048576"}, {r}}}, &always);
  EXPECT_EQ(stored.size(), 2u);

  // Even rows of B1:B10 whatever the range's start.
  extras[1].formulas = {"MOD(ROW(),2)=0"};
  // Column B stores nothing except B10, so four of the five hits, in rows 2, 4, 6 and 8, are blank
  // cells that must still receive a format.
  put(ws, 2, 10, "1");
  const auto even = run_rules(ws, {{{"B1:B10"}, {r}}}, &extras);
  EXPECT_EQ(even.size(), 5u);
  for (const auto& [key, format] : even) EXPECT_EQ(key.second % 2, 0u);

  // A style that sets nothing skips the rule without entries.
  xlsx::CfRule italic = rule("expression", 1, xlsx::DifferentialFormat{});
  EXPECT_TRUE(run_rules(ws, {{{"B1:B10"}, {italic}}}, &extras).empty());
}

// A rule over several ranges reads its relative references from the first range's corner
// in every range: rows 3 and 4 look at A3 and A4, not again at A1 and A2.
TEST(ConditionalFormats, ExpressionOverSeveralRangesCountsFromTheFirstRange) {
  xlsx::workbook::Worksheet ws;
  for (std::uint32_t r = 1; r <= 4; ++r) put(ws, 1, r, r == 1 || r == 4 ? "1" : "0");
  xlsx::CfRule r = rule("expression", 1, fill_of("FFFF0000"));
  xlsx::CfRuleExtrasMap extras;
  extras[1].formulas = {"$A1=1"};
  // If the second range counted from its own corner, row 3 would read A1 and match instead of row
  // 4. The dollar sign holds the column at A, so B and C agree in each row: two rows times two
  // columns gives four entries, all on cells that are not stored.
  const auto got = run_rules(ws, {{{"B1:C2", "B3:C4"}, {r}}}, &extras);
  std::set<std::uint32_t> rows;
  for (const auto& [key, format] : got) {
    if (format.fill) rows.insert(key.second);
  }
  EXPECT_EQ(rows, (std::set<std::uint32_t>{1, 4}));
  EXPECT_EQ(got.size(), 4u);
}

TEST(ConditionalFormats, BudgetSkipsTheRemainingRules) {
  xlsx::workbook::Worksheet ws;
  for (std::uint32_t r = 1; r <= 100; ++r) put(ws, 1, r, "1");
  xlsx::CfRule expression = rule("expression", 2, fill_of("FFFF0000"));
  xlsx::CfRule cell_is = rule("cellIs", 1, fill_of("FF00FF00"));
  cell_is.op = "equal";
  cell_is.formulas = {"1"};
  xlsx::CfRuleExtrasMap extras;
  extras[2].formulas = {"A1=1"};
  // With 100 cells and a budget of 50, the expression stops partway. Red in the entries shows that
  // priority 2 ran first and that the priority 1 rule, which would have turned them green, was
  // skipped once the budget was spent.
  const auto got = run_rules(ws, {{{"A1:A100"}, {expression, cell_is}}}, &extras, 50);
  ASSERT_FALSE(got.empty());
  for (const auto& [key, format] : got) EXPECT_EQ(format.fill, (Rgb{255, 0, 0}));
  EXPECT_LT(got.size(), 100u);
}

TEST(ConditionalFormats, DataBars) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "0");
  put(ws, 1, 2, "5");
  put(ws, 1, 3, "10");
  put(ws, 1, 4, "nan", xlsx::workbook::XlsxValueKind::Text);
  xlsx::CfRule r = rule("dataBar", 1);
  // An empty list stands for the defaults: the scale runs from the smallest to the largest value,
  // the bar from 10 to 90 percent, in the default blue. The value 5 between 0 and 10 gives 10 + 80
  // * 0.5 = 50.
  r.data_bar = xlsx::CfColorList{};
  auto got = run_rules(ws, {{{"A1:A4"}, {r}}});
  EXPECT_DOUBLE_EQ(got.at({1, 1}).data_bar->percent, 10.0);
  EXPECT_DOUBLE_EQ(got.at({1, 2}).data_bar->percent, 50.0);
  EXPECT_DOUBLE_EQ(got.at({1, 3}).data_bar->percent, 90.0);
  EXPECT_DOUBLE_EQ(got.at({1, 4}).data_bar->percent, 10.0);  // NaN counts as the bottom
  EXPECT_EQ(got.at({1, 1}).data_bar->color, (Rgb{99, 142, 198}));
  // With a single cell the minimum equals the maximum, so there is no span to divide by, and the
  // bar takes the middle.
  got = run_rules(ws, {{{"A2"}, {r}}});
  EXPECT_DOUBLE_EQ(got.at({1, 2}).data_bar->percent, 50.0);
  // Lengths from the file are clamped to the cell.
  xlsx::CfRuleExtrasMap extras;
  extras[1].min_length = 0;
  extras[1].max_length = 4'000'000'000u;
  got = run_rules(ws, {{{"A1:A3"}, {r}}}, &extras);
  EXPECT_DOUBLE_EQ(got.at({1, 1}).data_bar->percent, 0.0);
  EXPECT_DOUBLE_EQ(got.at({1, 3}).data_bar->percent, 100.0);
}

TEST(ConditionalFormats, IconSets) {
  xlsx::workbook::Worksheet ws;
  for (std::uint32_t v = 0; v <= 9; ++v) put(ws, 1, v + 1, std::to_string(v));
  xlsx::CfRule r = rule("iconSet", 1);
  // No thresholds are given, so the range is split evenly by the number of icons. The name of the
  // set comes from the extras.
  r.icon_set = std::vector<xlsx::Cfvo>{};
  xlsx::CfRuleExtrasMap extras;
  extras[1].icon_set = "3Arrows";
  const auto got = run_rules(ws, {{{"A1:A10"}, {r}}}, &extras);
  for (std::uint32_t v = 0; v <= 9; ++v) {
    // The glyph changes at 3 and 6, one and two thirds of the span 0 to 9, and a value on the
    // boundary takes the higher icon. A cut at a rounded 67 percent would lie at 6.03 and leave 6
    // with the middle icon.
    const char* expected = v <= 2 ? "\u25BC" : v <= 5 ? "\u25B6" : "\u25B2";
    EXPECT_EQ(got.at({1, v + 1}).icon_glyph, expected) << v;
  }
  EXPECT_EQ(got.at({1, 1}).icon_gradient->at(1), (Rgb{240, 57, 60}));
  EXPECT_EQ(xlsx::icon_set_icons("5Quarters", 5).size(), 5u);
  EXPECT_FALSE(xlsx::icon_set_icons("5Quarters", 5)[0].icon_color);
}

TEST(ConditionalFormats, ColorScales) {
  xlsx::workbook::Worksheet ws;
  put(ws, 1, 1, "0");
  put(ws, 1, 2, "5");
  put(ws, 1, 3, "10");
  xlsx::CfRule r = rule("colorScale", 1);
  r.color_scale = xlsx::CfColorList{.cfvos = {{"min", {}}, {"max", {}}},
                              .colors = {xlsx::workbook::SpreadsheetColor{.rgb = "FFF8696B"}, xlsx::workbook::SpreadsheetColor{.rgb = "FF63BE7B"}}};
  auto got = run_rules(ws, {{{"A1:A3"}, {r}}});
  // Each channel is interpolated and rounded on its own: halfway between 248, 105, 107 and 99,
  // 190, 123 lies 173.5, 147.5, 115, and the halves round up.
  EXPECT_EQ(got.at({1, 2}).fill, (Rgb{174, 148, 115}));
  // Theme colours do not resolve here: white to black.
  r.color_scale->colors = {xlsx::workbook::SpreadsheetColor{.theme = 4}, xlsx::workbook::SpreadsheetColor{.theme = 5}};
  got = run_rules(ws, {{{"A1:A3"}, {r}}});
  EXPECT_EQ(got.at({1, 1}).fill, (Rgb{255, 255, 255}));
  EXPECT_EQ(got.at({1, 3}).fill, (Rgb{0, 0, 0}));
}

TEST(ConditionalFormats, DifferentialFormats) {
  xlsx::DifferentialFormat grid;
  grid.fill = xlsx::workbook::XlsxPatternFill{.pattern_type = "lightGrid",
                              .fg_color = xlsx::workbook::SpreadsheetColor{.rgb = "FF000000"},
                              .bg_color = xlsx::workbook::SpreadsheetColor{.rgb = "FFFFFFFF"}};
  // A pattern is reduced to one flat colour by mixing foreground and background: black on white
  // gives 143, which is about 44 percent black.
  EXPECT_EQ(xlsx::differential_format_style(grid, nullptr).fill, (Rgb{143, 143, 143}));
  xlsx::DifferentialFormat bg_only;
  bg_only.fill = xlsx::workbook::XlsxPatternFill{.bg_color = xlsx::workbook::SpreadsheetColor{.rgb = "FF123456"}};
  // Without a pattern type the background colour is the fill, unlike the solid case, where the
  // foreground is used.
  EXPECT_EQ(xlsx::differential_format_style(bg_only, nullptr).fill, (Rgb{0x12, 0x34, 0x56}));
  xlsx::DifferentialFormat black;
  black.font_color = xlsx::workbook::SpreadsheetColor{.rgb = "FF000000"};
  // Pure black is reported as no font colour at all, so such a format leaves the cell's own colour
  // alone; other colours pass through.
  EXPECT_FALSE(xlsx::differential_format_style(black, nullptr).font_color);
  xlsx::DifferentialFormat red;
  red.font_color = xlsx::workbook::SpreadsheetColor{.rgb = "FF9C0006"};
  EXPECT_EQ(xlsx::differential_format_style(red, nullptr).font_color, (Rgb{0x9C, 0, 6}));
}

TEST(ConditionalFormats, ReadsBlocksFormatsAndExtras) {
  const std::string styles =
      R"(<styleSheet><dxfs count="2"><dxf><font><b/><color rgb="FF9C0006"/></font></dxf>)"
      R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf></dxfs></styleSheet>)";
  const auto formats = xlsx::read_differential_formats(styles);
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].bold, true);
  const std::string sheet =
      R"(<worksheet><sheetData/><conditionalFormatting sqref="B1:B10 D4">)"
      R"(<cfRule type="expression" dxfId="1" priority="3"><formula>MOD(ROW(),2)=0</formula></cfRule>)"
      R"(<cfRule type="iconSet" priority="4"><iconSet iconSet="3Arrows"><cfvo type="percent" val="0"/>)"
      R"(<cfvo type="percent" val="33"/><cfvo type="num"/></iconSet></cfRule>)"
      R"(</conditionalFormatting><extLst><ext><conditionalFormatting><cfRule type="dataBar" priority="9">)"
      R"(<dataBar minLength="+0" maxLength="-5"/></cfRule></conditionalFormatting></ext></extLst></worksheet>)";
  const auto blocks = xlsx::read_conditional_format_blocks(sheet, formats);
  // The second block, inside extLst and without a sqref, is not returned here, yet its dataBar
  // rule still reaches the extras under priority 9.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].ranges, (std::vector<std::string>{"B1:B10", "D4"}));
  ASSERT_EQ(blocks[0].rules.size(), 2u);
  EXPECT_EQ(blocks[0].rules[0].formulas, std::vector<std::string>{"MOD(ROW(),2)=0"});
  // dxfId counts from zero, so 1 selects the second format, the one with the red fill.
  EXPECT_EQ(blocks[0].rules[0].format->fill->bg_color->rgb, "FFFF0000");
  const auto extras = xlsx::scan_conditional_format_extras(sheet);
  EXPECT_EQ(extras.at(3).formulas, std::vector<std::string>{"MOD(ROW(),2)=0"});
  EXPECT_EQ(extras.at(4).icon_set, "3Arrows");
  // The file lists three thresholds, but the last has no val and is dropped.
  EXPECT_EQ(extras.at(4).cfvos.size(), 2u);
  // A plus sign is accepted in a length, while a negative one leaves the field unset instead of
  // wrapping to a huge unsigned number.
  EXPECT_EQ(extras.at(9).min_length, 0u);
  EXPECT_FALSE(extras.at(9).max_length);
}

// Sides written without a line clear the cell's own; a side with a line, or no border
// element at all, clears nothing.
TEST(ConditionalFormats, EmptyBorderSidesOfAFormatClearTheCellsBorders) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"<border><left/><right/><top/><bottom/></border>",
       xlsx::kClearsLeft | xlsx::kClearsRight | xlsx::kClearsTop | xlsx::kClearsBottom},
      {R"(<border><left style="thin"><color rgb="FF000000"/></left><right/><top style="none"/><bottom style="thin"/></border>)",
       xlsx::kClearsRight | xlsx::kClearsTop},
      {"<border/>", 0},
      {"", 0},
  };
  for (const auto& [border, clears] : cases) {
    const std::string styles = std::string(R"(<styleSheet><dxfs count="1"><dxf><fill><patternFill><bgColor rgb="FF7030A0"/>)"
                                           R"(</patternFill></fill>)") + border + "</dxf></dxfs></styleSheet>";
    const auto formats = xlsx::read_differential_formats(styles);
    ASSERT_EQ(formats.size(), 1u) << border;
    EXPECT_EQ(formats[0].clears_borders, clears) << border;
    // The mask must also survive the conversion to the final style, not just the reading of the
    // XML.
    EXPECT_EQ(xlsx::differential_format_style(formats[0], nullptr).clears_borders, clears) << border;
  }
}

}  // namespace
}  // namespace kestrevane::parser
