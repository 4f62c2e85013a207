#include "kestrevane/render/excel_glyph_pacing.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kestrevane/render/excel_fill_paint.h"

namespace kestrevane::render {
namespace {

// A sheet table, or the block whose cells were placed instead of laid out in one.
std::optional<double> sheet_table_step(const LayoutItem& item) {
  const bool sheet_element = is_table_start(item) || (item.kind == ItemKind::TagStart && item.element == "block");
  if (!sheet_element || !item.label) return std::nullopt;
  return excel_label_step(*item.label);
}

// Paces `glyphs`, a text of one cell drawn at `t` (raw units): each but the last takes the
// writer's letter spacing where it was left out (`placed`), then, where whole printer dots
// give the same total, the advance its own width rounds to: text in the table and text
// placed over it print alike. Returns how much wider (pt).
double pace_glyphs(const LayoutTree& tree, std::uint32_t font, double t, std::span<Glyph> glyphs, bool placed) {
  const std::size_t n = glyphs.size();
  if (!(t > 0) || n < 2 || !tree.nominal_advance) return 0.0;
  std::vector<double> nominal(n), actual(n), ems(n);
  double before = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Glyph& g = glyphs[k];
    if (g.y_advance != 0) return 0.0;
    const auto em = tree.nominal_advance(font, g.id);
    if (!em) return 0.0;
    ems[k] = *em;
    nominal[k] = finite_or_zero(*em * t / kRawPerPoint);
    actual[k] = finite_or_zero(g.x_advance * t / kRawPerPoint);
    before += actual[k];
  }
  const auto widened = [&] {
    double after = 0;
    for (const Glyph& g : glyphs) after += finite_or_zero(g.x_advance * t / kRawPerPoint);
    return after - before;
  };
  const double d0 = actual[0] - nominal[0];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (std::abs(actual[k] - nominal[k] - d0) > 0.0001) return 0.0;
  }
  if (placed && std::abs(d0) < 1e-9) {
    const double size = t / kRawPerPoint;
    const double tracking = excel_dot_tracking(ems, size);
    if (tracking == 0) return 0.0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      glyphs[k].x_advance = finite_or_zero(ems[k] + tracking / size);
      actual[k] = finite_or_zero(glyphs[k].x_advance * t / kRawPerPoint);
    }
  }
  std::vector<double> snapped(n - 1);
  double snapped_sum = 0, actual_sum = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    snapped[k] = std::round(nominal[k] / kExcelPrinterDot) * kExcelPrinterDot;
    snapped_sum += snapped[k];
    actual_sum += actual[k];
  }
  if (std::abs(snapped_sum - actual_sum) > 1e-7) return widened();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    glyphs[k].x_advance = finite_or_zero(snapped[k] * kRawPerPoint / t);
  }
  return widened();
}

void pace_text(const LayoutTree& tree, LayoutItem& item, bool placed) {
  pace_glyphs(tree, item.font, item.size, item.glyphs, placed);
}

bool is_separator(const LayoutItem& item, const Glyph& glyph) {
  return glyph.range_end > glyph.range_start && glyph.range_end <= item.text.size() &&
         std::string_view(item.text).substr(glyph.range_start, glyph.range_end - glyph.range_start) ==
             kPlacedRowSeparator;
}

// A row of cells set as one text: each cell paced as a text of its own (while `active`),
// and each separator advanced by the next gap, less what pacing widened the cell before it,
// so that every cell starts where it would after its gap.
void pace_row(const LayoutTree& tree, LayoutItem& item, bool active, std::span<const double> gaps,
              std::size_t& next_gap) {
  const double t = item.size;
  std::size_t start = 0;
  double widened = 0;
  for (std::size_t k = 0; k <= item.glyphs.size(); ++k) {
    const bool end = k == item.glyphs.size();
    if (!end && !is_separator(item, item.glyphs[k])) continue;
    const std::span<Glyph> cell = std::span(item.glyphs).subspan(start, k - start);
    widened = active ? pace_glyphs(tree, item.font, t, cell, true) : 0.0;
    start = k + 1;
    if (end || !(t > 0) || next_gap >= gaps.size()) continue;
    item.glyphs[k].x_advance = finite_or_zero((gaps[next_gap++] - widened) * kRawPerPoint / t);
  }
}

// The gaps as one string of numbers, a space after each: the engine reads one string
// faster than an array of hundreds of numbers, and the digits read back as written.
std::vector<double> string_numbers(std::string_view text) {
  std::vector<double> numbers;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    double number = 0;
    const auto [next, ec] = std::from_chars(at, end, number);
    if (ec != std::errc() || next == end || *next != ' ') return {};
    numbers.push_back(number);
    at = next + 1;
  }
  return numbers;
}

std::vector<double> metadata_numbers(const MetaValue& value) {
  if (value.kind == MetaValue::Kind::Str) return string_numbers(value.text);
  std::vector<double> numbers;
  if (value.kind != MetaValue::Kind::Array) return numbers;
  for (const MetaValue& item : value.items) {
    if (item.kind == MetaValue::Kind::Float || item.kind == MetaValue::Kind::Int) numbers.push_back(item.number);
  }
  return numbers;
}

// The text items among `ids` and in the frames of the groups among them, in the order
// they are painted, and the gaps their block lists.
void collect_rows(const LayoutTree& tree, std::span<const std::size_t> ids, std::vector<std::size_t>& texts,
                  std::vector<double>& gaps) {
  for (const std::size_t id : ids) {
    const LayoutItem& item = tree.item(id);
    if (item.kind == ItemKind::Group) {
      collect_rows(tree, tree.frame(item.child_frame).items, texts, gaps);
    } else if (item.kind == ItemKind::Text) {
      texts.push_back(id);
    } else if (const MetaValue* value = metadata_value(item); value && gaps.empty()) {
      gaps = metadata_numbers(*value);
    }
  }
}

bool is_placed_text_start(const LayoutItem& item) {
  return item.kind == ItemKind::TagStart && item.element == "block" && item.label &&
         *item.label == kExcelPlacedTextLabel;
}

}  // namespace

double excel_dot_tracking(std::span<const double> em, double size) {
  const std::size_t n = em.size();
  if (n < 2) return 0.0;
  double exact = 0, paced = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    exact += em[k] * size;
    paced += std::round(em[k] * (size / kExcelPrinterDot)) * kExcelPrinterDot;
  }
  const double tracking = (paced - exact) / static_cast<double>(n - 1);
  return std::isfinite(tracking) ? tracking : 0.0;
}

bool page_has_sheet_tables(const LayoutTree& tree, std::size_t frame) {
  return frame_holds(tree, frame, [](const LayoutItem& item) { return sheet_table_step(item).has_value(); });
}

void pace_excel_glyphs(LayoutTree& tree, std::size_t frame, bool active0, double step0) {
  bool active = active0;
  double step = step0;
  std::optional<ElementLocation> table;
  const std::vector<std::size_t> items = tree.frame(frame).items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    LayoutItem& item = tree.item(items[i]);
    if (item.kind == ItemKind::Group) {
      pace_excel_glyphs(tree, item.child_frame, active, step);
    } else if (is_placed_text_start(item)) {
      std::size_t end = i + 1;
      while (end < items.size() && !(tree.item(items[end]).kind == ItemKind::TagEnd &&
                                     tree.item(items[end]).location == item.location)) {
        ++end;
      }
      std::vector<std::size_t> texts;
      std::vector<double> gaps;
      collect_rows(tree, std::span(items).subspan(i + 1, end - i - 1), texts, gaps);
      std::size_t next_gap = 0;
      for (const std::size_t text : texts) pace_row(tree, tree.item(text), active, gaps, next_gap);
      i = end;
    } else if (const auto table_step = sheet_table_step(item)) {
      // Excel for Mac's sheets keep the faces' own advances.
      active = item.label->find("-natural-") == std::string::npos;
      step = *table_step;
      table = item.location;
    } else if (item.kind == ItemKind::TagEnd && table) {
      if (item.location == *table) {
        active = active0;
        step = step0;
        table.reset();
      }
    } else if (item.kind == ItemKind::Text && active) {
      pace_text(tree, item, false);
    }
  }
}

}  // namespace kestrevane::render
