/*
 * Exercises the formulas of conditional-format rules, from splitting into tokens to a true or
 * false result. Most tests fill a small in-memory sheet and evaluate a formula for one cell, with
 * the anchor as the cell the formula was written for. The sheet's callback supplies cell values
 * and records which cells were asked for, so tests can check both the answer and the references
 * behind it. Others check the limits on work, the tokens and the text form of values.
 */
#include "kestrevane/parser/xlsx/xlsx_formula.h"

#include "base/trim.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace xlsx_formula_test {
namespace {

// The arguments come as column, row, but the map is keyed by row first. A second call for the same
// cell replaces the first.
void put(xlsx::workbook::Worksheet& ws, std::uint32_t column, std::uint32_t row, std::string text,
         xlsx::workbook::XlsxValueKind kind = xlsx::workbook::XlsxValueKind::Number) {
  xlsx::workbook::XlsxCell cell;
  cell.column = column;
  cell.row = row;
  cell.kind = kind;
  cell.text = std::move(text);
  ws.cells[{row, column}] = std::move(cell);
}

struct Sheet {
  xlsx::workbook::Worksheet ws;
  xlsx::DefinedNames names;
  // Pairs of column and row in the order they were read, gathered over several evaluations until a
  // test clears them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;

  // Relative references move by the distance from the anchor to the given cell. False means a
  // false result, a failed evaluation or a text that can't be split into tokens.
  bool eval(std::string_view formula, std::uint32_t column, std::uint32_t row, std::uint32_t anchor_column = 1,
            std::uint32_t anchor_row = 1) {
    xlsx::FormulaContext context;
    context.defined_names = &names;
    context.cell_value = [this](std::uint32_t c, std::uint32_t r) {
      // Recorded before the lookup, so reads of empty cells count too.
      reads.emplace_back(c, r);
      return xlsx::sheet_cell_value(ws, c, r);
    };
    context.column = column;
    context.row = row;
    context.anchor_column = anchor_column;
    context.anchor_row = anchor_row;
    // As a conditional-format rule reads its formula: trimmed, leading "=" dropped.
    std::string_view text = qv::base::trim_white_space(formula);
    while (!text.empty() && text.front() == '=') text.remove_prefix(1);
    const auto tokens = xlsx::tokenize_rule_formula(text);
    if (!tokens) return false;
    // A new evaluator for each call, so work spent on one formula doesn't count against the next.
    xlsx::FormulaEvaluator evaluator(names);
    return evaluator.evaluate(*tokens, context);
  }
};

TEST(RuleFormula, Evaluates) {
  Sheet s;
  put(s.ws, 1, 1, "4");
  put(s.ws, 1, 2, "5");
  put(s.ws, 1, 3, "6");
  put(s.ws, 2, 1, "Total", xlsx::workbook::XlsxValueKind::Text);
  put(s.ws, 3, 1, "1", xlsx::workbook::XlsxValueKind::Text);
  put(s.ws, 4, 1, "TRUE", xlsx::workbook::XlsxValueKind::Boolean);
  // Cell and anchor are both A1, so nothing shifts. MOD takes the sign of the divisor: -7 + 3*3 =
  // 2. The median of four numbers is the mean of the middle two, (2 + 3) / 2 = 2.5. An error in
  // the branch of IF that isn't taken still makes the result false.
  const struct {
    const char* formula;
    bool expected;
  } cases[] = {
      {"==1", true},
      {"SUM(A1,A2,A3)>10", true},
      {"SUM(A1:A5)>10", false},
      {"\"10\"<\"9\"", true},
      {"10<\"9\"", false},
      {"\"abc\"=\"ABC\"", true},
      {"IF(TRUE,1,1/0)", false},
      {"1/0", false},
      {"2^3", false},
      {"1E5", false},
      {"if(a1>0,true)", true},
      {"E1=0", true},
      {"E1=FALSE", true},
      {"E1=\"\"", false},
      {"C1", true},       // a string cell holding 1 reads as the number
      {"\"1\"", false},
      {"D1", false},      // boolean cells read as empty
      {"MOD(-7,3)=2", true},
      {"MOD(7,0)", false},
      {"MEDIAN(3,1,4,2)=2.5", true},
      {"AND()", true},
      {"OR()", false},
      {"MIN()>1000", true},
      {"1<2<3", true},
      {"NOSUCH(1)", false},
      {"\"a\"&1=\"a1\"", true},
      {"-A1=-4", true},
      {"(1", false},
      {"A1:B2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula, 1, 1), c.expected) << c.formula;
}

TEST(RuleFormula, RowAndColumnFollowTheFormattedCell) {
  Sheet s;
  for (std::uint32_t row = 3; row <= 8; ++row) EXPECT_EQ(s.eval("MOD(ROW(),2)=0", 2, row, 2, 3), row % 2 == 0) << row;
  // The argument is passed over: Z is column 26, yet the answer is 3, the column of the formatted
  // cell.
  EXPECT_TRUE(s.eval("COLUMN(Z1)=3", 3, 1));
}

TEST(RuleFormula, ReferencesShiftWithTheCell) {
  Sheet s;
  // $A2>5 over B2:C3 reads A2, A2, A3, A3.
  for (std::uint32_t row : {2u, 3u}) {
    for (std::uint32_t column : {2u, 3u}) s.eval("$A2>5", column, row, 2, 2);
  }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{1, 2}, {1, 2}, {1, 3}, {1, 3}};
  EXPECT_EQ(s.reads, expected);
  s.reads.clear();
  // The sheet name doesn't stop the read, and the dollar signs hold it at A1 although the cell
  // lies one column and one row from the anchor.
  s.eval("Sheet2!$A$1", 3, 3, 2, 2);
  EXPECT_EQ(s.reads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}}));
  // Moving left of column A fails instead of wrapping.
  put(s.ws, 1, 1, "0");
  // One step left of the anchor B1 turns A1 into column 0. A1 holds 0, so a reference left
  // unshifted would wrongly give true.
  EXPECT_FALSE(s.eval("A1=0", 1, 1, 2, 1));
  EXPECT_TRUE(s.eval("A1=0", 2, 1, 2, 1));
}

TEST(RuleFormula, DefinedNamesExpandAtA1) {
  Sheet s;
  put(s.ws, 4, 5, "9");
  s.names["LIMIT"] = "=B1";
  // The cell C5 lies 2 columns and 4 rows from A1, so B1 inside the name becomes D5, which holds
  // 9. The name is found whatever its case.
  EXPECT_TRUE(s.eval("limit=9", 3, 5, 1, 1));
  s.names["SELF"] = "SELF+1";
  EXPECT_FALSE(s.eval("SELF>0", 1, 1));
}

TEST(RuleFormula, HostileFormulasFailInBoundedWork) {
  Sheet s;
  // The nesting limit lies between the two depths tried: 200 must still work, 100,000 must fail
  // without exhausting the stack.
  const std::string deep = std::string(100'000, '(') + "1" + std::string(100'000, ')');
  EXPECT_FALSE(s.eval(deep, 1, 1));
  EXPECT_TRUE(s.eval(std::string(200, '(') + "1" + std::string(200, ')'), 1, 1));
  // Names of letters only, so that none reads as a cell reference.
  for (char i = 'A'; i <= 'H'; ++i) {
    std::string body;
    // Each name adds up the next one 50 times, so eight levels would expand to 50^8, about 39
    // million million, ones.
    for (int k = 0; k < 50; ++k) body += (k ? "+" : "") + (i < 'H' ? std::string("DEEP") + static_cast<char>(i + 1) : std::string("1"));
    s.names[std::string("DEEP") + i] = body;
  }
  EXPECT_FALSE(s.eval("DEEPA>0", 1, 1));

  // The sheet budget runs out instead of the evaluations running on.
  const auto tokens = xlsx::tokenize_rule_formula("DEEPA>0");
  ASSERT_TRUE(tokens);
  // One evaluator is kept for the whole loop, so its budget of 1,000,000 is shared by the
  // evaluations.
  xlsx::FormulaEvaluator evaluator(s.names, 1'000'000);
  xlsx::FormulaContext context;
  int evaluations = 0;
  // The cap of 1000 ends the loop even if the budget never runs out.
  while (!evaluator.exhausted() && evaluations < 1000) {
    evaluator.evaluate(*tokens, context);
    ++evaluations;
  }
  EXPECT_TRUE(evaluator.exhausted());
  EXPECT_LE(evaluations, 11);
}

TEST(RuleFormula, Tokens) {
  const auto tokens = xlsx::tokenize_rule_formula("Sheet2!$A$1<>\"a\"\"b\"");
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 3u);
  EXPECT_EQ((*tokens)[0].text, "$A$1");
  EXPECT_EQ((*tokens)[1].text, "<>");
  // A text token keeps its opening quote and loses the closing one, and the doubled quote inside
  // becomes a single one.
  EXPECT_EQ((*tokens)[2].text, "\"a\"b");
  EXPECT_FALSE(xlsx::tokenize_rule_formula("\"open"));
  EXPECT_FALSE(xlsx::tokenize_rule_formula("1.2.3"));
  EXPECT_FALSE(xlsx::tokenize_rule_formula("A1%"));
}

// Whole numbers print without a fraction, and those too large for a signed 64-bit integer are held
// at its limits, as 1e30 shows.
TEST(RuleFormula, ValueText) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    xlsx::FormulaValue value;
    const char* text;
  } cases[] = {
      {3.0, "3"},       {-0.5, "-0.5"},      {1e30, "9223372036854775807"},
      {-1e30, "-9223372036854775808"},       {inf, "inf"},
      {-inf, "-inf"},   {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {true, "TRUE"},   {xlsx::EmptyValue{}, ""},  {0.1, "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::formula_value_text(c.value), c.text);
  // Text counts as true when it spells true, whatever the case; the text 1 does not, unlike a
  // string cell holding 1, which is read as a number.
  EXPECT_TRUE(xlsx::formula_value_truthy(xlsx::FormulaValue{std::string("True")}));
  EXPECT_FALSE(xlsx::formula_value_truthy(xlsx::FormulaValue{std::string("1")}));
}

}  // namespace
}  // namespace xlsx_formula_test
}  // namespace kestrevane::parser
