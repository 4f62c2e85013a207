#include "kestrevane/parser/xlsx/xlsx_cell_text.h"

#include <cmath>
#include <map>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/fonts/space_advance.h"
#include "kestrevane/model/number_format_sections.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"
#include "kestrevane/fonts/text_width.h"
#include "kestrevane/xml/attributes.h"

namespace kestrevane::parser::xlsx {
namespace {

constexpr double kCalibriSpaceEm = 0.226074;

struct SpaceAdvance {
  std::string_view family;
  double em;
};
constexpr SpaceAdvance kSpaceAdvances[] = {
    {"arial", 0.277832},         {"liberation sans", 0.277832}, {"helvetica", 0.277832},
    {"calibri", 0.226074},       {"carlito", 0.226074},         {"selawik", 0.27392578125},
    {"segoe ui", 0.27392578125}, {"verdana", 0.351562},         {"malgun gothic", 0.351562},
    {"맑은 고딕", 0.351562},     {"times new roman", 0.25},     {"courier new", 0.600098},
};

double usable_size(std::optional<double> size, const SheetDefaultFont* font) {
  if (size && std::isfinite(*size)) return *size;
  if (font && std::isfinite(font->size)) return font->size;
  return 11.0;
}

std::string default_family(const SheetDefaultFont* font) {
  return font ? theme_font_typeface(*font) : std::string("Calibri");
}

bool is_explicit_black(const workbook::SpreadsheetColor& color) {
  if (color.indexed && *color.indexed < 64) return workbook::indexed_palette_entry(*color.indexed) == "FF000000";
  return color.rgb == "FF000000";
}

}  // namespace

std::optional<double> cell_number(const workbook::XlsxCell& cell) {
  if (cell.kind != workbook::XlsxValueKind::Number) return std::nullopt;
  const auto v = qv::base::parse_f64(cell.text, {.allow_words = false});
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> number_format_literal_prefix(std::string_view section) {
  std::string prefix;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      prefix.append(section.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= section.size()) return std::nullopt;
      prefix += section[++i];
    } else if (c == '#' || c == '0' || c == '?') {
      if (prefix.empty()) return std::nullopt;
      return prefix;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string format_cell_display_text(const workbook::XlsxCell& cell, const workbook::XlsxNumberFormatter& formatter) {
  if (cell.kind == workbook::XlsxValueKind::Empty) return {};
  const std::optional<double> value = cell_number(cell);
  if (!value) return cell.kind == workbook::XlsxValueKind::Number ? std::string() : cell.text;
  const std::string& code = cell.style->number_format;
  if (!code.empty() && *value == 0) {
    const auto sections = model::split_number_format_sections(code);
    if (sections && sections->size() >= 3) {
      if (auto literal = model::format_section_literal_text(code, 0.0)) return *literal;
    }
  }
  std::string text = formatter.format(*value, code);
  if (code.empty()) return text;
  const auto sections = model::split_number_format_sections(code);
  if (*value < 0 && sections && sections->size() == 1) {
    const auto prefix = number_format_literal_prefix(sections->front());
    if (prefix && text.starts_with(*prefix) && text.size() > prefix->size() + 1 && text[prefix->size()] == '-' &&
        text[prefix->size() + 1] >= '0' && text[prefix->size() + 1] <= '9') {
      return "-" + *prefix + text.substr(prefix->size() + 1);
    }
    return text;
  }
  const auto section = model::select_number_format_section(code, *value);
  if (!section) return text;
  const auto prefix = number_format_literal_prefix(*section);
  if (!prefix) return text;
  std::string_view unsigned_text = text;
  if (unsigned_text.starts_with('-')) unsigned_text.remove_prefix(1);
  if (unsigned_text.starts_with(*prefix)) return text;
  return *prefix + text;
}

model::TextStyle build_cell_text_style(const std::optional<workbook::XlsxFont>& font,
                                       const SheetDefaultFont* default_font,
                                       const workbook::WorkbookColorScheme* scheme) {
  model::TextStyle style;
  if (!font) {
    if (default_font) {
      style.font_family = theme_font_typeface(*default_font);
      style.size = default_font->size;
    }
    return style;
  }
  if (!font->name.empty()) {
    if (auto themed = resolve_theme_font_name(font->scheme, font->scheme_explicit, default_font)) {
      style.font_family = std::move(themed);
    } else {
      style.font_family = font->name;
    }
  } else if (default_font) {
    style.font_family = theme_font_typeface(*default_font);
  }
  // A size counts only when it is a real, positive number.
  if (font->size && std::isfinite(*font->size) && *font->size > 0) {
    style.size = font->size;
  } else if (default_font && std::isfinite(default_font->size)) {
    style.size = default_font->size;
  }
  if (font->bold == true) style.bold = model::TriState::On;
  if (font->italic == true) style.italic = model::TriState::On;
  if (font->strike == true) style.strike = model::TriState::On;
  if (font->underline && *font->underline != workbook::XlsxUnderline::None) style.underline = model::TriState::On;
  if (!is_explicit_black(font->color)) style.color = workbook::resolve_xlsx_color(font->color, scheme);
  return style;
}

std::pair<std::uint8_t, std::uint8_t> cell_alignment_codes(const std::optional<workbook::XlsxAlignment>& alignment) {
  if (!alignment) return {model::kCodeNotSet, model::kCodeNotSet};
  std::uint8_t h = model::kCodeNotSet, v = model::kCodeNotSet;
  if (alignment->horizontal) {
    const std::string& s = *alignment->horizontal;
    if (s == "left") h = 0;
    else if (s == "center" || s == "centerContinuous") h = 1;
    else if (s == "right") h = 2;
    else if (s == "justify") h = 3;
  }
  if (alignment->vertical) {
    const std::string& s = *alignment->vertical;
    if (s == "top") v = 0;
    else if (s == "center") v = 1;
  }
  return {h, v};
}

namespace {

constexpr double kScreenDotsPerPoint = 96.0 / 72.0;
constexpr double kPrinterDotsPerPoint = 600.0 / 72.0;

// The face and size whose digits set the sheet's width unit: the default font, else the
// most used cell font at 11 pt.
std::optional<std::pair<std::string, double>> digit_font(const workbook::Worksheet& sheet,
                                                         const SheetDefaultFont* default_font) {
  if (default_font) return std::pair{theme_font_typeface(*default_font), usable_size(default_font->size, nullptr)};
  std::map<std::string, std::uint64_t> counts;
  for (const auto& [key, cell] : sheet.cells) {
    const auto& font = cell.style->font;
    if (!font) continue;
    const std::string name = qv::base::to_lower(qv::base::trim_white_space(font->name));
    if (!name.empty()) ++counts[name];
  }
  const std::string* best = nullptr;
  std::uint64_t best_count = 0;
  for (const auto& [name, count] : counts) {
    if (count > best_count) {
      best = &name;
      best_count = count;
    }
  }
  if (!best) return std::nullopt;
  return std::pair{*best, 11.0};
}

}  // namespace

// In pixels at 96 dpi, as the application measures it: Calibri 11 gives 7.
double sheet_max_digit_width(const workbook::Worksheet& sheet, const SheetDefaultFont* default_font) {
  const auto font = digit_font(sheet, default_font);
  if (!font) return 7.0;
  return std::floor(fonts::average_char_advance_em(font->first, false) * font->second * kScreenDotsPerPoint + 0.5);
}

// Excel prints at 600 dots to the inch with the font set in whole dots there: Calibri 11
// becomes 92 dots, its digit 47 dots, 5.64 pt where the screen's 7 pixels are 5.25.
ColumnUnits sheet_column_units(const workbook::Worksheet& sheet, const SheetDefaultFont* default_font) {
  ColumnUnits units;
  // Found once: without a default font it counts every cell's font.
  const auto font = digit_font(sheet, default_font);
  const double em = font ? fonts::average_char_advance_em(font->first, false) : 0.506836;
  const double size = font ? font->second : 11.0;
  units.digit_px = font ? std::floor(em * size * kScreenDotsPerPoint + 0.5) : 7.0;
  const double printed = std::round(em * std::round(size * kPrinterDotsPerPoint)) / kPrinterDotsPerPoint;
  units.mac = default_font && default_font->mac_print;
  units.digit_pt = std::round(em * size);
  if (!units.mac && units.digit_px > 0 && std::isfinite(printed) && printed > 0) units.pt_per_px = printed / units.digit_px;
  return units;
}

namespace {

constexpr double kMacDotsPerPoint = 300.0 / 72.0;

double mac_dots(double points) { return std::floor(points * kMacDotsPerPoint + 0.5) / kMacDotsPerPoint; }

// Excel prints each column in whole dots: seven 20-pixel Calibri 11 columns take 938 dots,
// not the 940 that the pixels' 134.29 each would add up to.
double printed_pixels(double pixels, const ColumnUnits& units, bool whole_dots) {
  const double points = pixels * units.pt_per_px;
  return whole_dots ? std::round(points * kPrinterDotsPerPoint) / kPrinterDotsPerPoint : points;
}

}  // namespace

double column_width_points(double characters, const ColumnUnits& units, bool whole_dots) {
  if (units.mac) return mac_dots(characters * units.digit_pt);
  return printed_pixels(std::floor(characters * units.digit_px + 0.5), units, whole_dots);
}

double default_column_width_points(std::optional<double> default_width, std::optional<double> base_width,
                                   bool has_sheet_format, const ColumnUnits& units, bool whole_dots) {
  if (default_width && *default_width > 0) return column_width_points(*default_width, units, whole_dots);
  const double base = base_width && *base_width != 0 ? *base_width : has_sheet_format ? 8.0 : 10.0;
  if (units.mac) {
    // The digit in points, five points of padding, the width kept to 1/256 of a digit.
    const double digit = units.digit_pt;
    if (!(digit > 0)) return 0.0;
    return column_width_points(std::floor((base * digit + 5) / digit * 256) / 256, units);
  }
  const double d = units.digit_px;
  return printed_pixels(std::ceil((base * d + 2 * std::ceil(d * 0.25) + 1) / 8) * 8, units, whole_dots);
}

namespace {

double space_em(std::string_view family) {
  const std::string lower = qv::base::to_lower(family);
  std::optional<double> em;
  for (const SpaceAdvance& entry : kSpaceAdvances) {
    if (entry.family == lower) em = entry.em;
  }
  if (!em) em = fonts::space_advance_em(family);
  if (!em || !std::isfinite(*em)) em = kCalibriSpaceEm;
  return *em;
}

}  // namespace

double indent_step_width(std::string_view family, double size) {
  if (!std::isfinite(size)) size = 11.0;
  return std::floor(size * space_em(family) + 0.5) * 3;
}

// Excel prints an indent level as three spaces of the default font set in whole dots at 600
// to the inch: Calibri 11's 21-dot space makes 63 dots, 7.56 pt a level, as its PDFs show.
// Excel for Mac indents by the screen's spaces.
double default_indent_step_width(const SheetDefaultFont* default_font) {
  if (!default_font) return indent_step_width("Calibri", 11.0);
  const std::string family = theme_font_typeface(*default_font);
  const double size = usable_size(default_font->size, nullptr);
  if (default_font->mac_print) return indent_step_width(family, size);
  return std::round(space_em(family) * std::round(size * kPrinterDotsPerPoint)) * 3 / kPrinterDotsPerPoint;
}

model::Insets cell_text_padding(const model::TextStyle& style, const SheetDefaultFont* default_font, double scale) {
  const std::string family = style.font_family.value_or(default_family(default_font));
  const double size = usable_size(style.size, default_font);
  const double digit = fonts::average_char_advance_em(family, style.bold == model::TriState::On);
  if (default_font && default_font->mac_print) {
    // Excel for Mac pads half a point either side of a quarter of the digit in whole
    // points, the left in whole dots at 300 to the inch: its budget's Calibri 12 starts 11
    // dots (2.64 pt) into its cell and ends 1.5 pt short of the right edge.
    const double p = std::ceil(std::floor(digit * size + 0.5) * 0.25);
    return {1.0, std::max(p - 0.5, 0.0), 1.5, std::ceil((p + 0.5) * kMacDotsPerPoint - 1e-9) / kMacDotsPerPoint};
  }
  // A quarter of the digit at the printed size, and 8 dots more on the left: Calibri 11
  // starts 20 dots (2.4 pt) into its cell and ends 12 dots short of its right edge.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  const double digit_dots = std::round(digit * std::round(size * scale * kPrinterDotsPerPoint));
  const double quarter = std::ceil(digit_dots / 4);
  const double per_point = kPrinterDotsPerPoint * scale;
  return {1.0, quarter / per_point, 1.5, (quarter + 8) / per_point};
}

model::Insets default_cell_text_padding(const SheetDefaultFont* default_font, double scale) {
  return cell_text_padding(model::TextStyle{}, default_font, scale);
}

// Excel's PDFs put Calibri 11 text 3 pt (25 dots) above its row's foot whether the face is
// named or comes through the theme.
double font_padding_pt(const SheetDefaultFont* default_font) {
  if (!default_font) return 3.0;
  if (default_font->scheme != ThemeSlot::None) {
    if (const auto typeface = typeface_for_slot(*default_font, default_font->scheme)) {
      if (!is_calibri_or_aptos(*typeface)) return 4.0;
      return default_font->size < 11 ? 4.0 : 3.0;
    }
  }
  if (is_calibri_or_aptos(default_font->name)) return default_font->size < 11 ? 4.0 : 3.0;
  return 0.0;
}

}  // namespace kestrevane::parser::xlsx
