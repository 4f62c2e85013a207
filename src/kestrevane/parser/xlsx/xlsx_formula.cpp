/*
 * Evaluates rule formulas straight from their tokens, without building a tree: text is split into
 * tokens once, and a recursive-descent parser computes values as it reads them, so one token list
 * can serve many cells. Comparison calls the additive, multiplicative and unary levels in turn,
 * and the unary level reaches back to comparison for parentheses and call arguments. A defined
 * name is tokenised through the evaluator's cache and run by a nested parser that shares the same
 * work limits. A step that fails returns an empty optional, which ends the evaluation, and a
 * result counts only when no token is left over.
 */
#include "kestrevane/parser/xlsx/xlsx_formula.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"

namespace kestrevane::parser::xlsx {
namespace {

using Kind = FormulaToken::Kind;

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// ASCII is settled without the Unicode tables; above it, letters and the three number categories
// count, so names in other scripts can be identifiers.
bool is_unicode_alnum(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  if (qv::base::is_alphabetic(c)) return true;
  const auto cat = qv::base::general_category(c);
  return cat == qv::base::GeneralCategory::decimal_number || cat == qv::base::GeneralCategory::letter_number ||
         cat == qv::base::GeneralCategory::other_number;
}

bool starts_identifier(char32_t c) {
  return is_ascii_letter(c) || c == '$' || c == '\'' || c == '_' || is_unicode_alnum(c);
}

bool continues_identifier(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '!' || c == '$' || c == '\'' || c == '.' || c == '_' ||
         is_unicode_alnum(c);
}

// Maps a double to an integer whose order is a total order, which std::sort needs even when NaN is
// among the values. Negative doubles grow in bit pattern as they fall in value, so their bits
// below the sign are flipped: -0.0 becomes -1 and sorts just before 0.0, which stays 0.
std::int64_t formula_order_key(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

std::string unicode_lower(const std::string& text) { return qv::base::to_lower(text); }

// Work shared by one evaluation and the names it expands.
struct EvalState {
  FormulaEvaluator& evaluator;
  const FormulaContext& context;
  // Tokens this evaluation may still take. Names draw on the same count, so a name that repeats
  // other names many times cannot multiply the work past the limit.
  std::uint64_t units = kEvaluationBudget;
  // Open parse_unary calls, counted across nested name parsers too, because they all use the same
  // call stack.
  std::uint32_t nesting = 0;
  bool starved = false;
};

// One pass over one token list. The main formula and each name it expands get their own Parser,
// with their own position and anchor, around one shared EvalState.
class Parser {
 public:
  Parser(std::span<const FormulaToken> tokens, EvalState& state, std::uint32_t anchor_column,
         std::uint32_t anchor_row, std::uint32_t depth)
      : tokens_(tokens), state_(state), anchor_column_(anchor_column), anchor_row_(anchor_row), depth_(depth) {}

  bool at_end() const { return pos_ >= tokens_.size(); }

  // Entry point of the grammar and its loosest-binding level. Chained comparisons run left to
  // right: in 3>2>1 the boolean from 3>2 is the left operand of the second comparison. It stops at
  // the first token it cannot use, so the caller has to check what follows.
  std::optional<FormulaValue> parse_comparison() {
    auto left = parse_additive();
    if (!left) return std::nullopt;
    while (auto op = match_operator_token({"=", "<>", "<", "<=", ">", ">="})) {
      auto right = parse_additive();
      if (!right) return std::nullopt;
      auto result = compare(*op, *left, *right);
      if (!result) return std::nullopt;
      left = FormulaValue{*result};
    }
    return left;
  }

 private:
  const FormulaToken* peek() const { return at_end() ? nullptr : &tokens_[pos_]; }

  // Every token taken costs one unit of this evaluation and of the sheet.
  bool take() {
    // The evaluation's own limit is tested first, so nothing is charged to the sheet once that
    // limit is reached.
    if (state_.units == 0 || !state_.evaluator.spend(1)) {
      state_.starved = true;
      return false;
    }
    --state_.units;
    ++pos_;
    return true;
  }

  // Takes the next token if it is one of `ops`. No match and no budget look the same to the
  // caller, whose loop then ends with the value so far; that value is not mistaken for a result,
  // because the untaken operator fails the later check for a closing token or the end of the
  // formula.
  std::optional<std::string> match_operator_token(std::initializer_list<std::string_view> ops) {
    const FormulaToken* t = peek();
    if (!t || t->kind != Kind::Operator) return std::nullopt;
    if (std::find(ops.begin(), ops.end(), t->text) == ops.end()) return std::nullopt;
    std::string op = t->text;
    if (!take()) return std::nullopt;
    return op;
  }

  // Joining text shares a level with plus and minus, left to right: 1+2&3 first gives 3, then
  // joins "3" and "3" into "33". Only the arithmetic operators need both sides to convert to
  // numbers.
  std::optional<FormulaValue> parse_additive() {
    auto left = parse_multiplicative();
    if (!left) return std::nullopt;
    while (auto op = match_operator_token({"+", "-", "&"})) {
      auto right = parse_multiplicative();
      if (!right) return std::nullopt;
      if (*op == "&") {
        left = FormulaValue{formula_value_text(*left) + formula_value_text(*right)};
        continue;
      }
      const auto a = formula_value_as_number(*left);
      const auto b = formula_value_as_number(*right);
      if (!a || !b) return std::nullopt;
      left = FormulaValue{*op == "+" ? *a + *b : *a - *b};
    }
    return left;
  }

  std::optional<FormulaValue> parse_multiplicative() {
    auto left = parse_unary();
    if (!left) return std::nullopt;
    while (auto op = match_operator_token({"*", "/"})) {
      auto right = parse_unary();
      if (!right) return std::nullopt;
      const auto a = formula_value_as_number(*left);
      const auto b = formula_value_as_number(*right);
      if (!a || !b) return std::nullopt;
      // Division by zero fails the whole evaluation rather than yielding an infinity that later
      // comparisons would accept.
      if (*op == "/" && *b == 0.0) return std::nullopt;
      left = FormulaValue{*op == "*" ? *a * *b : *a / *b};
    }
    return left;
  }

  std::optional<FormulaValue> parse_unary() {
    // Parentheses, signs and calls all pass here: one level of nesting each.
    if (state_.nesting >= kMaxFormulaNesting) return std::nullopt;
    // The inner call reports failure by its return value, so the decrement below is reached on
    // failure as well and the count stays balanced.
    ++state_.nesting;
    auto value = parse_unary_inner();
    --state_.nesting;
    return value;
  }

  std::optional<FormulaValue> parse_unary_inner() {
    // The operand is again a unary, so signs stack (--5 is 5) and bind tighter than the operators:
    // -2*3 is (-2)*3. Even a plus sign turns its operand into a number, or fails if it has none.
    if (auto sign = match_operator_token({"-", "+"})) {
      auto operand = parse_unary();
      if (!operand) return std::nullopt;
      const auto n = formula_value_as_number(*operand);
      if (!n) return std::nullopt;
      return FormulaValue{*sign == "-" ? -*n : *n};
    }
    const FormulaToken* t = peek();
    if (!t) return std::nullopt;
    switch (t->kind) {
      case Kind::Number: {
        const double n = t->number;
        if (!take()) return std::nullopt;
        return FormulaValue{n};
      }
      case Kind::Text: {
        // A string literal keeps its opening quote in the token, and no identifier can start with
        // one, so the first character tells them apart. The empty literal is a lone quote here and
        // yields an empty string.
        if (!t->text.empty() && t->text.front() == '"') {
          std::string literal = t->text.substr(1);
          if (!take()) return std::nullopt;
          return FormulaValue{std::move(literal)};
        }
        const std::string name = t->text;
        if (!take()) return std::nullopt;
        const FormulaToken* next = peek();
        // An identifier is a function only when an opening parenthesis follows; otherwise it is a
        // constant, a cell or a defined name.
        if (next && next->kind == Kind::OpenParen) {
          if (!take()) return std::nullopt;
          auto args = parse_call_arguments();
          if (!args) return std::nullopt;
          // The cell under evaluation is passed, not the anchor, so COLUMN and ROW change as the
          // rule moves over its range, also inside a defined name.
          return call_rule_function(name, *args, state_.context.column, state_.context.row);
        }
        return resolve_identifier(name);
      }
      case Kind::OpenParen: {
        if (!take()) return std::nullopt;
        auto inner = parse_comparison();
        if (!inner) return std::nullopt;
        const FormulaToken* close = peek();
        if (!close || close->kind != Kind::CloseParen || !take()) return std::nullopt;
        return inner;
      }
      default:
        return std::nullopt;
    }
  }

  // Reads up to and including the closing parenthesis; the opening one is already taken. Arguments
  // are evaluated as they are read, so one that fails ends the call before the function is looked
  // at.
  std::optional<std::vector<FormulaValue>> parse_call_arguments() {
    std::vector<FormulaValue> args;
    const FormulaToken* t = peek();
    // Handles calls without arguments, such as ROW(), since the loop below demands at least one
    // value.
    if (t && t->kind == Kind::CloseParen) {
      if (!take()) return std::nullopt;
      return args;
    }
    while (true) {
      auto value = parse_comparison();
      if (!value) return std::nullopt;
      args.push_back(std::move(*value));
      t = peek();
      if (!t) return std::nullopt;
      if (t->kind == Kind::Separator) {
        if (!take()) return std::nullopt;
        continue;
      }
      if (t->kind == Kind::CloseParen) {
        if (!take()) return std::nullopt;
        return args;
      }
      return std::nullopt;
    }
  }

  // The order decides clashes: constants first, then cell references, then defined names. A name
  // shaped like a cell, such as TAX2020, is therefore read as a cell and not looked up.
  std::optional<FormulaValue> resolve_identifier(const std::string& name) {
    const std::string upper = ascii_upper(name);
    if (upper == "TRUE") return FormulaValue{true};
    if (upper == "FALSE") return FormulaValue{false};
    if (auto reference = cell_reference_value(name)) return *reference;
    // Stops names that refer to themselves or to each other. The formula is depth 0, so eight
    // levels of names are followed and a ninth fails.
    if (depth_ + 1 > kMaxNameDepth) return std::nullopt;
    const std::vector<FormulaToken>* tokens = state_.evaluator.name_tokens(upper);
    if (!tokens) return std::nullopt;
    // References in a name are anchored at A1, whatever the rule's anchor: a relative A1 in a name
    // evaluated at D5 reads column 1+4-1 and row 1+5-1, which is D5 itself.
    Parser inner(*tokens, state_, 1, 1, depth_ + 1);
    auto value = inner.parse_comparison();
    // Leftover tokens make the name invalid, as they do for the formula itself.
    if (!value || !inner.at_end()) return std::nullopt;
    return value;
  }

  // Present when `name` is a reference: its value, or none when it moved off the sheet.
  std::optional<std::optional<FormulaValue>> cell_reference_value(const std::string& name);

  // Two texts compare without regard to case, by the bytes of their lower-cased forms. In other
  // pairs both sides must convert to numbers, and NaN fails the evaluation because it has no
  // order.
  std::optional<bool> compare(const std::string& op, const FormulaValue& a, const FormulaValue& b) {
    int order = 0;
    const auto* ta = std::get_if<std::string>(&a);
    const auto* tb = std::get_if<std::string>(&b);
    if (ta && tb) {
      const int c = unicode_lower(*ta).compare(unicode_lower(*tb));
      order = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
      const auto x = formula_value_as_number(a);
      const auto y = formula_value_as_number(b);
      if (!x || !y || std::isnan(*x) || std::isnan(*y)) return std::nullopt;
      order = *x < *y ? -1 : *x > *y ? 1 : 0;
    }
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    // Only ">=" is left here, as the caller passes just the six comparison operators.
    return order >= 0;
  }

  // Not owned: the tokens belong to the caller or to the evaluator's name cache and must outlive
  // the parser.
  std::span<const FormulaToken> tokens_;
  EvalState& state_;
  // The cell the formula was written for; relative references shift by the distance from it to the
  // cell under evaluation.
  std::uint32_t anchor_column_;
  std::uint32_t anchor_row_;
  std::uint32_t depth_;
  std::size_t pos_ = 0;
};

// The two optionals carry different answers. An empty outer one means the text is not a reference
// and may still be a defined name; an empty inner one means it is a reference that landed before
// the first row or column, which fails the evaluation.
std::optional<std::optional<FormulaValue>> Parser::cell_reference_value(const std::string& name) {
  std::string_view s = name;
  const bool absolute_column = !s.empty() && s.front() == '$';
  if (absolute_column) s.remove_prefix(1);
  std::size_t letters = 0;
  while (letters < s.size() && letters < 4 && is_ascii_letter(static_cast<unsigned char>(s[letters]))) ++letters;
  // The scan stops at four letters, enough to know that the word is too long for a column and must
  // be something else.
  if (letters == 0 || letters > 3) return std::nullopt;
  std::int64_t column = 0;
  // Column letters are digits in base 26 running from 1 to 26, with lower case folded by clearing
  // one bit: AB gives 1*26+2 = 28.
  for (std::size_t i = 0; i < letters; ++i) {
    const char c = static_cast<char>(s[i] & ~0x20);
    column = column * 26 + (c - 'A' + 1);
  }
  s.remove_prefix(letters);
  const bool absolute_row = !s.empty() && s.front() == '$';
  if (absolute_row) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const auto row_number = qv::base::parse_u32(s, {.allow_plus = false});
  if (!row_number || *row_number == 0 || column == 0) return std::nullopt;
  std::int64_t row = *row_number;
  const FormulaContext& ctx = state_.context;
  // A part without "$" moves with the cell. With the anchor at B2 and the evaluation at D5, B2
  // becomes column 2+4-2 and row 2+5-2, so D5, while $B2 keeps column 2 and reads B5. Signed
  // 64-bit arithmetic lets the result go below 1 for the check that follows.
  if (!absolute_column) column += static_cast<std::int64_t>(ctx.column) - anchor_column_;
  if (!absolute_row) row += static_cast<std::int64_t>(ctx.row) - anchor_row_;
  if (column <= 0 || row <= 0) return std::optional<FormulaValue>{};
  // Past the sheet's far edges, or without a resolver, the cell counts as empty and evaluation
  // goes on, unlike a reference that falls before the first row or column.
  if (column > kSheetMaxColumns || row > kSheetMaxRows || !ctx.cell_value) {
    return std::optional<FormulaValue>{FormulaValue{EmptyValue{}}};
  }
  return std::optional<FormulaValue>{
      ctx.cell_value(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row))};
}

std::optional<std::vector<double>> numeric_args(std::span<const FormulaValue> args) {
  return collect_numeric_values(args);
}

// A leading "=" has to go, since the tokeniser would make it an operator and no value can start
// with that one.
std::string_view trim_formula(std::string_view text) {
  text = qv::base::trim_white_space(text);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Splits the text by code point and fails as a whole on an unclosed string, a malformed number or
// a character outside the language, such as ":". It checks no grammar; the parser does.
std::optional<std::vector<FormulaToken>> tokenize_rule_formula(std::string_view text) {
  const std::u32string chars = qv::base::utf8_code_points(text);
  std::vector<FormulaToken> out;
  std::size_t i = 0;
  const std::size_t n = chars.size();
  auto op = [&](std::string s) { out.push_back({.kind = Kind::Operator, .text = std::move(s)}); };
  while (i < n) {
    const char32_t c = chars[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      ++i;
    } else if (c == '"') {
      std::string content = "\"";
      ++i;
      bool closed = false;
      while (i < n) {
        if (chars[i] == '"') {
          // A doubled quote inside a literal stands for one quote and does not close it.
          if (i + 1 < n && chars[i + 1] == '"') {
            content.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        qv::base::append_utf8(content, chars[i]);
        ++i;
      }
      if (!closed) return std::nullopt;
      out.push_back({.kind = Kind::Text, .text = std::move(content)});
    } else if (c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '=' || c == '^') {
      op(std::string(1, static_cast<char>(c)));
      ++i;
    } else if (c == '<') {
      if (i + 1 < n && chars[i + 1] == '=') {
        op("<=");
        i += 2;
      } else if (i + 1 < n && chars[i + 1] == '>') {
        op("<>");
        i += 2;
      } else {
        op("<");
        ++i;
      }
    } else if (c == '>') {
      if (i + 1 < n && chars[i + 1] == '=') {
        op(">=");
        i += 2;
      } else {
        op(">");
        ++i;
      }
    } else if (c == '(') {
      out.push_back({.kind = Kind::OpenParen});
      ++i;
    } else if (c == ')') {
      out.push_back({.kind = Kind::CloseParen});
      ++i;
    } else if (c == ',' || c == ';') {
      out.push_back({.kind = Kind::Separator, .text = std::string(1, static_cast<char>(c))});
      ++i;
    } else if (is_ascii_digit(c) || c == '.') {
      // The whole run of digits and points is taken before parsing, so 1.2.3 is rejected as one
      // bad number instead of being split into two.
      std::string run;
      while (i < n && (is_ascii_digit(chars[i]) || chars[i] == '.')) run.push_back(static_cast<char>(chars[i++]));
      const auto number = qv::base::parse_f64(run, {.allow_plus = false, .allow_words = false});
      if (!number) return std::nullopt;
      out.push_back({.kind = Kind::Number, .number = *number});
    } else if (starts_identifier(c)) {
      // Digits were handled by the branch above, which has to come first because starts_identifier
      // accepts them too.
      std::string word;
      qv::base::append_utf8(word, c);
      ++i;
      while (i < n && continues_identifier(chars[i])) qv::base::append_utf8(word, chars[i++]);
      // Only the part after the last "!" is kept: Sheet1!$A$1 becomes $A$1.
      const std::size_t bang = word.rfind('!');
      out.push_back({.kind = Kind::Text, .text = bang == std::string::npos ? word : word.substr(bang + 1)});
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A request larger than what is left empties the budget, so exhausted() turns true and later
// evaluations stop at once: with 3 left, spend(5) leaves 0.
bool FormulaEvaluator::spend(std::uint64_t units) {
  if (budget_ < units) {
    budget_ = 0;
    return false;
  }
  budget_ -= units;
  return true;
}

// A failed lookup or tokenising is cached too, so it is not repeated. The returned pointer stays
// valid while nested names add entries, because inserting into a std::map does not move existing
// ones.
const std::vector<FormulaToken>* FormulaEvaluator::name_tokens(const std::string& upper_name) {
  auto cached = name_cache_.find(upper_name);
  if (cached == name_cache_.end()) {
    std::optional<std::vector<FormulaToken>> tokens;
    if (const auto found = names_->find(upper_name); found != names_->end()) {
      tokens = tokenize_rule_formula(trim_formula(found->second));
    }
    cached = name_cache_.emplace(upper_name, std::move(tokens)).first;
  }
  return cached->second ? &*cached->second : nullptr;
}

std::optional<FormulaValue> FormulaEvaluator::value_of(std::span<const FormulaToken> tokens,
                                                       const FormulaContext& context) {
  if (exhausted()) return std::nullopt;
  // The per-evaluation limits start afresh here, while the sheet's budget carries on from earlier
  // evaluations.
  EvalState state{*this, context};
  Parser parser(tokens, state, context.anchor_column, context.anchor_row, 0);
  auto value = parser.parse_comparison();
  if (!value || !parser.at_end()) return std::nullopt;
  return value;
}

bool FormulaEvaluator::evaluate(std::span<const FormulaToken> tokens, const FormulaContext& context) {
  const auto value = value_of(tokens, context);
  return value && formula_value_truthy(*value);
}

// Takes arguments already evaluated and matches the name without regard to ASCII case. An unknown
// name, or arguments the function cannot use, gives no value.
std::optional<FormulaValue> call_rule_function(std::string_view name, std::span<const FormulaValue> args,
                                               std::uint32_t column, std::uint32_t row) {
  const std::string f = ascii_upper(name);
  if (f == "COLUMN") return FormulaValue{static_cast<double>(column)};
  if (f == "ROW") return FormulaValue{static_cast<double>(row)};
  if (f == "AND" || f == "OR") {
    const bool all = std::all_of(args.begin(), args.end(), formula_value_truthy);
    const bool any = std::any_of(args.begin(), args.end(), formula_value_truthy);
    return FormulaValue{f == "AND" ? all : any};
  }
  if (f == "NOT") {
    if (args.empty()) return std::nullopt;
    return FormulaValue{!formula_value_truthy(args.front())};
  }
  if (f == "IF") {
    if (args.empty()) return std::nullopt;
    // Missing branches default to booleans: IF(1) is TRUE and IF(0,5) is FALSE.
    if (formula_value_truthy(args[0])) return args.size() > 1 ? args[1] : FormulaValue{true};
    return args.size() > 2 ? args[2] : FormulaValue{false};
  }
  const bool numeric = f == "MOD" || f == "INT" || f == "ABS" || f == "MEDIAN" || f == "MIN" || f == "MAX" || f == "SUM";
  if (!numeric) return std::nullopt;
  auto values = numeric_args(args);
  if (!values) return std::nullopt;
  std::vector<double>& v = *values;
  if (f == "MOD") {
    if (v.size() != 2 || v[1] == 0.0) return std::nullopt;
    // Flooring the quotient gives the result the divisor's sign: MOD(-7,3) is -7+3*3 = 2, where
    // std::fmod would give -1.
    return FormulaValue{v[0] - std::floor(v[0] / v[1]) * v[1]};
  }
  if (f == "SUM") {
    double sum = 0.0;
    for (double x : v) sum += x;
    return FormulaValue{sum};
  }
  if (f == "MIN" || f == "MAX") {
    double best = f == "MIN" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (double x : v) {
      if (std::isnan(x)) continue;
      best = f == "MIN" ? std::min(best, x) : std::max(best, x);
    }
    return FormulaValue{best};
  }
  if (v.empty()) return std::nullopt;
  if (f == "INT") return FormulaValue{std::floor(v[0])};
  if (f == "ABS") return FormulaValue{std::fabs(v[0])};
  // What is left is MEDIAN. For 4,1,3,2 the sorted middle pair is 2 and 3, giving 2.5; an odd
  // count takes the middle value.
  std::sort(v.begin(), v.end(), [](double a, double b) { return formula_order_key(a) < formula_order_key(b); });
  const std::size_t mid = v.size() / 2;
  return FormulaValue{v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0};
}

// Text is true only when it spells TRUE in any case, so the text "1" is false; an empty value is
// false as well.
bool formula_value_truthy(const FormulaValue& value) {
  if (const auto* n = std::get_if<double>(&value)) return *n != 0.0;
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* t = std::get_if<std::string>(&value)) return ascii_upper(*t) == "TRUE";
  return false;
}

std::string formula_value_text(const FormulaValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "TRUE" : "FALSE";
  if (const auto* t = std::get_if<std::string>(&value)) return *t;
  const auto* n = std::get_if<double>(&value);
  if (!n) return {};
  const double x = *n;
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == std::trunc(x)) {
    // Past the 64-bit range the text is the range's end, as a saturating cast gives.
    std::int64_t i = 0;
    // This literal rounds to 2^63 as a double, one past the largest 64-bit integer, hence ">=":
    // casting that value would be undefined.
    if (x >= 9223372036854775807.0) {
      i = std::numeric_limits<std::int64_t>::max();
    } else if (x <= -9223372036854775808.0) {
      i = std::numeric_limits<std::int64_t>::min();
    } else {
      i = static_cast<std::int64_t>(x);
    }
    return std::to_string(i);
  }
  // Only fractions get here. Fixed format without a precision writes the shortest digits that read
  // back as the same value, with no exponent, and 400 characters hold even the tiniest double.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::optional<double> cell_number_value(const workbook::XlsxCell& cell) {
  if (cell.text.empty()) return std::nullopt;
  return qv::base::parse_f64(cell.text);
}

std::optional<std::string> cell_text_value(const workbook::XlsxCell& cell) {
  if (cell.kind != workbook::XlsxValueKind::Text || cell.text.empty()) return std::nullopt;
  return cell.text;
}

// The number reading comes first and ignores the cell's kind, so a text cell holding 12 yields the
// number 12. A cell that is neither numeric nor text counts as empty. The key takes row before
// column, the reverse of the parameters.
FormulaValue sheet_cell_value(const workbook::Worksheet& sheet, std::uint32_t column, std::uint32_t row) {
  const auto found = sheet.cells.find(workbook::CellKey{row, column});
  if (found == sheet.cells.end()) return EmptyValue{};
  if (const auto n = cell_number_value(found->second)) return *n;
  if (auto t = cell_text_value(found->second)) return std::move(*t);
  return EmptyValue{};
}

}  // namespace kestrevane::parser::xlsx
