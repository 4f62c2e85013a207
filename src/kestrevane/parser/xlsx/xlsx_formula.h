// The small formula language of conditional-format "expression" rules: values, shifted
// cell references, defined names, arithmetic, comparisons and thirteen functions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/xlsx/cond_fmt.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"

namespace kestrevane::parser::xlsx {

struct FormulaToken {
  enum class Kind : std::uint8_t { Number, Text, Operator, Separator, OpenParen, CloseParen };
  Kind kind = Kind::Number;
  double number = 0.0;
  // Text: an identifier as written (after its last "!"), or a string literal led by '"'.
  // Operator and Separator: the operator or separator.
  std::string text;
  bool operator==(const FormulaToken&) const = default;
};

// Upper-cased name to its formula text.
using DefinedNames = std::map<std::string, std::string>;

using CellResolver = std::function<FormulaValue(std::uint32_t column, std::uint32_t row)>;

struct FormulaContext {
  const DefinedNames* defined_names = nullptr;
  CellResolver cell_value;
  std::uint32_t column = 1;
  std::uint32_t row = 1;
  std::uint32_t anchor_column = 1;
  std::uint32_t anchor_row = 1;
};

// A file's formula may ask for any amount of work; these bound it.
inline constexpr std::uint64_t kSheetFormulaBudget = 1'000'000'000;
inline constexpr std::uint64_t kEvaluationBudget = 100'000;
inline constexpr std::uint32_t kMaxFormulaNesting = 256;
inline constexpr std::uint32_t kMaxNameDepth = 8;

std::optional<std::vector<FormulaToken>> tokenize_rule_formula(std::string_view text);

// Evaluations that share defined names and one work budget: names are tokenised once.
class FormulaEvaluator {
 public:
  explicit FormulaEvaluator(const DefinedNames& names, std::uint64_t budget = kSheetFormulaBudget)
      : names_(&names), budget_(budget) {}

  // False for a failed evaluation; the context's names are those given here.
  bool evaluate(std::span<const FormulaToken> tokens, const FormulaContext& context);
  std::optional<FormulaValue> value_of(std::span<const FormulaToken> tokens, const FormulaContext& context);

  // Spends one unit per cell visited by a caller; false once the budget is gone.
  bool spend(std::uint64_t units);
  bool exhausted() const { return budget_ == 0; }
  std::uint64_t remaining() const { return budget_; }

  // Tokens of the name (already upper-cased); none when unknown or not tokenisable.
  const std::vector<FormulaToken>* name_tokens(const std::string& upper_name);

 private:
  const DefinedNames* names_;
  std::uint64_t budget_;
  std::map<std::string, std::optional<std::vector<FormulaToken>>> name_cache_;
};

std::optional<FormulaValue> call_rule_function(std::string_view name, std::span<const FormulaValue> args,
                                               std::uint32_t column, std::uint32_t row);

bool formula_value_truthy(const FormulaValue& value);
std::string formula_value_text(const FormulaValue& value);

// The value text as a number: no trimming; "inf" and "nan" count.
std::optional<double> cell_number_value(const workbook::XlsxCell& cell);
// Only string cells with text.
std::optional<std::string> cell_text_value(const workbook::XlsxCell& cell);
FormulaValue sheet_cell_value(const workbook::Worksheet& sheet, std::uint32_t column, std::uint32_t row);

// ASCII letters a-z to A-Z.
std::string ascii_upper(std::string_view text);

}  // namespace kestrevane::parser::xlsx
