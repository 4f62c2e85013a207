/*
 * Translates workbook cell formatting into the model's line styles and colours, with two text
 * helpers for writing direction and Arabic digits. Borders are built up in steps: one side is
 * looked up by style name, four sides make a cell's borders, and the neighbour search runs that
 * conversion on each cell it finds. Fills mix foreground and background by the share the pattern
 * covers. Nothing is kept between calls, and an empty optional means that there is nothing to
 * draw.
 */
#include "kestrevane/parser/xlsx/xlsx_cell_format.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrevane::parser::xlsx {
namespace {

using model::DashStyle;

// The widest sheet the format allows (column XFD).
constexpr std::uint32_t kMaxColumns = 16'384;

struct SideLook {
  std::string_view style;
  double width;
  DashStyle dash;
};

// Style names are matched exactly, including case. A name not listed here, "none" among them,
// draws no line.
constexpr SideLook kSideLooks[] = {
    {"thin", 1, DashStyle::Solid},          {"medium", 2, DashStyle::Solid},
    {"thick", 3, DashStyle::Solid},         {"hair", 1, DashStyle::Dot},
    {"dotted", 1, DashStyle::Dot},          {"dashed", 1, DashStyle::Dash},
    {"dashDot", 1, DashStyle::DashDot},     {"dashDotDot", 1, DashStyle::DashDotDot},
    {"double", 1, DashStyle::Double},       {"mediumDashed", 2, DashStyle::Dash},
    {"mediumDashDot", 2, DashStyle::DashDot}, {"mediumDashDotDot", 2, DashStyle::DashDotDot},
    {"slantDashDot", 2, DashStyle::DashDot},
};

// The result is empty both when no colour is given and when the given one cannot be resolved, so
// callers supply one default for both cases.
std::optional<model::Rgb> resolve_optional(const std::optional<workbook::SpreadsheetColor>& color,
                                           const workbook::WorkbookColorScheme* scheme) {
  if (!color) return std::nullopt;
  return workbook::resolve_xlsx_color(*color, scheme);
}

std::uint8_t format_channel(double value) {
  // The clamp has to come before the cast, because converting an out-of-range double to an 8-bit
  // integer is undefined.
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

}  // namespace

std::optional<model::LineStyle> convert_xlsx_border_side(const workbook::XlsxBorderSide& side,
                                                         const workbook::WorkbookColorScheme* scheme) {
  // A side without a style counts as "none", which the table does not hold, so the loop finds
  // nothing and the side stays empty.
  const std::string_view style = side.style ? std::string_view(*side.style) : "none";
  for (const SideLook& look : kSideLooks) {
    if (look.style != style) continue;
    return model::LineStyle{.width = look.width,
                            .color = resolve_optional(side.color, scheme).value_or(model::Rgb{}),
                            .dash = look.dash};
  }
  return std::nullopt;
}

std::optional<model::CellBorders> convert_xlsx_cell_borders(const std::optional<workbook::XlsxBorder>& border,
                                                            const workbook::WorkbookColorScheme* scheme) {
  if (!border) return std::nullopt;
  const auto side = [&](const std::optional<workbook::XlsxBorderSide>& one) -> std::optional<model::LineStyle> {
    if (!one) return std::nullopt;
    return convert_xlsx_border_side(*one, scheme);
  };
  model::CellBorders borders{.top = side(border->top),
                             .bottom = side(border->bottom),
                             .left = side(border->left),
                             .right = side(border->right)};
  // Borders with no visible side are reported as none at all, so callers need not test four empty
  // sides.
  if (!borders.top && !borders.bottom && !borders.left && !borders.right) return std::nullopt;
  return borders;
}

std::optional<model::LineStyle> find_adjacent_cell_border(
    std::span<const workbook::CellKey> coordinates, const workbook::XlsxCellMap& cells,
    const workbook::WorkbookColorScheme* scheme, const BorderSideSelector& select) {
  // The order of `coordinates` sets the priority: the first cell that has the selected side wins.
  // Missing cells, cells without borders and cells lacking that side are passed over. Every cell
  // found must have its style set, as it is dereferenced unchecked.
  for (const workbook::CellKey& key : coordinates) {
    const auto cell = cells.find(key);
    if (cell == cells.end()) continue;
    const auto borders = convert_xlsx_cell_borders(cell->second.style->border, scheme);
    if (!borders) continue;
    if (const auto& side = select(*borders)) return side;
  }
  return std::nullopt;
}

// Gives the share of the cell that the foreground colour covers, from 0 to 1. An unlisted pattern
// gives 0, which makes resolve_xlsx_fill_color return the plain background colour.
double pattern_fill_coverage(std::string_view pattern) {
  static constexpr std::pair<std::string_view, double> kCoverage[] = {
      {"solid", 1.0},           {"darkGray", 0.75},       {"darkTrellis", 0.75},
      {"mediumGray", 0.5},      {"darkDown", 0.5},        {"darkUp", 0.5},
      {"darkGrid", 0.5},        {"darkHorizontal", 0.5},  {"darkVertical", 0.5},
      {"lightGrid", 0.4375},    {"lightTrellis", 0.375},  {"lightGray", 0.25},
      {"lightDown", 0.25},      {"lightUp", 0.25},        {"lightHorizontal", 0.25},
      {"lightVertical", 0.25},  {"gray125", 0.125},       {"gray0625", 0.0625},
  };
  for (const auto& [name, coverage] : kCoverage) {
    if (name == pattern) return coverage;
  }
  return 0.0;
}

model::Rgb blend_rgb(model::Rgb background, model::Rgb foreground, double coverage) {
  const auto mix = [&](std::uint8_t bg, std::uint8_t fg) {
    // With black over white at coverage 0.25, each channel is 0 * 0.25 + 255 * 0.75 = 191.25,
    // rounded to 191.
    return format_channel(fg * coverage + bg * (1.0 - coverage));
  };
  return {mix(background.r, foreground.r), mix(background.g, foreground.g),
          mix(background.b, foreground.b)};
}

std::optional<model::Rgb> resolve_xlsx_fill_color(const std::optional<workbook::XlsxFill>& fill,
                                                  const workbook::WorkbookColorScheme* scheme) {
  if (!fill || !fill->pattern_fill) return std::nullopt;
  const workbook::XlsxPatternFill& pattern = *fill->pattern_fill;
  const std::string_view type = pattern.pattern_type ? std::string_view(*pattern.pattern_type) : "none";
  // A pattern without a foreground colour counts as no fill, even if it has a background colour.
  if (type == "none" || !pattern.fg_color) return std::nullopt;
  // A foreground that is given but cannot be resolved becomes the default Rgb; the cell still
  // counts as filled.
  const model::Rgb foreground = workbook::resolve_xlsx_color(*pattern.fg_color, scheme).value_or(model::Rgb{});
  const double coverage = pattern_fill_coverage(type);
  // Full coverage hides the background, so its colour is not resolved.
  if (coverage >= 1.0) return foreground;
  const model::Rgb background =
      resolve_optional(pattern.bg_color, scheme).value_or(model::Rgb{255, 255, 255});
  return blend_rgb(background, foreground, coverage);
}

// Returns 1 for the listed right-to-left ranges, 0 for other letters and 2 for the rest, such as
// ASCII digits, spaces and punctuation. The ranges are tested first because Hebrew and Arabic
// letters are alphabetic too and would otherwise come out as 0.
std::uint8_t char_direction_class(char32_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) {
    return 1;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 0;
  if (c >= 0x00AA && qv::base::is_alphabetic(c)) return 0;
  return 2;
}

std::string to_arabic_indic_digits(std::string_view text) {
  std::string out;
  // Each replaced character grows from one byte to two, so twice the input length is always
  // enough.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // Adds the digit's value to the Arabic-Indic zero: '7' becomes U+0667.
      qv::base::append_utf8(out, U'\u0660' + static_cast<char32_t>(c - '0'));
    } else if (c == ',') {
      qv::base::append_utf8(out, U'\u066C');
    } else if (c == '.') {
      qv::base::append_utf8(out, U'\u066B');
    } else {
      // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they match none of the
      // ASCII tests and are copied unchanged.
      out += c;
    }
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
