/*
 * Turns a sheet's parsed conditional-format rules into fills, font colours, bold, border clearing,
 * data bars and icons kept by cell. apply_conditional_formats goes block by block and, inside a
 * block, from the highest priority number down, handing the rules to one RuleRunner that writes
 * into a shared result map, so a later write covers an earlier one. Cell walks and formula
 * evaluations draw on one FormulaEvaluator budget; when it runs out, the results so far are
 * returned. Bars, icon sets and colour scales walk their cells twice, first to gather the numbers
 * behind the thresholds and then to paint.
 */
#include "kestrevane/parser/xlsx/cond_fmt_apply.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/xlsx/xlsx_cell_format.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"

namespace kestrevane::parser::xlsx {
namespace {

// The spacing of doubles just above 1, used as an absolute tolerance: 0.1 + 0.2 and 0.3 differ by
// about 5.6e-17 and count as equal. Two different numbers that are both 1 or more lie at least
// this far apart, so for them the test amounts to exact equality.
constexpr double kEpsilon = 2.220446049250313e-16;

// The cells a sheet grid may hold before its conversion is refused.
constexpr std::uint64_t kMaxRuleCoordinates = 5'000'000;

using model::Rgb;

// Calls `visit` for each stored cell inside the range, rows outer; false once the budget
// is spent. Only stored cells are touched, whatever the range's size.
template <class Visit>
bool for_stored_cells(const workbook::Worksheet& sheet, const CellRange& range, FormulaEvaluator& work, Visit visit) {
  // An inverted range holds no cells. It returns true because nothing was cut short, so the caller
  // goes on to its next range.
  if (range.last_row < range.first_row || range.last_column < range.first_column) return true;
  const workbook::XlsxCellMap& cells = sheet.cells;
  // The jumps rely on the map being ordered by row, then column. For B2:C3 with A2, B2, D2 and C3
  // stored, the walk starts at B2 and visits it, meets D2 past the last column, jumps to the first
  // key at or after B3 and visits C3.
  auto it = cells.lower_bound(workbook::CellKey{range.first_row, range.first_column});
  while (it != cells.end() && it->first.row <= range.last_row) {
    const workbook::CellKey key = it->first;
    if (key.column < range.first_column) {
      it = cells.lower_bound(workbook::CellKey{key.row, range.first_column});
      continue;
    }
    if (key.column > range.last_column) {
      // Without this stop, row + 1 would wrap to 0 and the walk would start over from the top of
      // the sheet.
      if (key.row == std::numeric_limits<std::uint32_t>::max()) break;
      it = cells.lower_bound(workbook::CellKey{key.row + 1, range.first_column});
      continue;
    }
    // The unit is paid before the visit, so a cell the budget cannot cover is left untouched.
    if (!work.spend(1)) return false;
    visit(it->second);
    ++it;
  }
  return true;
}

// Lays a rule's style over what earlier rules left at the coordinate. Fields the style leaves
// unset keep their value: if priority 2 gave a red fill and priority 1 sets bold alone, the cell
// ends up red and bold. The result map is keyed by column then row, the reverse of the sheet's
// CellKey.
void apply_style(ConditionalFormatMap& out, std::uint32_t column, std::uint32_t row, const RuleStyle& style) {
  ConditionalCellFormat& entry = out[{column, row}];
  if (style.fill) entry.fill = style.fill;
  if (style.font_color) entry.font_color = style.font_color;
  if (style.bold) entry.bold = style.bold;
  // Border bits add up over the rules; a later rule cannot bring back a side that an earlier one
  // cleared.
  entry.clears_borders |= style.clears_borders;
}

// Smallest and largest number, NaN left out. With nothing but NaN the result is {infinity,
// -infinity}, an inverted pair whose fractions unit_fraction later brings to 0.
std::pair<double, double> min_max(const std::vector<double>& values) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (double v : values) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

// A fraction that is not a number (NaN cells, infinite thresholds) counts as 0.
double unit_fraction(double f) {
  // NaN has to be caught first, since its comparisons are all false and std::clamp would let it
  // through.
  if (std::isnan(f)) return 0.0;
  return std::clamp(f, 0.0, 1.0);
}

// Rounds to the nearest colour value before limiting it, so halfway between 0 and 255, 127.5,
// becomes 128. Converting NaN or an out-of-range double to an 8-bit integer is undefined in C++,
// hence both guards.
std::uint8_t channel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// Exactly one of the two members is set by cell_is_operand; cell_is uses that to choose between
// number and text comparison.
struct CellIsOperand {
  std::optional<double> number;
  std::optional<std::string> text;
};

// Reads a cellIs formula that is a plain constant, either a quoted text or a number. Anything
// else, such as a cell reference, gives nullopt, and cell_is then drops the rule or, for a second
// operand, goes without an upper bound.
std::optional<CellIsOperand> cell_is_operand(std::string_view formula) {
  const std::string_view t = qv::base::trim_white_space(formula);
  // The size test keeps a single quote mark from serving as both the opening and the closing one.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    std::string without_pairs;
    std::string literal;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      // A doubled quote stands for one quote inside the text, so "say ""hi""" reads as say "hi".
      // Pairs are left out of without_pairs, where a remaining quote shows that the formula is no
      // single literal: "a"&"b" also starts and ends with quotes but is rejected this way.
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') {
        literal.push_back('"');
        ++i;
        continue;
      }
      without_pairs.push_back(inner[i]);
      literal.push_back(inner[i]);
    }
    if (without_pairs.find('"') == std::string::npos) return CellIsOperand{.text = std::move(literal)};
  }
  const auto n = qv::base::parse_f64(t, {.allow_words = false});
  if (!n) return std::nullopt;
  return CellIsOperand{.number = *n};
}

// Tests cell value v against operand f. An operator that is not listed matches nothing, which
// includes the empty string cell_is passes when the rule has no operator.
bool compare_numbers(std::string_view op, double v, double f, std::optional<double> upper) {
  if (op == "equal") return std::fabs(v - f) < kEpsilon;
  if (op == "notEqual") return std::fabs(v - f) >= kEpsilon;
  if (op == "greaterThan") return v > f;
  if (op == "greaterThanOrEqual") return v >= f;
  if (op == "lessThan") return v < f;
  if (op == "lessThanOrEqual") return v <= f;
  if (op == "between" || op == "notBetween") {
    bool inside = v >= f;
    // The bounds may come in either order and both belong to the interval: between 10 and 5
    // accepts 5 through 10. Without an upper bound, between falls back to v >= f and notBetween to
    // v < f.
    if (upper) inside = v >= std::min(f, *upper) && v <= std::max(f, *upper);
    if (op == "notBetween") return upper ? !inside : v < f;
    return inside;
  }
  return false;
}

// Orders the lowercased texts by their bytes, not by the rules of a language. The interval
// operators have no text form here and give false.
bool compare_texts(std::string_view op, const std::string& cell, const std::string& literal) {
  const int c = qv::base::to_lower(cell).compare(qv::base::to_lower(literal));
  if (op == "equal") return c == 0;
  if (op == "notEqual") return c != 0;
  if (op == "greaterThan") return c > 0;
  if (op == "greaterThanOrEqual") return c >= 0;
  if (op == "lessThan") return c < 0;
  if (op == "lessThanOrEqual") return c <= 0;
  return false;
}

// Both texts come case-folded: Excel finds "Total" in "total" too.
bool text_rule_matches(std::string_view type, std::string_view cell, std::string_view text) {
  if (type == "beginsWith") return cell.starts_with(text);
  if (type == "endsWith") return cell.ends_with(text);
  if (type == "containsText") return cell.find(text) != std::string_view::npos;
  // Reached for notContainsText, the one remaining type that run sends here.
  return cell.find(text) == std::string_view::npos;
}

constexpr Rgb kRed{214, 85, 50};
constexpr Rgb kAmber{234, 191, 87};
constexpr Rgb kGreen{98, 193, 122};
constexpr Rgb kGray{128, 128, 128};

constexpr const char* kCircle = "\u25CF";
constexpr const char* kFlag = "\u2691";
constexpr const char* kDown = "\u25BC";
constexpr const char* kRight = "\u25B6";
constexpr const char* kUp = "\u25B2";
// The two corner triangles stand for the slanted arrows in the sets of four and five.
constexpr const char* kLowerRight = "\u25E2";
constexpr const char* kUpperRight = "\u25E5";

// Runs single rules against one sheet. It keeps references to the sheet, the evaluator, the names
// and the result map, so all of them must outlive it; the map is changed in place.
class RuleRunner {
 public:
  RuleRunner(const workbook::Worksheet& sheet, FormulaEvaluator& work, const DefinedNames& names,
             const workbook::WorkbookColorScheme* theme, ConditionalFormatMap& out)
      : sheet_(sheet), work_(work), names_(names), theme_(theme), out_(out) {
    // Finds the outermost stored row and column once, so that expression can cut whole-column and
    // whole-row rules down to the used area. An empty sheet leaves both at 0.
    for (const auto& [key, cell] : sheet.cells) {
      stored_last_row_ = std::max(stored_last_row_, key.row);
      stored_last_column_ = std::max(stored_last_column_, key.column);
    }
  }

  // Picks the handler by rule type; a type not listed leaves the cells unchanged. The ranges must
  // not be empty, because expression takes its anchor from the first one. extras may be null.
  void run(const CfRule& rule, const std::vector<CellRange>& ranges, const CfRuleExtras* extras) {
    if (rule.type == "cellIs") {
      cell_is(rule, ranges, extras);
    } else if (rule.type == "beginsWith" || rule.type == "containsText" || rule.type == "endsWith" ||
               rule.type == "notContainsText") {
      text_rule(rule, ranges);
    } else if (rule.type == "expression") {
      expression(rule, ranges, extras);
    } else if (rule.type == "dataBar") {
      data_bar(rule, ranges, extras);
    } else if (rule.type == "iconSet") {
      icon_set(rule, ranges, extras);
    } else if (rule.type == "colorScale") {
      color_scale(rule, ranges);
    }
  }

 private:
  // Visits the ranges in order and stops at the first one the budget cannot finish. A cell lying
  // in two overlapping ranges is visited, and paid for, twice.
  template <class Visit>
  bool each_cell(const std::vector<CellRange>& ranges, Visit visit) {
    for (const CellRange& range : ranges) {
      if (!for_stored_cells(sheet_, range, work_, visit)) return false;
    }
    return true;
  }

  // As collect_rule_values, each cell visited charged to the sheet's budget.
  std::vector<double> rule_values(const std::vector<CellRange>& ranges) {
    std::vector<double> values;
    const bool whole = each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      if (const auto v = cell_number_value(cell)) values.push_back(*v);
    });
    // Numbers from half a walk would give a wrong minimum, maximum or percentile, so they are
    // thrown away. The callers read an empty list as a reason to skip the rule.
    if (!whole) values.clear();
    return values;
  }

  void cell_is(const CfRule& rule, const std::vector<CellRange>& ranges, const CfRuleExtras* extras) {
    if (rule.formulas.empty()) return;
    const auto operand = cell_is_operand(rule.formulas.front());
    if (!operand) return;
    // The upper bound of between and notBetween is the rule's second formula.
    std::optional<double> upper;
    // The rule's own second formula comes first, then the one collected in the extras. If neither
    // exists, or it is not a number, upper stays unset.
    const std::string* second = rule.formulas.size() > 1 ? &rule.formulas[1]
                                : extras && extras->formulas.size() > 1 ? &extras->formulas[1]
                                                                        : nullptr;
    if (second) {
      if (const auto bound = cell_is_operand(*second)) upper = bound->number;
    }
    const RuleStyle style = differential_format_style(rule.format, theme_);
    const std::string op = rule.op.value_or("");
    each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      bool match = false;
      if (operand->number) {
        // A cell without a numeric value cannot match a numeric operand, not even with notEqual;
        // the same holds for cells without text in the other branch.
        const auto v = cell_number_value(cell);
        match = v && compare_numbers(op, *v, *operand->number, upper);
      } else {
        const auto t = cell_text_value(cell);
        match = t && compare_texts(op, *t, *operand->text);
      }
      if (match) apply_style(out_, cell.column, cell.row, style);
    });
  }

  void text_rule(const CfRule& rule, const std::vector<CellRange>& ranges) {
    // An empty text is found at the start of any string and would make beginsWith match every
    // visited cell.
    if (!rule.text || rule.text->empty()) return;
    const RuleStyle style = differential_format_style(rule.format, theme_);
    const std::string text = qv::base::case_fold(*rule.text);
    each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      if (text_rule_matches(rule.type, qv::base::case_fold(cell.text), text)) {
        apply_style(out_, cell.column, cell.row, style);
      }
    });
  }

  // Evaluates the rule's formula at the coordinates of its ranges and styles those where it holds.
  // The range is handled in two parts: a box in which empty coordinates count too, then the stored
  // cells lying outside that box.
  void expression(const CfRule& rule, const std::vector<CellRange>& ranges, const CfRuleExtras* extras) {
    if (!extras || extras->formulas.empty()) return;
    const RuleStyle style = differential_format_style(rule.format, theme_);
    // A rule without visible effect is dropped before it can use up budget on formulas.
    if (!style.sets_something()) return;
    std::string_view text = qv::base::trim_white_space(extras->formulas.front());
    while (!text.empty() && text.front() == '=') text.remove_prefix(1);
    const auto tokens = tokenize_rule_formula(text);
    if (!tokens) return;
    FormulaContext context;
    context.defined_names = &names_;
    context.cell_value = [this](std::uint32_t c, std::uint32_t r) { return sheet_cell_value(sheet_, c, r); };
    // Relative references count from the top-left cell of the rule's first range, for
    // every range of the rule.
    const CellRange& first = ranges.front();
    // With B2:B10 as the first range and the formula B2>5, evaluating at B4 lies two rows below
    // the anchor, so the relative reference reads B4. The context is shared between calls, and the
    // position is set anew before each evaluation.
    auto evaluate_at = [&](std::uint32_t column, std::uint32_t row) {
      context.column = column;
      context.row = row;
      context.anchor_column = first.first_column;
      context.anchor_row = first.first_row;
      if (work_.evaluate(*tokens, context)) apply_style(out_, column, row, style);
    };
    for (const CellRange& range : ranges) {
      if (range.last_row < range.first_row || range.last_column < range.first_column) continue;
      // Every coordinate counts, with or without a cell: a banding rule fills the empty rows.
      std::uint32_t box_row = std::min(range.last_row, kSheetMaxRows);
      std::uint32_t box_column = std::min(range.last_column, kSheetMaxColumns);
      // A rule over whole columns or rows fills empty coordinates only as far as the sheet's
      // cells go: a banding rule over A:Z must not make a million-row page of a short sheet.
      if (range.last_row >= kSheetMaxRows) box_row = std::min(box_row, stored_last_row_);
      // With cells stored down to row 40, a rule over A:Z is tried at 26 * 40 = 1,040 coordinates
      // instead of filling every row of the grid.
      if (range.last_column >= kSheetMaxColumns) box_column = std::min(box_column, stored_last_column_);
      // A range past the grid's cell limit would be refused as a page anyway: then only the
      // stored cells are evaluated.
      const std::uint64_t box_rows = box_row >= range.first_row ? box_row - range.first_row + 1 : 0;
      // A range that starts beyond the trimmed box would make the unsigned subtraction wrap, so it
      // counts as 0 columns.
      const std::uint64_t box_columns = box_column >= range.first_column ? box_column - range.first_column + 1 : 0;
      // The product is taken in 64 bits, since a million rows by sixteen thousand columns does not
      // fit in 32. A box of 2,000 by 2,500 is exactly at the limit and still runs; above it, 0
      // switches the box off and leaves the work to the stored-cell walk below.
      if (box_rows * box_columns > kMaxRuleCoordinates) box_row = box_column = 0;
      for (std::uint64_t r = std::max(range.first_row, 1u); r <= box_row; ++r) {
        for (std::uint64_t c = std::max(range.first_column, 1u); c <= box_column; ++c) {
          if (!work_.spend(1)) return;
          evaluate_at(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
        }
      }
      const bool whole = for_stored_cells(sheet_, range, work_, [&](const workbook::XlsxCell& cell) {
        // Cells inside the box were evaluated by the loops above; a second pass would spend budget
        // for the same result.
        if (cell.row <= box_row && cell.column <= box_column) return;
        evaluate_at(cell.column, cell.row);
      });
      if (!whole || work_.exhausted()) return;
    }
  }

  // Gives numeric cells a bar whose length grows with the value between two thresholds. With the
  // default lengths and thresholds 0 and 200, the value 50 has fraction 0.25 and gets 10 + 0.25 *
  // 80 = 30 percent.
  void data_bar(const CfRule& rule, const std::vector<CellRange>& ranges, const CfRuleExtras* extras) {
    if (!rule.data_bar) return;
    Rgb color{99, 142, 198};
    if (!rule.data_bar->colors.empty()) {
      if (const auto c = workbook::spreadsheet_color_rgb(rule.data_bar->colors.front())) color = *c;
    }
    const std::vector<double> values = rule_values(ranges);
    if (values.empty()) return;
    const auto [min, max] = min_max(values);
    const auto& cfvos = rule.data_bar->cfvos;
    double lo = min;
    double hi = max;
    // A missing threshold, or one of a type that data_bar_cfvo_threshold does not resolve, falls
    // back to the smallest or largest number found.
    if (!cfvos.empty()) lo = data_bar_cfvo_threshold(cfvos[0], min, max).value_or(min);
    if (cfvos.size() > 1) hi = data_bar_cfvo_threshold(cfvos[1], min, max).value_or(max);
    double min_length = 10.0;
    double max_length = 90.0;
    if (extras && extras->min_length) min_length = *extras->min_length;
    if (extras && extras->max_length) max_length = *extras->max_length;
    // Bars are gradients unless the extras say otherwise.
    const bool gradient = !(extras && extras->gradient) || *extras->gradient;
    each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      const auto v = cell_number_value(cell);
      if (!v) return;
      // Equal thresholds would mean dividing by zero, so the bars get the middle length, 50
      // percent with the defaults.
      const double fraction = std::fabs(hi - lo) < kEpsilon ? 0.5 : unit_fraction((*v - lo) / (hi - lo));
      double length = min_length + fraction * (max_length - min_length);
      // The lengths come from the file and may exceed a cell: a maximum of 150 is cut to 100.
      length = std::isfinite(length) ? std::clamp(length, 0.0, 100.0) : 0.0;
      out_[{cell.column, cell.row}].data_bar = DataBarFill{.percent = length, .color = color, .gradient = gradient};
    });
  }

  // Gives numeric cells the icon of the highest threshold they reach. Thresholds come from the
  // extras, else from the rule's own list, else from even thirds; a source must yield at least two
  // to be used.
  void icon_set(const CfRule& rule, const std::vector<CellRange>& ranges, const CfRuleExtras* extras) {
    const std::vector<double> values = rule_values(ranges);
    if (values.empty()) return;
    const auto [min, max] = min_max(values);
    const RuleStatistics stats{.min = min, .max = max, .range = max - min, .values = values};
    std::vector<double> thresholds;
    if (extras) {
      for (const CfvoSpec& given : extras->cfvos) {
        if (const auto t = resolve_cfvo_threshold(stats, Cfvo{given.kind, given.value})) thresholds.push_back(*t);
      }
    }
    if (thresholds.size() < 2) {
      thresholds.clear();
      if (rule.icon_set) {
        for (const Cfvo& cfvo : *rule.icon_set) {
          if (const auto t = percent_of_range(min, stats.range, cfvo.val)) thresholds.push_back(*t);
        }
      }
    }
    // For numbers from 0 to 90 this gives 0, 30 and 60, so 60 gets the third icon and 59 the
    // second.
    if (thresholds.size() < 2) thresholds = {min, min + stats.range / 3.0, min + 2.0 * stats.range / 3.0};
    const std::string name = extras && extras->icon_set && !extras->icon_set->empty() ? *extras->icon_set
                                                                                      : "3TrafficLights1";
    const std::vector<IconSpec> icons = icon_set_icons(name, thresholds.size());
    each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      const auto v = cell_number_value(cell);
      if (!v) return;
      std::size_t k = 0;
      // Tests from the top down and does not look at thresholds[0]: whatever reaches no higher
      // step, NaN included, keeps icon 0. The unsigned counter ends at 1, which needs the two or
      // more thresholds ensured above.
      for (std::size_t i = thresholds.size() - 1; i >= 1; --i) {
        if (*v >= thresholds[i]) {
          k = i;
          break;
        }
      }
      // A set may have fewer icons than there are thresholds. With 3Flags and five thresholds,
      // steps 2 to 4 share the last flag. icon_set_icons returns at least three icons, so size() -
      // 1 cannot wrap.
      const IconSpec& icon = icons[std::min(k, icons.size() - 1)];
      ConditionalCellFormat& entry = out_[{cell.column, cell.row}];
      // All three icon fields are replaced together, so no gradient of an earlier rule stays
      // behind under a new glyph.
      entry.icon_glyph = icon.glyph;
      entry.icon_color = icon.icon_color;
      entry.icon_gradient = icon.icon_gradient;
    });
  }

  // Fills numeric cells with a colour mixed between the two stops around their value. With stops
  // at 0, 50 and 100, the value 75 falls in the second segment at fraction 0.5, midway between the
  // second and third colours.
  void color_scale(const CfRule& rule, const std::vector<CellRange>& ranges) {
    if (!rule.color_scale || rule.color_scale->colors.size() < 2) return;
    const auto& scale = *rule.color_scale;
    const std::size_t n = scale.colors.size();
    const std::vector<double> values = rule_values(ranges);
    if (values.empty()) return;
    const auto [min, max] = min_max(values);
    const double range = max - min;
    std::vector<double> t(n);
    std::vector<Rgb> c(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Stops without a usable threshold are spread evenly: the middle one of three over 0 to 100
      // lands on 50. The division needs the two or more colours checked at the top.
      const double fallback = min + range * static_cast<double>(i) / static_cast<double>(n - 1);
      t[i] = fallback;
      if (i < scale.cfvos.size()) {
        const Cfvo& cfvo = scale.cfvos[i];
        const auto val = cfvo.val ? qv::base::parse_f64(*cfvo.val) : std::nullopt;
        if (cfvo.type == "min") {
          t[i] = min;
        } else if (cfvo.type == "max") {
          t[i] = max;
        } else if (cfvo.type == "num" && val) {
          t[i] = *val;
        } else if (cfvo.type == "percent" && val) {
          t[i] = min + range * *val / 100.0;
        } else if (cfvo.type == "percentile" && val) {
          t[i] = percentile(values, *val).value_or(fallback);
        }
      }
      // Stands in for a colour that cannot be resolved: white at the low end, black at the high
      // end, yellow between.
      const Rgb missing = i == 0 ? Rgb{255, 255, 255} : i == n - 1 ? Rgb{0, 0, 0} : Rgb{255, 255, 0};
      c[i] = workbook::spreadsheet_color_rgb(scale.colors[i]).value_or(missing);
    }
    each_cell(ranges, [&](const workbook::XlsxCell& cell) {
      const auto v = cell_number_value(cell);
      if (!v) return;
      // Starts at the last segment, so a value above the final stop stays there and its fraction
      // is limited to 1. A value below the first stop takes segment 0 with fraction 0.
      std::size_t k = n - 2;
      for (std::size_t j = 0; j + 1 < n; ++j) {
        if (*v <= t[j + 1]) {
          k = j;
          break;
        }
      }
      const double span = t[k + 1] - t[k];
      // Two stops at the same value give the lower one's colour. If all numbers are equal and the
      // stops are min and max, the cells get the first colour.
      const double f = std::fabs(span) < kEpsilon ? 0.0 : unit_fraction((*v - t[k]) / span);
      auto mix = [&](std::uint8_t a, std::uint8_t b) { return channel(a + (static_cast<double>(b) - a) * f); };
      out_[{cell.column, cell.row}].fill = Rgb{mix(c[k].r, c[k + 1].r), mix(c[k].g, c[k + 1].g), mix(c[k].b, c[k + 1].b)};
    });
  }

  const workbook::Worksheet& sheet_;
  std::uint32_t stored_last_row_ = 0;
  std::uint32_t stored_last_column_ = 0;
  FormulaEvaluator& work_;
  const DefinedNames& names_;
  const workbook::WorkbookColorScheme* theme_;
  ConditionalFormatMap& out_;
};

}  // namespace

// Reduces a differential format to the parts a cell overlay needs, with theme colours resolved.
// Without a format the style is empty, and sets_something is false.
RuleStyle differential_format_style(const std::optional<DifferentialFormat>& format,
                                    const workbook::WorkbookColorScheme* theme) {
  RuleStyle style;
  if (!format) return style;
  if (format->fill) {
    const workbook::XlsxPatternFill& fill = *format->fill;
    const std::optional<Rgb> bg = fill.bg_color ? workbook::resolve_xlsx_color(*fill.bg_color, theme) : std::nullopt;
    const std::optional<Rgb> fg = fill.fg_color ? workbook::resolve_xlsx_color(*fill.fg_color, theme) : std::nullopt;
    const std::string pattern = fill.pattern_type.value_or("none");
    const double coverage = pattern_fill_coverage(pattern);
    // A real pattern with a known foreground becomes one mixed colour, over white if no background
    // is given. Otherwise the background wins over the foreground, because differential formats
    // keep the colour of a solid fill in bgColor. That also covers a missing pattern type, read as
    // "none".
    if (pattern != "none" && pattern != "solid" && coverage < 1.0 && fg) {
      style.fill = blend_rgb(bg.value_or(Rgb{255, 255, 255}), *fg, coverage);
    } else if (bg) {
      style.fill = bg;
    } else if (fg) {
      style.fill = fg;
    }
  }
  if (format->font_color) {
    const workbook::SpreadsheetColor& color = *format->font_color;
    std::optional<std::string> argb;
    if (color.indexed && *color.indexed < 64) {
      // The palette result is dereferenced unchecked, so the limit of 64 in the condition must
      // stay within the entries the palette has.
      argb = std::string(*workbook::indexed_palette_entry(*color.indexed));
    } else if (!color.rgb.empty()) {
      argb = color.rgb;
    }
    if (argb) {
      // Plain black is what every cell already has.
      if (*argb != "FF000000") style.font_color = parse_hex_argb(*argb);
    } else {
      style.font_color = workbook::resolve_xlsx_color(color, theme);
    }
  }
  // Only bold that is switched on is passed along; an explicit off has the same effect as no
  // entry.
  if (format->bold == true) style.bold = true;
  style.clears_borders = format->clears_borders;
  return style;
}

// Walks the cells by the same jumps as for_stored_cells, but without a budget. Changes to one walk
// belong in the other too.
std::vector<double> collect_rule_values(const workbook::Worksheet& sheet, std::span<const CellRange> ranges) {
  std::vector<double> values;
  for (const CellRange& range : ranges) {
    if (range.last_row < range.first_row || range.last_column < range.first_column) continue;
    auto it = sheet.cells.lower_bound(workbook::CellKey{range.first_row, range.first_column});
    while (it != sheet.cells.end() && it->first.row <= range.last_row) {
      const workbook::CellKey key = it->first;
      if (key.column < range.first_column) {
        it = sheet.cells.lower_bound(workbook::CellKey{key.row, range.first_column});
        continue;
      }
      if (key.column > range.last_column) {
        if (key.row == std::numeric_limits<std::uint32_t>::max()) break;
        it = sheet.cells.lower_bound(workbook::CellKey{key.row + 1, range.first_column});
        continue;
      }
      if (const auto v = cell_number_value(it->second)) values.push_back(*v);
      ++it;
    }
  }
  return values;
}

// lo and hi are the smallest and largest number of the rule's cells. With 10 and 50, "percent" 25
// gives 10 + 0.25 * 40 = 20. Other types, or a value that does not parse, give nullopt, and
// data_bar then uses the end of the range itself.
std::optional<double> data_bar_cfvo_threshold(const Cfvo& cfvo, double lo, double hi) {
  if (!cfvo.val) return std::nullopt;
  const auto v = qv::base::parse_f64(*cfvo.val);
  if (!v) return std::nullopt;
  if (cfvo.type == "num") return *v;
  if (cfvo.type == "percent") return lo + *v / 100.0 * (hi - lo);
  return std::nullopt;
}

// Looks the set up by name; the threshold count matters only for names not listed.
std::vector<IconSpec> icon_set_icons(std::string_view name, std::size_t thresholds) {
  auto colored = [](std::initializer_list<std::pair<const char*, Rgb>> list) {
    std::vector<IconSpec> out;
    for (const auto& [glyph, color] : list) out.push_back({glyph, color, std::nullopt});
    return out;
  };
  if (name == "3TrafficLights1" || name == "3TrafficLights2" || name == "3Signs") {
    return colored({{kCircle, kRed}, {kCircle, kAmber}, {kCircle, kGreen}});
  }
  if (name == "3Flags") return colored({{kFlag, kRed}, {kFlag, kAmber}, {kFlag, kGreen}});
  if (name == "3Symbols" || name == "3Symbols2") {
    return colored({{"\u2717", kRed}, {"!", kAmber}, {"\u2713", kGreen}});
  }
  if (name == "4TrafficLights") {
    return colored({{kCircle, Rgb{0, 0, 0}}, {kCircle, kRed}, {kCircle, kAmber}, {kCircle, kGreen}});
  }
  if (name == "3Arrows") {
    // The one set that carries a three-colour gradient besides its plain icon colour.
    return {
        {kDown, Rgb{231, 121, 121}, std::array<Rgb, 3>{Rgb{252, 209, 210}, Rgb{240, 57, 60}, Rgb{144, 39, 27}}},
        {kRight, Rgb{249, 208, 106}, std::array<Rgb, 3>{Rgb{254, 252, 243}, Rgb{254, 197, 0}, Rgb{216, 113, 3}}},
        {kUp, Rgb{89, 176, 109}, std::array<Rgb, 3>{Rgb{159, 216, 174}, Rgb{40, 165, 74}, Rgb{37, 94, 27}}},
    };
  }
  if (name == "4Arrows") {
    return colored({{kDown, kRed}, {kLowerRight, kAmber}, {kUpperRight, kAmber}, {kUp, kGreen}});
  }
  if (name == "5Arrows") {
    return colored({{kDown, kRed}, {kLowerRight, kAmber}, {kRight, kAmber}, {kUpperRight, kAmber}, {kUp, kGreen}});
  }
  if (name == "3ArrowsGray") return colored({{kDown, kGray}, {kRight, kGray}, {kUp, kGray}});
  if (name == "4ArrowsGray") return colored({{kDown, kGray}, {kLowerRight, kGray}, {kUpperRight, kGray}, {kUp, kGray}});
  if (name == "5ArrowsGray") {
    return colored({{kDown, kGray}, {kLowerRight, kGray}, {kRight, kGray}, {kUpperRight, kGray}, {kUp, kGray}});
  }
  // Unknown sets become arrows without a colour of their own: five for more than four thresholds,
  // else three. With four thresholds the caller lets the top two steps share the last arrow.
  if (thresholds > 4) return {{kDown}, {kLowerRight}, {kRight}, {kUpperRight}, {kUp}};
  return {{kDown}, {kRight}, {kUp}};
}

// Applies the blocks in order and returns the overlay. The budget is shared by the whole sheet, so
// an expensive early rule can leave later ones without a result.
ConditionalFormatMap apply_conditional_formats(const workbook::Worksheet& sheet, std::span<const CfBlock> blocks,
                                               const CfRuleExtrasMap* extras, const DefinedNames& names,
                                               const workbook::WorkbookColorScheme* theme, std::uint64_t budget) {
  ConditionalFormatMap out;
  FormulaEvaluator work(names, budget);
  RuleRunner runner(sheet, work, names, theme, out);
  const bool use_extras = extras && !extras->empty();
  for (const CfBlock& block : blocks) {
    std::vector<CellRange> ranges;
    for (const std::string& piece : block.ranges) {
      if (const auto range = parse_cell_range(piece)) ranges.push_back(*range);
    }
    // Range pieces that do not parse have been dropped. A block left with none is skipped, as run
    // needs at least one range.
    if (ranges.empty()) continue;
    std::vector<const CfRule*> rules;
    for (const CfRule& rule : block.rules) rules.push_back(&rule);
    // Highest priority number first, so the lowest number is applied last and wins.
    std::stable_sort(rules.begin(), rules.end(), [](const CfRule* a, const CfRule* b) {
      // The sort is stable, so among equal priorities the rule later in the file is applied last.
      // A missing priority counts as 0.
      return a->priority.value_or(0) > b->priority.value_or(0);
    });
    for (const CfRule* rule : rules) {
      if (work.exhausted()) return out;
      const CfRuleExtras* x = nullptr;
      if (use_extras) {
        // Extras are joined to their rule by priority number, the key under which
        // scan_conditional_format_extras stores them.
        const auto found = extras->find(rule->priority.value_or(0));
        if (found != extras->end()) x = &found->second;
      }
      runner.run(*rule, ranges, x);
    }
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
