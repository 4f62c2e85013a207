/*
 * Turns a range of worksheet rows into table rows for the page model, giving each cell its text,
 * look, margins, borders and the width its text may run to. The entry point checks the range
 * against a cell limit, then builds it on this thread or in blocks of rows on several. Each block
 * keeps its own memos for glyph advances, format looks and borders, while the sheet and its
 * context are only read. Within a cell the order matters: style and colours come first, then runs,
 * number fitting, overflow, and margins last, since each step measures with what the earlier ones
 * settled. Once built, a row's source cells may be erased to free memory.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <unordered_map>

#include "base/numeric_cast.h"
#include "base/trim.h"
#include "base/usable_cpus.h"
#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/held_text.h"
#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/xlsx/xlsx_cell_text.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/xlsx_cell_format.h"
#include "kestrevane/parser/xlsx/xlsx_general_fit.h"
#include "kestrevane/model/number_format_sections.h"
#include "kestrevane/parser/xlsx/xlsx_rich_text.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"
#include "kestrevane/fonts/text_width.h"

namespace kestrevane::parser::xlsx {
namespace {

namespace grid = model::sheet_grid;

// Points added to a cell's left margin when a conditional format puts an icon in it.
constexpr double kIconRoom = 9.6;

// Bytes outside A to Z pass through untouched, so UTF-8 text stays valid and the result does not
// depend on the locale.
std::string rows_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

bool in_columns(const SheetTableRegion& region, std::uint32_t c) {
  return region.first_column <= c && c <= region.last_column;
}

// The first data row is outside the header, so a region whose first data row equals its first row
// has no header at all.
bool in_header(const SheetTableRegion& region, std::uint32_t c, std::uint32_t r) {
  return in_columns(region, c) && region.first_row <= r && r < region.first_data_row;
}

// The last row is included, so header, data and totals rows all count as inside.
bool in_region(const SheetTableRegion& region, std::uint32_t c, std::uint32_t r) {
  return in_columns(region, c) && region.first_row <= r && r <= region.last_row;
}

// True only for theme colour 1 with practically no tint. An explicit RGB value or an index below
// 64 rules it out, and so does a missing theme, which reads as 0. Table header colours may replace
// such a colour but not one chosen explicitly.
bool font_colour_is_automatic(const workbook::XlsxFont& font) {
  const workbook::SpreadsheetColor& color = font.color;
  if (color.indexed && *color.indexed < 64) return false;
  if (!color.rgb.empty()) return false;
  if (color.theme.value_or(0) != 1) return false;
  return std::fabs(color.tint.value_or(0.0)) < 2.220446049250313e-16;
}

// A decimal of digits only, one '+' allowed; none on anything else or past 64 bits.
std::optional<std::uint64_t> parse_color_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests v * 10 + d against the 64-bit maximum before computing it, as the unsigned product
    // would wrap silently.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Reads the inside of one bracket, without regard to case, as a named colour or as "colorN" with N
// from 1 to 56. Conditions, locales and other bracket contents give none, so the caller can go on
// to the next bracket.
std::optional<model::Rgb> bracket_color(std::string_view bracket, const SheetCellContext& context) {
  static constexpr std::pair<std::string_view, model::Rgb> kNamed[] = {
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
      {"green", {0, 255, 0}},     {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
      {"magenta", {255, 0, 255}}, {"cyan", {0, 255, 255}},
  };
  const std::string lower = rows_lower_ascii(bracket);
  for (const auto& [name, rgb] : kNamed) {
    if (lower == name) return rgb;
  }
  const std::string trimmed = rows_lower_ascii(qv::base::trim_white_space(bracket));
  if (!trimmed.starts_with("color")) return std::nullopt;
  const auto n = parse_color_index(qv::base::trim_white_space(std::string_view(trimmed).substr(5)));
  if (!n || *n < 1 || *n > 56) return std::nullopt;
  // The numbered colours start at palette entry 8: Color1 is entry 8, Color3 is entry 10 and
  // Color56 is entry 63.
  const std::size_t index = static_cast<std::size_t>(*n + 7);
  // A palette given by the context replaces the built-in one completely; an index past its end
  // gives no colour instead of falling back.
  if (context.indexed_palette) {
    if (index >= context.indexed_palette->size()) return std::nullopt;
    return (*context.indexed_palette)[index];
  }
  const auto entry = workbook::indexed_palette_entry(static_cast<std::uint32_t>(index));
  // Built-in entries are eight characters; the first two are dropped and the other six read as
  // RGB.
  if (!entry || entry->size() != 8) return std::nullopt;
  return parse_hex_rgb(entry->substr(2));
}

// The first colour bracket of the section.
std::optional<model::Rgb> number_format_color(std::string_view section, const SheetCellContext& context) {
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    // Quoted text is literal, so a bracket inside quotes is no colour. A quote that is never
    // closed ends the search.
    if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
    } else if (c == '*' || c == '\\' || c == '_') {
      // The character after '*', '\' or '_' belongs to that mark, so a '[' there must not open a
      // bracket.
      ++i;
    } else if (c == '[') {
      const std::size_t close = section.find(']', i + 1);
      // An unclosed bracket is still tried with all the text up to the section's end, and then the
      // search stops.
      const std::string_view bracket =
          section.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
      if (auto rgb = bracket_color(bracket, context)) return rgb;
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
    }
  }
  return std::nullopt;
}

// "[$-2000401]": digit substitution by the locale's native digits.
bool asks_for_arabic_indic_digits(std::string_view code) {
  // The marker counts only at the very start of the format code.
  if (!code.starts_with("[$-")) return false;
  code.remove_prefix(3);
  const std::size_t close = code.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view hex = code.substr(0, close);
  if (!hex.empty() && hex.front() == '+') hex.remove_prefix(1);
  if (hex.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : hex) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // A non-hex character refuses the code, and so does a value whose top four bits are in use,
    // since the next shift would drop them.
    if (d < 0 || v > (std::numeric_limits<std::uint64_t>::max() >> 4)) return false;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  // For 2000401 the value passes the 0x2000000 bound and its low byte is 01, so the answer is
  // true. Plain "[$-401]" has the same low byte but is far below the bound, so its digits stay as
  // they are.
  return v >= 0x2000000 && (v & 0xFF) == 0x01;
}

// Widths are stored from the first laid-out column on, so a sheet column is turned into an index
// first. With first column 3 and four widths, column 5 with span 4 starts at index 2, stops at
// min(6, 4) and sums two widths.
double sum_column_widths(const std::vector<double>& widths, std::uint64_t first_column, std::uint64_t column,
                         std::uint64_t span) {
  // Only the widths that exist are summed, however far a span claims to reach.
  if (column < first_column) return 0.0;
  const std::uint64_t start = column - first_column;
  const std::uint64_t stop = std::min<std::uint64_t>(start + span, widths.size());
  double sum = 0;
  for (std::uint64_t i = start; i < stop; ++i) sum += widths[i];
  return sum;
}

double sum_widths(const SheetCellContext& context, std::uint64_t column, std::uint64_t span) {
  return sum_column_widths(context.column_widths, context.first_column, column, span);
}

// Excel wraps text on the screen's pixels: what the printed column, in whole dots, has more
// or less than its pixels.
double wrap_room_gain(const SheetCellContext& context, std::uint64_t column, std::uint64_t span) {
  // Without one pixel width for each printed width the two cannot be compared, and no correction
  // is made.
  if (context.pixel_column_widths.size() != context.column_widths.size()) return 0.0;
  const double pixels = sum_column_widths(context.pixel_column_widths, context.first_column, column, span);
  const double gain = sum_widths(context, column, span) - pixels;
  return std::isfinite(gain) ? gain : 0.0;
}

// None means the column lies outside the laid-out range, which is different from a width of 0.
std::optional<double> column_width_at(const SheetCellContext& context, std::uint64_t column) {
  if (column < context.first_column) return std::nullopt;
  const std::uint64_t i = column - context.first_column;
  if (i >= context.column_widths.size()) return std::nullopt;
  return context.column_widths[i];
}

// A hidden column prints at no width: text runs on over it as if it were not there.
bool hidden_column(const SheetCellContext& context, std::uint64_t column) {
  // An empty optional does not equal 0.0, so a column outside the range is not taken for a hidden
  // one.
  return column_width_at(context, column) == 0.0;
}

// The font a text is measured in, once every unset style value has been filled from a default.
struct MeasureFace {
  std::string family;
  double size;
  bool bold;
};

// Family and size are settled separately: the style's own value first, then the sheet's default
// font, then Calibri at 11 pt. A size that is not finite is passed over like a missing one. Bold
// that is not set counts as regular.
MeasureFace measure_face(const model::TextStyle& style, const SheetDefaultFont* font) {
  MeasureFace face;
  face.family = style.font_family.value_or(font ? theme_font_typeface(*font) : std::string("Calibri"));
  face.size = style.size && std::isfinite(*style.size) ? *style.size
              : font && std::isfinite(font->size)     ? font->size
                                                      : 11.0;
  face.bold = style.bold == model::TriState::On;
  return face;
}

// Character advances of the faces a sheet's cells measure with, looked up once per
// character: one sheet asks for the same few families thousands of times.
class AdvanceMemo {
 public:
  // Gives one advance for each code point, in em, so the same entry serves every size. A single
  // character without a known advance makes the whole result none, and callers then estimate the
  // text instead of summing part of it.
  std::optional<std::vector<double>> advances(const std::string& family, bool bold, std::string_view text) {
    Face& face = face_of(family, bold);
    std::vector<double> out;
    out.reserve(text.size());
    // In pure ASCII a byte is a code point, so the text need not be decoded.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      for (const char c : text) {
        const std::optional<double> advance = face.advance(family, bold, static_cast<char32_t>(c));
        if (!advance) return std::nullopt;
        out.push_back(*advance);
      }
      return out;
    }
    for (const char32_t ch : qv::base::utf8_code_points(text)) {
      const std::optional<double> advance = face.advance(family, bold, ch);
      if (!advance) return std::nullopt;
      out.push_back(*advance);
    }
    return out;
  }

 private:
  struct Face {
    // ASCII, the bulk of a sheet's text, by index: 0 not looked up, 1 no glyph, 2 known.
    std::array<std::uint8_t, 128> ascii_state{};
    std::array<double, 128> ascii{};
    std::unordered_map<char32_t, std::optional<double>> by_char;

    std::optional<double> advance(const std::string& family, bool bold, char32_t ch) {
      if (ch < 128) {
        std::uint8_t& state = ascii_state[ch];
        if (state == 0) {
          const std::optional<double> measured = measure(family, bold, ch);
          // A failed lookup is remembered as well, so a missing glyph costs one lookup and not one
          // for each occurrence.
          state = measured ? 2 : 1;
          if (measured) ascii[ch] = *measured;
        }
        return state == 2 ? std::optional<double>(ascii[ch]) : std::nullopt;
      }
      // Other characters are kept in the hash map, where a stored empty value likewise marks a
      // failed lookup.
      auto found = by_char.find(ch);
      if (found == by_char.end()) found = by_char.emplace(ch, measure(family, bold, ch)).first;
      return found->second;
    }

    // Measures a string of this one character and accepts the answer only when it holds exactly
    // one advance, which keeps advances and code points in step.
    static std::optional<double> measure(const std::string& family, bool bold, char32_t ch) {
      std::string one;
      qv::base::append_utf8(one, ch);
      const auto measured = fonts::text_advances_for_family(family, bold, one);
      if (measured && measured->size() == 1) return measured->front();
      return std::nullopt;
    }
  };

  // A row asks for one face cell after cell: the last one found is looked at first.
  Face& face_of(const std::string& family, bool bold) {
    // The cheap bold flag is compared before the family string.
    if (last_ && last_->first.second == bold && last_->first.first == family) return last_->second;
    auto [at, added] = faces_.try_emplace({family, bold});
    // std::map leaves its nodes where they are when others are added, so this pointer and the
    // returned reference stay valid as faces_ grows.
    last_ = &*at;
    return at->second;
  }

  std::map<std::pair<std::string, bool>, Face> faces_;
  std::pair<const std::pair<std::string, bool>, Face>* last_ = nullptr;
};

// The engine's faces may set a line a little wider than its estimate: a text that nearly
// fills its column is kept on one line the way overflowing text is.
constexpr double kOneLineMargin = 1.1;

// The application draws each glyph on whole pixels of the screen, 96 to the inch.
double whole_pixels(double points) { return std::floor(points * (96.0 / 72.0) + 0.5) * (72.0 / 96.0); }

// Excel prints each glyph's advance in whole dots of 600 to the inch.
constexpr double kDot = 72.0 / 600.0;
// The most right margin, in points, that wrapped left-aligned text keeps.
constexpr double kWrapRightMargin = 0.5;

// The printer sets the font in whole dots too: 16 pt prints at 133 dots, 15.96 pt.
double printed_size(double size) { return std::round(size / kDot) * kDot; }

// One glyph's advance as Excel prints it, `em` of the face at `size` pt.
double printed_advance(double em, double size) { return std::floor(em * printed_size(size) / kDot + 0.5) * kDot; }

double sum_advances(const std::vector<double>& advances, double size) {
  double sum = 0;
  for (const double a : advances) sum += whole_pixels(a * size);
  return sum;
}

// A tab moves the pen to the next multiple of the default interval, as the sheet writer
// draws it. Counted as a glyph, a cell of tabs would seem to fit its column, and the
// engine would then break its one line at the tabs.
double after_tab(double pen) { return pen + model::tab_interval_advance(pen); }

// The pen after `text` from `pen`, its character k `width(k)` pt wide.
template <class Width>
double pen_after(double pen, std::string_view text, Width width) {
  // k counts tabs too, because the widths behind it hold one entry for each code point; the tab's
  // own entry is simply not used. The caller passes the real pen position, since a tab's advance
  // depends on where it starts.
  std::size_t k = 0;
  for (const char32_t ch : qv::base::utf8_code_points(text)) {
    pen = ch == U'\t' ? after_tab(pen) : pen + width(k);
    ++k;
  }
  return pen;
}

// The pen after estimated text, tabs apart.
double pen_after_estimate(double pen, std::string_view text, std::optional<std::string_view> family, double size) {
  // Each piece between tabs is estimated as a whole, then the pen jumps to the tab stop. The last
  // piece, or a text without tabs, returns straight after its estimate.
  for (std::size_t start = 0;;) {
    const std::size_t tab = text.find('\t', start);
    pen += fonts::estimate_text_width(text.substr(start, tab == std::string_view::npos ? tab : tab - start), family,
                                      size);
    if (tab == std::string_view::npos) return pen;
    pen = after_tab(pen);
    start = tab + 1;
  }
}

// The borders left once a conditional format clears the `sides` (kClears… bits); none
// when no side is left.
std::optional<model::CellBorders> without_sides(model::CellBorders borders, std::uint8_t sides) {
  if (sides & kClearsLeft) borders.left.reset();
  if (sides & kClearsRight) borders.right.reset();
  if (sides & kClearsTop) borders.top.reset();
  if (sides & kClearsBottom) borders.bottom.reset();
  // An empty result spares the cell a border record with nothing in it.
  if (!borders.left && !borders.right && !borders.top && !borders.bottom) return std::nullopt;
  return borders;
}

// The characters accepted here are those measure_with has fixed widths for. One added here alone
// would be measured there as a bracket or comma.
bool is_trebuchet_numeric(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '#' || c == '(' || c == ')' || c == ',')) return false;
  }
  return true;
}

bool any_line_feed(const std::vector<model::Run>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const model::Run& r) { return r.text.find('\n') != std::string::npos; });
}

// What a number format's section adds around the number. The leading and trailing characters end
// up in the paragraph's lead and aux text; `runs` is set only when the one run must be split in
// two.
struct ReserveSplit {
  std::optional<std::string> leading;
  std::optional<std::string> trailing;
  std::optional<std::pair<std::string, std::string>> runs;  // prefix, number
};

// Reserved room for "_x" characters, and an accounting currency sign kept apart from the
// number by a "* " fill.
ReserveSplit split_reserves(std::string_view section, std::string_view display, std::size_t run_count) {
  // For the section `_($* #,##0.00_)` and the display "$ 1,234.00", the walk collects leading "(",
  // prefix "$", a space fill and trailing ")". The result is the two runs "$" and "1,234.00" with
  // their reserves. A section that does not follow this pattern gets plain(), where all reserved
  // characters stand behind the number.
  ReserveSplit out;
  const std::string reserve = number_format_reserve_chars(section);
  // The fallback: no split, and every reserved character trailing, if there is one.
  auto plain = [&] {
    ReserveSplit none;
    if (!reserve.empty()) none.trailing = reserve;
    return none;
  };
  std::string prefix, leading, trailing;
  std::optional<char> fill;
  bool quoted = false, digit = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quoted) {
      if (c == '"') quoted = false;
      else if (!fill) prefix += c;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '#' || c == '0' || c == '?') {
      digit = true;
      // A digit before any fill means there is no sign to set apart, so the walk can stop.
      if (!fill) break;
    } else if (c == '*') {
      const bool space_next = i + 1 < section.size() && section[i + 1] == ' ';
      // Only one fill with a space is split, and it must follow some visible prefix and come
      // before the digits.
      if (!space_next || fill || digit || qv::base::trim_white_space(prefix).empty()) return plain();
      fill = ' ';
      ++i;
    } else if (c == '[') {
      const std::size_t close = section.find(']', i + 1);
      if (close == std::string_view::npos) break;
      // Bracket contents such as a colour or locale add nothing to the prefix.
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= section.size()) return plain();
      if (!fill) prefix += section[i + 1];
      ++i;
    } else if (c == '_') {
      if (i + 1 >= section.size()) return plain();
      (fill ? trailing : leading) += section[i + 1];
      ++i;
    } else if (!fill) {
      prefix += c;
    }
  }
  // The split holds only if the display really begins with the collected prefix; otherwise the
  // format and the shown text do not line up.
  if (digit && !quoted && fill && run_count == 1 && display.starts_with(prefix)) {
    const std::string_view rest = display.substr(prefix.size());
    // One fill character must follow the prefix, with at least one character after it. Just that
    // one is dropped, and the rest becomes the number run.
    if (!rest.empty() && rest.front() == *fill && rest.size() > 1) {
      out.runs = std::pair{prefix, std::string(rest.substr(1))};
      out.leading = leading;
      if (!trailing.empty()) out.trailing = trailing;
      return out;
    }
  }
  return plain();
}

// The stored cells along one edge of a merged range.
std::vector<workbook::CellKey> stored_row_edge(const workbook::XlsxCellMap& cells, std::uint32_t row, std::uint32_t c0,
                                               std::uint32_t c1) {
  // Depends on the cells being ordered by row and then column: one row's cells lie together, so
  // only stored cells between c0 and c1 are visited.
  std::vector<workbook::CellKey> keys;
  for (auto it = cells.lower_bound({row, c0}); it != cells.end() && it->first.row == row && it->first.column <= c1; ++it) {
    keys.push_back(it->first);
  }
  return keys;
}

// Cells of one column are scattered through the row-ordered map, so each stored row takes its own
// lookup. Rows without cells are jumped over, which keeps a merge over a huge empty range cheap.
std::vector<workbook::CellKey> stored_column_edge(const workbook::XlsxCellMap& cells, std::uint32_t column,
                                                  std::uint32_t r0, std::uint32_t r1) {
  std::vector<workbook::CellKey> keys;
  // Held in 64 bits so that stepping past an r1 of the largest 32-bit value ends the loop instead
  // of wrapping to 0.
  std::uint64_t row = r0;
  while (row <= r1) {
    const auto it = cells.lower_bound({static_cast<std::uint32_t>(row), column});
    if (it == cells.end() || it->first.row > r1) break;
    // The lookup landed in the row asked for, so that row is done whether or not it holds this
    // very column.
    if (it->first.row == row) {
      if (it->first.column == column) keys.push_back(it->first);
      ++row;
    } else {
      // Nothing at or after the column in this row: go on at the row of the next stored cell. From
      // row 5 with the next cell in row 900, rows 6 to 899 cost nothing.
      row = it->first.row;
    }
  }
  return keys;
}

model::LineStyle table_line(double width, model::Rgb color) {
  model::LineStyle line;
  line.width = width;
  line.color = color;
  return line;
}

struct RowState {
  // Set by a cell whose text is turned or wraps onto more lines. The row then gets no exact
  // height, unless the sheet stores one or marks it custom.
  bool needs_auto_height = false;
};

}  // namespace

// Both records must be filled together: `merges` gives the top-left cell its spans, while
// `merged_areas` tells which cells are covered. A second merge at the same corner replaces the
// first one's spans, but both areas are kept.
void SheetCellContext::add_merge(const MergedArea& area) {
  // Spans count both ends, so columns 2 to 4 give 3. The sum is done in 64 bits and saturated, as
  // a full 32-bit range would wrap to 0.
  merges[{area.first_column, area.first_row}] = {
      qv::base::saturating_cast<std::uint32_t>(std::uint64_t{area.last_column} - area.first_column + 1),
      qv::base::saturating_cast<std::uint32_t>(std::uint64_t{area.last_row} - area.first_row + 1)};
  merged_areas.push_back(area);
}

bool sheet_selected_by_options(std::string_view name, std::optional<workbook::SheetState> state,
                               const ConvertOptions& options) {
  // A list of names decides alone: a hidden sheet that is named is taken, and an empty list
  // selects nothing. Names must match exactly.
  if (options.sheet_names) {
    return std::find(options.sheet_names->begin(), options.sheet_names->end(), name) != options.sheet_names->end();
  }
  // Without a list only visible sheets are taken, and a sheet with no recorded state counts as
  // visible.
  return state.value_or(workbook::SheetState::Visible) == workbook::SheetState::Visible;
}

// Collects the character after each '_' in order, so `#,##0_)` gives ")". Quoted text, brackets
// and characters after '*' or '\' are skipped, because an underscore there reserves nothing.
std::string number_format_reserve_chars(std::string_view section) {
  std::string out;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '*' || c == '\\') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = section.find(']', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '_' && i + 1 < section.size()) {
      // The reserved character is consumed here, so in "__" the second underscore is not read as a
      // new mark.
      out += section[++i];
    }
  }
  return out;
}

namespace {

// Width in points as the screen shows it, each glyph rounded to whole pixels. If one character has
// no known advance, the whole text is estimated.
double measure_with(AdvanceMemo& memo, std::string_view text, const model::TextStyle& style,
                    const SheetDefaultFont* default_font) {
  if (text.empty()) return 0.0;
  const MeasureFace face = measure_face(style, default_font);
  // Text made only of figures in this family uses fixed em widths, with bold making a difference
  // for digits and '#' alone, and never reaches the memo.
  if (rows_lower_ascii(face.family) == "trebuchet ms" && is_trebuchet_numeric(text)) {
    double sum = 0;
    for (const char c : text) {
      const double em = (c >= '0' && c <= '9') || c == '#' ? (face.bold ? 0.5859375 : 0.5244140625)
                        : c == ' '                         ? 0.30126953125
                                                           : 0.3671875;
      sum += whole_pixels(em * face.size);
    }
    return sum;
  }
  const auto advances = memo.advances(face.family, face.bold, text);
  if (!advances) return fonts::estimate_text_width(text, face.family, face.size);
  return sum_advances(*advances, face.size);
}

// The text's width as Excel prints it: each glyph's advance in whole dots.
double printed_width(AdvanceMemo& memo, std::string_view text, const model::TextStyle& style,
                     const SheetDefaultFont* default_font) {
  if (text.empty()) return 0.0;
  const MeasureFace face = measure_face(style, default_font);
  const auto advances = memo.advances(face.family, face.bold, text);
  if (!advances) return fonts::estimate_text_width(text, face.family, face.size);
  double sum = 0;
  // At 11 pt the size becomes 92 dots, 11.04 pt. A glyph of 0.507 em is then 46.64 dots wide,
  // rounds to 47 and counts as 5.64 pt.
  for (const double a : *advances) sum += printed_advance(a, face.size);
  return sum;
}

// The runs' width, each run at its own family and size (11 pt Calibri by default), with
// the advances looked up through the memo.
double estimate_runs_with(AdvanceMemo& memo, const std::vector<model::Run>& runs) {
  double width = 0;
  for (const model::Run& run : runs) {
    const double size = run.style.size.value_or(11.0);
    const std::string family = run.style.font_family.value_or("Calibri");
    // The regular face is measured whatever the run's weight, and no glyph is rounded, unlike in
    // the pixel and dot measures above.
    if (const auto advances = memo.advances(family, false, run.text)) {
      // Summed in em as ever where no tab stands, so that other cells measure the same.
      if (run.text.find('\t') == std::string::npos) {
        double em = 0;
        for (const double a : *advances) em += a;
        width += em * size;
      } else {
        // Starts from the width so far, because a tab's advance depends on the runs before it.
        width = pen_after(width, run.text, [&](std::size_t k) { return (*advances)[k] * size; });
      }
    } else {
      const std::optional<std::string_view> named =
          run.style.font_family ? std::optional<std::string_view>(*run.style.font_family) : std::nullopt;
      width = pen_after_estimate(width, run.text, named, size);
    }
  }
  return width;
}

}  // namespace

double measure_cell_text(std::string_view text, const model::TextStyle& style, const SheetDefaultFont* default_font) {
  // The memo lives for this call only; row building keeps one for a whole range of rows instead.
  AdvanceMemo memo;
  return measure_with(memo, text, style, default_font);
}

namespace {

// Threads a sheet's rows are built on at most, and the most cells built on several: the
// rows of a larger sheet are built on one.
constexpr std::uint64_t kMaxRowBuildThreads = 8;
constexpr std::uint64_t kMaxCellsBuiltSideBySide = 1'000'000;
// Several blocks for each thread, so that one costly block does not leave the other threads idle
// at the end.
constexpr std::uint64_t kRowBlocksPerThread = 4;

// Hands each cell the borders of an earlier cell that looks the same, so that a sheet's
// millions of cells hold a handful of border records between them.
class SharedBorders {
 public:
  // Borders must be final when they come here. A cell without borders is left as it is.
  void share(model::SharedOptional<model::CellBorders>& borders) {
    if (!borders) return;
    for (std::size_t i = 0; i < seen_.size(); ++i) {
      if (!(seen_[i] == borders)) continue;
      borders = seen_[i];
      // Most recent first: a sheet's columns repeat a few looks row after row.
      const auto at = seen_.begin() + static_cast<std::ptrdiff_t>(i);
      // Brings the match to the front and moves those before it back by one, so the last entry is
      // the one unused for longest.
      std::rotate(seen_.begin(), at, at + 1);
      return;
    }
    // Dropping a look costs only some sharing: if it comes back, it is kept again as new.
    if (seen_.size() == kKept) seen_.pop_back();
    seen_.insert(seen_.begin(), borders);
  }

 private:
  static constexpr std::size_t kKept = 16;
  std::vector<model::SharedOptional<model::CellBorders>> seen_;
};

// What a cell takes from its format alone, worked out once a format: a sheet's columns
// repeat a few formats row after row.
struct FormatLooks {
  const workbook::XlsxCellStyle* format = nullptr;
  model::TextStyle text;
  std::optional<model::Rgb> fill;
  std::optional<model::CellBorders> borders;
};

class FormatLooksMemo {
 public:
  FormatLooksMemo(const SheetDefaultFont* default_font, const workbook::WorkbookColorScheme* theme)
      : default_font_(default_font), theme_(theme) {}

  // Entries are found by the format's address, not its content, so two equal formats stored apart
  // are worked out twice. The returned reference holds only until the next call, which may drop or
  // move entries; a cell asks once and copies what it changes.
  const FormatLooks& of(const workbook::XlsxCellStyle& format) {
    for (const FormatLooks& looks : kept_) {
      if (looks.format == &format) return looks;
    }
    // The entry added first goes first; a hit does not move an entry forward.
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.push_back(FormatLooks{&format, build_cell_text_style(format.font, default_font_, theme_),
                                resolve_xlsx_fill_color(format.fill, theme_),
                                convert_xlsx_cell_borders(format.border, theme_)});
    return kept_.back();
  }

 private:
  static constexpr std::size_t kKept = 16;
  const SheetDefaultFont* default_font_;
  const workbook::WorkbookColorScheme* theme_;
  std::vector<FormatLooks> kept_;
};

// Erases both end rows too. The cells are ordered by row, so they form one stretch of the map. A
// last row of UINT32_MAX erases to the end, as last_row + 1 would wrap to 0.
void let_rows_go(workbook::XlsxCellMap& cells, std::uint32_t first_row, std::uint32_t last_row) {
  cells.erase(cells.lower_bound({first_row, 0}),
              last_row == UINT32_MAX ? cells.end() : cells.lower_bound({last_row + 1, 0}));
}

// Builds the rows in ascending order, one TableRow for each sheet row even when nothing is stored
// there. `spent`, when given, is emptied row by row, so it must not be passed while another thread
// reads the same cells.
std::vector<model::TableRow> build_row_range(const workbook::Worksheet& sheet, const SheetCellContext& context,
                                             std::uint32_t first_row, std::uint32_t last_row,
                                             workbook::XlsxCellMap* spent) {
  std::vector<model::TableRow> rows;
  const std::uint64_t row_count = std::uint64_t{last_row} - first_row + 1;
  const workbook::WorkbookNumberFormatter general;
  const workbook::XlsxNumberFormatter& formatter = context.number_formatter ? *context.number_formatter : general;
  const SheetDefaultFont* df = context.default_font ? &*context.default_font : nullptr;
  const workbook::WorkbookColorScheme* theme = context.theme_colors;
  const model::Insets default_margins = default_cell_text_padding(df, context.padding_scale);
  // Tells which columns of the current row a merge covers. It must be moved to each row before the
  // row's cells are asked about.
  MergedRowCursor active(context.merged_areas);
  // The height estimate asks about every merge of the sheet, not only the clipped ones.
  const std::vector<MergedArea> sheet_merges = merged_areas_of(sheet);
  MergedRowCursor sheet_merged_rows(sheet_merges);
  AdvanceMemo memo;
  SharedBorders borders;
  FormatLooksMemo formats(df, theme);
  model::HeldLooks looks;
  rows.reserve(row_count);

  auto display_of = [&](const workbook::XlsxCell* cell) { return cell ? format_cell_display_text(*cell,
                                                                                                 formatter) : std::string(); };

  // The counter has 64 bits so that a last row of UINT32_MAX still ends the loop.
  for (std::uint64_t r64 = first_row; r64 <= last_row; ++r64) {
    const std::uint32_t r = static_cast<std::uint32_t>(r64);
    active.move_to(r);
    sheet_merged_rows.move_to(r);
    model::TableRow row;
    row.cells.reserve(context.column_count);
    const auto row_record = sheet.rows.find(r);
    const workbook::XlsxRow* record = row_record != sheet.rows.end() ? &row_record->second : nullptr;
    // Used for cells without a fill of their own, including columns where the sheet stores no
    // cell.
    const std::optional<model::Rgb> row_fill = record ? resolve_xlsx_fill_color(record->style->fill, theme) : std::nullopt;
    RowState state;
    auto cell_at = [&](std::uint64_t c) -> const workbook::XlsxCell* {
      // Checked before the cast, which would otherwise turn a column past 32 bits into some other
      // valid one.
      if (c > std::numeric_limits<std::uint32_t>::max()) return nullptr;
      const auto it = sheet.cells.find({r, static_cast<std::uint32_t>(c)});
      return it != sheet.cells.end() ? &it->second : nullptr;
    };

    // Right-aligned text runs to the left over empty cells, up to a merge or a shown text.
    auto room_to_the_left = [&](std::uint32_t c) {
      double w = 0;
      // n is lowered inside the loop, after the test, so it reaches the first column and never
      // wraps below 0.
      for (std::uint32_t n = c; n > context.first_column;) {
        --n;
        if (active.covered(n) || context.merges.contains({n, r})) break;
        if (hidden_column(context, n)) continue;
        const workbook::XlsxCell* neighbour = cell_at(n);
        // A stored cell that shows no text counts as empty and gives its room.
        if (neighbour && neighbour->kind != workbook::XlsxValueKind::Empty && !display_of(neighbour).empty()) break;
        w += column_width_at(context, n).value_or(0.0);
      }
      return w;
    };
    // The empty columns from `from` on to the right, as far as `needed`.
    auto room_to_the_right = [&](std::uint64_t from, double needed) {
      double w = 0;
      // Stops once enough room is found, which may overshoot `needed` by part of a column; the
      // caller takes the smaller of the two.
      for (std::uint64_t next = from; next <= context.last_column && w < needed; ++next) {
        const std::uint32_t n = static_cast<std::uint32_t>(next);
        if (active.covered(n) || context.merges.contains({n, r})) break;
        if (hidden_column(context, n)) continue;
        const workbook::XlsxCell* neighbour = cell_at(n);
        if (neighbour && neighbour->kind != workbook::XlsxValueKind::Empty && !display_of(neighbour).empty()) break;
        w += column_width_at(context, n).value_or(0.0);
      }
      return w;
    };

    for (std::uint64_t c64 = context.first_column; c64 <= context.last_column; ++c64) {
      const std::uint32_t c = static_cast<std::uint32_t>(c64);
      // A cell under a merge gets no TableCell. The merge's first cell stands for it through its
      // spans, so a row may hold fewer cells than the sheet has columns.
      if (active.covered(c)) continue;
      const CellCoordinate at{c, r};
      const workbook::XlsxCell* cell = cell_at(c);
      const workbook::XlsxCellStyle* style = cell ? &*cell->style : nullptr;
      // None for a cell without a numeric value; the number colours, "#" filling, General fitting
      // and reserved room below all hang on it.
      const std::optional<double> number = cell ? cell_number(*cell) : std::nullopt;
      const std::string code = style ? style->number_format : std::string();
      model::TableCell out;

      // Indent, display text, native digits.
      const auto indent_entry = context.indents.find(at);
      const double indent = indent_entry != context.indents.end() ? indent_entry->second * context.indent_unit : 0.0;
      std::string display = display_of(cell);
      // Swapped before anything is measured, so widths are those of the digits shown.
      if (asks_for_arabic_indic_digits(code)) display = to_arabic_indic_digits(display);

      // Text style and its colours.
      const FormatLooks* looks_of_format = style ? &formats.of(*style) : nullptr;
      model::TextStyle text_style = looks_of_format ? looks_of_format->text : model::TextStyle{};
      // The first region with lines whose header holds the cell decides. Its header turns bold
      // only where the format leaves bold open; bold switched off explicitly stays off.
      for (const SheetTableRegion& region : context.table_regions) {
        if (!region.lines || !in_header(region, c, r)) continue;
        if (text_style.bold == model::TriState::NotSet) text_style.bold = model::TriState::On;
        break;
      }
      // A table's header colour fills in for a missing or automatic font colour, while a colour
      // chosen for the cell stays.
      for (const SheetTableRegion& region : context.table_regions) {
        if (!region.header_colors || !in_header(region, c, r)) continue;
        if (!text_style.color) {
          text_style.color = region.header_colors->second;
        } else if (style && style->font && font_colour_is_automatic(*style->font)) {
          text_style.color = region.header_colors->second;
        }
        break;
      }
      // A colour in the number format's section wins over font and table colours. A conditional
      // format applied further down can still replace it.
      if (number && !code.empty()) {
        if (const auto section = model::select_number_format_section(code, *number)) {
          if (auto rgb = number_format_color(*section, context)) text_style.color = rgb;
        }
      }

      // Margins, alignment, row, fill, borders.
      model::Insets margins = cell_text_padding(text_style, df, context.padding_scale);
      // In these codes 0 is left, 1 centre and 2 right. An unset code is treated as left unless
      // General alignment below turns it to the right.
      std::uint8_t horizontal = model::kCodeNotSet, vertical = model::kCodeNotSet;
      if (style) std::tie(horizontal, vertical) = cell_alignment_codes(style->alignment);
      out.cell_flags[grid::kThickBottom] = record && record->thick_bottom ? 1 : 0;
      out.fill = looks_of_format ? looks_of_format->fill : std::nullopt;
      // A fill comes from the cell's format, then the row, then a conditional format replaces it,
      // and a table's fill is taken only if there is still none.
      if (!out.fill) out.fill = row_fill;

      std::uint32_t col_span = 1, row_span = 1;
      if (const auto merge = context.merges.find(at); merge != context.merges.end()) {
        col_span = merge->second.first;
        row_span = merge->second.second;
        // The merge's last column and, below, last row, both included: column 2 with span 3 ends
        // at 4. A span of 0 is taken as 1 so the subtraction cannot wrap.
        const std::uint32_t c2 = qv::base::saturating_cast<std::uint32_t>(std::uint64_t{c} + std::max<std::uint32_t>(col_span, 1) - 1);
        const std::uint32_t r2 = qv::base::saturating_cast<std::uint32_t>(std::uint64_t{r} + std::max<std::uint32_t>(row_span, 1) - 1);
        model::CellBorders edges;
        // Each side is looked up among the stored cells along that edge of the merge, not just in
        // its first cell. This reads rows below the current one, which is why rows are let go only
        // from the top down.
        edges.top = find_adjacent_cell_border(stored_row_edge(sheet.cells, r, c, c2), sheet.cells, theme,
                                              [](const model::CellBorders& b) -> const auto& { return b.top; });
        edges.bottom = find_adjacent_cell_border(stored_row_edge(sheet.cells, r2, c, c2), sheet.cells, theme,
                                                 [](const model::CellBorders& b) -> const auto& { return b.bottom; });
        edges.left = find_adjacent_cell_border(stored_column_edge(sheet.cells, c, r, r2), sheet.cells, theme,
                                               [](const model::CellBorders& b) -> const auto& { return b.left; });
        edges.right = find_adjacent_cell_border(stored_column_edge(sheet.cells, c2, r, r2), sheet.cells, theme,
                                                [](const model::CellBorders& b) -> const auto& { return b.right; });
        if (edges.top || edges.bottom || edges.left || edges.right) out.borders = edges;
      } else if (style) {
        out.borders = looks_of_format->borders;
      }
      // Table lines fill only the sides the cell's own borders leave open. The first region with a
      // line for this cell ends the search.
      for (const SheetTableRegion& region : context.table_regions) {
        if (!region.lines || !in_region(region, c, r)) continue;
        const TableLines& lines = *region.lines;
        const std::optional<double> top = r == region.first_row ? lines.top_line : std::nullopt;
        // The header's last row takes the header line even if the table ends there; then come the
        // table's last row and the data rows. Header rows above the last one get no bottom line.
        const std::optional<double> bottom = std::uint64_t{r} + 1 == region.first_data_row ? lines.header_line
                                             : r == region.last_row                         ? lines.bottom_line
                                             : r >= region.first_data_row                   ? lines.row_line
                                                                                            : std::nullopt;
        // Inside the table a column line is drawn at each cell's left, so a right line is needed
        // only in the last column.
        const std::optional<double> left = c == region.first_column ? lines.left_line : lines.column_line;
        const std::optional<double> right = c == region.last_column ? lines.right_line : std::nullopt;
        if (!top && !bottom && !left && !right) continue;
        model::CellBorders b = out.borders.value_or(model::CellBorders{});
        auto take = [&](std::optional<model::LineStyle>& side, const std::optional<double>& width) {
          if (!side && width) side = table_line(*width, lines.line_color);
        };
        take(b.top, top);
        take(b.bottom, bottom);
        take(b.left, left);
        take(b.right, right);
        if (b.top || b.bottom || b.left || b.right) out.borders = b;
        break;
      }

      // Conditional results and the sparkline.
      if (const auto found = context.conditional_formats.find(at); found != context.conditional_formats.end()) {
        // Applied after format, table and number colours, so its results win over them. Clearing
        // borders therefore removes table lines as well.
        const ConditionalCellFormat& cf = found->second;
        if (cf.fill) out.fill = cf.fill;
        if (cf.font_color) text_style.color = cf.font_color;
        if (cf.bold) text_style.bold = *cf.bold ? model::TriState::On : model::TriState::Off;
        if (cf.clears_borders != 0 && out.borders) out.borders = without_sides(*out.borders, cf.clears_borders);
        out.data_bar = cf.data_bar;
        out.icon = cf.icon_glyph;
        out.icon_color = cf.icon_color;
        if (cf.icon_gradient) out.icon_paint = model::IconPaint{(*cf.icon_gradient)[0], (*cf.icon_gradient)[1], (*cf.icon_gradient)[2]};
      }
      if (const auto found = context.sparklines.find(at); found != context.sparklines.end()) out.sparkline = found->second;

      // Runs.
      std::vector<model::Run> runs;
      if (cell && cell->rich_text) {
        // The cell's finished style is the base for its rich text runs, so table and conditional
        // colours must be settled before this point.
        XlsxRichTextRuns rich(*cell->rich_text, text_style, df, theme);
        while (auto run = rich.next_xlsx_rich_text_run()) runs.push_back(std::move(*run));
      } else if (!display.empty()) {
        runs.push_back(model::Run{.text = display, .style = text_style});
      }

      // General alignment follows the text's direction; numbers stand right.
      if (!cell || horizontal == model::kCodeNotSet) {
        std::optional<std::uint8_t> direction;
        // Characters of class 2 decide nothing and are passed over; the first other one settles
        // the direction for all runs. Class 1 puts the text right.
        for (const model::Run& run : runs) {
          for (const char32_t ch : qv::base::utf8_code_points(run.text)) {
            const std::uint8_t d = char_direction_class(ch);
            if (d != 2) {
              direction = d;
              break;
            }
          }
          if (direction) break;
        }
        if (direction == 1) horizontal = 2;
        else horizontal = cell && cell->kind == workbook::XlsxValueKind::Number ? 2 : model::kCodeNotSet;
      }

      out.colspan = std::max<std::uint32_t>(col_span, 1);
      out.rowspan = std::max<std::uint32_t>(row_span, 1);
      const double spanned = sum_widths(context, c, out.colspan);
      // A fit scale that is zero, negative or not finite counts as no scaling.
      const double fit = std::isfinite(context.fit_scale) && context.fit_scale > 0 ? context.fit_scale : 1.0;

      // Numbers that do not fit show "#".
      bool hashed = false;
      // Text format "@" shows the number as text, and General has its own fitting below.
      if (number && !code.empty() && !display.empty() && code != "@" && rows_lower_ascii(code) != "general") {
        if (const auto section = model::select_number_format_section(code, *number)) {
          // The text as it prints against the room it prints in: the screen's measure of
          // glyphs against printed padding hashes numbers Excel prints whole.
          const double w = printed_width(memo, display + number_format_reserve_chars(*section), text_style, df);
          const double room = std::max(0.0, spanned - margins.left - margins.right - indent);
          const double available = std::max(0.0, spanned * fit - margins.left - margins.right - indent);
          // Whether the number fits is tested on the unscaled width, while the count of signs uses
          // the width after fit scaling.
          if (w > room) {
            // The lower bound keeps the division below from dividing by zero.
            const double hash = std::max(measure_with(memo, "#", text_style, df), 0.01);
            // At least one sign is shown. With 30 pt available and a "#" of 5.25 pt, 30 / 5.25 is
            // 5.7 and gives 5.
            const std::uint64_t n = std::max<std::uint64_t>(1, qv::base::saturating_cast<std::uint64_t>(std::floor(available / hash)));
            // The cap keeps a very wide column from making a huge string: a display of 8 bytes
            // gives 96 signs at most.
            if (!runs.empty()) runs.front().text.assign(static_cast<std::size_t>(std::min<std::uint64_t>(n, display.size() * 4 + 64)), '#');
            hashed = true;
          }
        }
      }

      // General numbers give up decimals, then digits, to fit their column.
      if (number && !hashed && runs.size() == 1 && !(cell && cell->rich_text) && (code.empty() || rows_lower_ascii(code) == "general")) {
        const double available = std::max(0.0, spanned * fit - margins.left - margins.right - indent);
        std::string fitted = fit_general_number(
            *number, runs.front().text, available,
            [&](std::string_view text) { return measure_with(memo, text, text_style, df); },
            formatter.decimal_separator());
        // A fitted text that starts with '#' means not even the digits had room, and the reserve
        // step below is then skipped.
        hashed = !fitted.empty() && fitted.front() == '#';
        runs.front().text = std::move(fitted);
      }

      // Reserved room and the accounting fill.
      std::optional<std::string> leading, trailing;
      // Reserved room matters only for numbers standing right. Filled with "#", the text no longer
      // has the parts the format describes.
      if (number && !code.empty() && horizontal == 2 && !hashed) {
        if (const auto section = model::select_number_format_section(code, *number)) {
          ReserveSplit split = split_reserves(*section, display, runs.size());
          if (split.runs) {
            // The sign's run copies the number's style and goes in front of it, so both look
            // alike.
            model::Run prefix_run = runs.front();
            prefix_run.text = split.runs->first;
            runs.front().text = split.runs->second;
            runs.insert(runs.begin(), std::move(prefix_run));
          }
          leading = std::move(split.leading);
          trailing = std::move(split.trailing);
        }
      }

      // Turned text stays in its cell; a row without a stored height grows to hold it.
      // Stacked letters stand one under the other.
      const std::uint32_t turn = style && style->alignment ? style->alignment->text_rotation : 0;
      // 1 to 180 are angles and 255 means stacked letters; another value leaves the text level.
      const bool turned = !runs.empty() && ((turn >= 1 && turn <= 180) || turn == 255);
      if (turned) {
        if (turn == 255) {
          for (model::Run& run : runs) {
            std::string stacked;
            for (const char32_t ch : qv::base::utf8_code_points(run.text)) {
              // Puts a line feed between letters without doubling one already there: "AB" becomes
              // A, line feed, B.
              if (!stacked.empty() && stacked.back() != '\n' && ch != U'\n') stacked += '\n';
              qv::base::append_utf8(stacked, ch);
            }
            run.text = std::move(stacked);
          }
        } else {
          // Angles up to 90 are kept, and larger ones become negative: 135 gives 90 - 135 = -45,
          // and 180 gives -90.
          out.text_rotation = static_cast<std::int16_t>(turn <= 90 ? turn : 90 - static_cast<int>(turn));
        }
        state.needs_auto_height = true;
      }

      // Wrapped text, or text that runs on to the right.
      const bool wraps = (style && style->alignment && style->alignment->wrap_text) || (turned && turn == 255);
      if (turned) {
        // Neither wraps nor runs on.
      } else if (!runs.empty() && wraps) {
        // Wrapping alone does not free the row's height; the text must really need a second line,
        // through a line feed or by being too wide.
        if (any_line_feed(runs) || estimate_runs_with(memo, runs) > spanned * fit - margins.right - margins.left - indent) {
          state.needs_auto_height = true;
        }
      } else if (!runs.empty() && !any_line_feed(runs)) {
        // Stays unset when the text fits its single column; then neither extent nor spill width is
        // written.
        std::optional<double> overflow;
        const std::optional<double> own = out.colspan > 1 ? std::optional<double>(spanned) : column_width_at(context, c);
        const double room = own ? *own * fit - (margins.right + margins.left + indent) : 0.0;
        // Written as a negated >= so that a NaN width counts as not fitting.
        if (horizontal == 1 && own && !(room >= estimate_runs_with(memo, runs) * kOneLineMargin)) {
          // Centred text runs out evenly over the empty columns on both sides, as far as
          // the nearer stop allows, a merge's as well as a single cell's.
          const double printed_room = *own - (margins.right + margins.left + indent);
          // Half of what sticks out, plus 2 pt. With a column of 50, margins of 4 and text of 90,
          // half is (90 - 46) / 2 + 2 = 24. If the sides offer 30 and 10, the smaller 10 is used
          // on both, and overflow is 50 + 20 = 70.
          const double half = std::max((estimate_runs_with(memo, runs) - printed_room) / 2, 0.0) + 2.0;
          const double side = std::min(room_to_the_left(c), room_to_the_right(std::uint64_t{c} + out.colspan, half));
          overflow = *own + 2 * std::min(side, half);
        } else if (out.colspan > 1) {
          // A merged cell's text is held to its own span, whether or not it fits.
          overflow = spanned;
        } else if (const auto w0 = column_width_at(context, c)) {
          const double t = estimate_runs_with(memo, runs);
          if (!(*w0 * fit - (margins.right + margins.left + indent) >= t * kOneLineMargin)) {
            // Numbers do not run over their neighbours; they keep to their own column in the last
            // branch.
            if (horizontal == 2 && cell && cell->kind != workbook::XlsxValueKind::Number) {
              overflow = *w0 + room_to_the_left(c);
            } else if (horizontal == 0 || horizontal == model::kCodeNotSet) {
              double w = *w0;
              bool stopped = false;
              for (std::uint64_t next = std::uint64_t{c} + 1; next <= context.last_column; ++next) {
                const std::uint32_t n = static_cast<std::uint32_t>(next);
                if (active.covered(n) || context.merges.contains({n, r})) {
                  stopped = true;
                  break;
                }
                if (hidden_column(context, n)) continue;
                const workbook::XlsxCell* neighbour = cell_at(n);
                if (neighbour && neighbour->kind != workbook::XlsxValueKind::Empty && !display_of(neighbour).empty()) {
                  stopped = true;
                  break;
                }
                w += column_width_at(context, n).value_or(0.0);
              }
              // When nothing stops the text before the last column, it may reach past the grid,
              // with 4 pt to spare over its estimated width.
              overflow = stopped ? w : std::max(t + 4.0, w);
            } else {
              overflow = *w0;
            }
          }
        }
        if (overflow) {
          double measured = 0;
          bool estimated = false;
          for (const model::Run& run : runs) {
            const MeasureFace face = measure_face(run.style, df);
            auto advances = memo.advances(face.family, face.bold, run.text);
            // When the run's face lacks a character, the whole run is tried in its East Asian
            // family, unless that is the same face.
            if (!advances && run.style.east_asian_family &&
                rows_lower_ascii(*run.style.east_asian_family) != rows_lower_ascii(face.family)) {
              advances = memo.advances(*run.style.east_asian_family, face.bold, run.text);
            }
            if (!advances) {
              // One run without advances makes the whole cell an estimate, so the two measures are
              // not mixed in one width.
              estimated = true;
              break;
            }
            measured = pen_after(measured, run.text,
                                 [&](std::size_t k) { return printed_advance((*advances)[k], face.size); });
          }
          if (estimated) measured = estimate_runs_with(memo, runs);
          // Code 0 marks a measured width and 1 an estimated one. The value runs from the cell's
          // left edge, so it holds the indent and left margin too.
          out.cell_extent = model::CellExtent{static_cast<std::uint8_t>(estimated ? 1 : 0), indent + margins.left + measured};
          out.spill_width = *overflow;
        }
      }

      if (!runs.empty()) {
        model::Paragraph paragraph;
        paragraph.style.alignment = horizontal;
        paragraph.style.lead_text = std::move(leading);
        paragraph.style.aux_text = std::move(trailing);
        paragraph.runs = std::move(runs);
        if (context.hold_text) {
          looks.hold(out, std::move(paragraph));
        } else {
          out.blocks.push_back(model::Block{std::move(paragraph)});
        }
      }

      // Table fill where nothing else filled the cell.
      if (!out.fill) {
        for (const SheetTableRegion& region : context.table_regions) {
          if (!in_region(region, c, r)) continue;
          std::optional<model::Rgb> fill;
          // The last row before the totals: with last row 20 and one totals row it is 19, so row
          // 20 is a total. The test before the subtraction keeps it from wrapping.
          const std::uint32_t totals_from = region.last_row > region.totals_rows ? region.last_row - region.totals_rows : 0;
          if (r < region.first_data_row) {
            if (region.header_colors) fill = region.header_colors->first;
          } else if (region.totals_rows > 0 && r > totals_from) {
            fill = region.totals_fill;
          } else if ((r - region.first_data_row) % 2 == 1) {
            fill = region.body_fill;
          } else {
            fill = region.stripe_fill ? region.stripe_fill : region.body_fill;
          }
          if (fill) {
            out.fill = fill;
            break;
          }
        }
      }

      // Excel wraps left-aligned text nearer the column's right edge than it keeps single
      // lines: its test plan fits a line of 122.04 pt into a column of 125.3 at 72 %.
      if (wraps && !turned && (horizontal == 0 || horizontal == model::kCodeNotSet)) {
        margins.right = std::min(margins.right, kWrapRightMargin);
      }
      // A printed column wider than its pixels gets the surplus as margin, so lines break where
      // they do on screen. A narrower one gives up margin, but not below 0.
      if (wraps && !turned) margins.right = std::max(margins.right + wrap_room_gain(context, c, out.colspan), 0.0);
      // Wrapped centred lines keep the uneven margins: Excel's stand half a point right.
      if (horizontal == 1 && !(wraps && !turned)) {
        // Left and right margins are averaged so that the text centres on the cell itself: 4 and 2
        // become 3 and 3, and the extent moves by -1 with the left margin.
        const double even = (margins.left + margins.right) * 0.5;
        // The extent keeps to the padding the cell is written with.
        if (out.cell_extent.code <= 1) out.cell_extent.value += even - margins.left;
        margins.left = margins.right = even;
      }
      if (out.icon) margins.left += kIconRoom;
      // The indent goes to the side the text stands on, and centred text takes none. It comes
      // after the averaging above, which would otherwise spread it over both sides.
      if (indent > 0 && horizontal != 1) (horizontal == 2 ? margins.right : margins.left) += indent;
      // Margins equal to the sheet's default are not written to the cell.
      if (!(margins == default_margins)) out.margins = margins;
      out.vertical_alignment = vertical;
      out.cell_flags[grid::kWrapText] = wraps ? 1 : 0;
      borders.share(out.borders);
      row.cells.push_back(std::move(out));
    }

    // Rows under a merge hold few cells; keep no room for the ones never made.
    if (row.cells.capacity() > 2 * row.cells.size() + 16) row.cells.shrink_to_fit();
    // A stored height holds even over wrapped text: Excel prints it as saved.
    const bool stored = record && record->ht && *record->ht > 0;
    // An exact height is set for a stored or custom height, or when no cell asked to grow.
    // Otherwise it stays unset.
    if (stored || (record && record->custom_height) || !state.needs_auto_height) {
      const double h = xlsx_row_height(sheet, r, df, context.row_height_input, true, &sheet_merged_rows);
      if (std::isfinite(h) && h >= 0) row.exact_height = h;
    }
    rows.push_back(std::move(row));
    // Rows below may still read this row's cells through a merge's edges, never above.
    if (spent) let_rows_go(*spent, r, r);
  }
  return rows;
}

}  // namespace

// Returns the rows in sheet order, an empty list when the range is reversed, and none when rows
// times columns pass max_cells. The rows are the same whether one thread or several build them.
std::optional<std::vector<model::TableRow>> build_cell_format(const workbook::Worksheet& sheet,
                                                              const SheetCellContext& context,
                                                              std::uint32_t first_row, std::uint32_t last_row,
                                                              std::uint64_t max_cells, workbook::XlsxCellMap* spent,
                                                              std::uint32_t min_rows_per_block) {
  if (last_row < first_row) return std::vector<model::TableRow>{};
  const std::uint64_t row_count = std::uint64_t{last_row} - first_row + 1;
  // Dividing the limit avoids a product that could overflow. With a limit of 5,000,000 and 30
  // columns, 166,666 rows pass and one more is refused.
  if (context.column_count != 0 && row_count > max_cells / context.column_count) return std::nullopt;
  const std::uint64_t cells = row_count * std::max<std::uint64_t>(context.column_count, 1);
  const std::uint64_t threads = std::clamp<std::uint64_t>(qv::base::usable_cpus(), 1, kMaxRowBuildThreads);
  // No block may be smaller than the minimum: 1,000 rows at 256 to a block allow 3 blocks. Fewer
  // than 2 makes threads pointless.
  const std::uint64_t most_blocks = row_count / std::max<std::uint32_t>(min_rows_per_block, 1);
  // Past the bound the rows are built on this thread, where each row's cells, once let go,
  // are taken again for the next rows: memory built on other threads never reuses them.
  if (std::min(threads, most_blocks) < 2 || cells > kMaxCellsBuiltSideBySide) {
    return build_row_range(sheet, context, first_row, last_row, spent);
  }

  // A row reads only its own cells and, through a merge's edges, those below it, so blocks
  // of rows build side by side; their cells go once every block is done. Rows differ in
  // their cost, so each thread takes block after block until none is left.
  const std::uint64_t blocks = std::min(threads * kRowBlocksPerThread, most_blocks);
  // One slot for each block: threads write to different slots without a lock, and joining the
  // slots in order restores the row order.
  std::vector<std::vector<model::TableRow>> built(blocks);
  std::atomic<std::uint64_t> next = 0;
  const auto build_blocks = [&] {
    // The atomic counter hands out each block number once, whichever thread asks.
    for (std::uint64_t b = next++; b < blocks; b = next++) {
      // A block ends just before the next one starts, so no row is lost or built twice. Ten rows
      // in 4 blocks become rows 0-1, 2-4, 5-6 and 7-9. There are never more blocks than rows, so
      // none is empty.
      const auto from = static_cast<std::uint32_t>(first_row + row_count * b / blocks);
      const auto to = static_cast<std::uint32_t>(first_row + row_count * (b + 1) / blocks - 1);
      // No cells are let go here: erasing from the map while other threads look things up in it
      // would be a data race.
      built[b] = build_row_range(sheet, context, from, to, nullptr);
    }
  };
  // Declared after `built` and `next`, which the helpers use. If this thread throws, these futures
  // are destroyed first, and a future from std::async waits for its thread.
  std::vector<std::future<void>> helpers;
  // Counts from 1 because this thread builds blocks as well.
  for (std::uint64_t t = 1; t < std::min(threads, blocks); ++t) helpers.push_back(std::async(std::launch::async, build_blocks));
  build_blocks();
  // Waits for each helper and rethrows what it threw, so rows are joined only after every block
  // has succeeded.
  for (auto& helper : helpers) helper.get();
  std::vector<model::TableRow> rows;
  rows.reserve(row_count);
  for (std::vector<model::TableRow>& block : built) {
    for (model::TableRow& row : block) rows.push_back(std::move(row));
  }
  if (spent) let_rows_go(*spent, first_row, last_row);
  return rows;
}

}  // namespace kestrevane::parser::xlsx
