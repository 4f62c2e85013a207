#include "kestrevane/parser/xlsx/xlsx_pagination.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_anchor.h"

namespace kestrevane::parser::xlsx {
namespace {

namespace grid = model::sheet_grid;

constexpr std::size_t kMaxColumnPages = 12;
// Excel fits columns in whole device dots: a sum that passes the width by rounding alone
// still fits.
constexpr double kFitTolerance = 0.01;
constexpr double kHeadingColumnWidth = 23.0;
constexpr double kHeadingRowHeight = 13.0;
constexpr model::Rgb kHeadingGray{86, 86, 86};
constexpr model::Insets kHeadingMargins{1.0, 0.5, -0.5, 0.5};

constexpr double kMinFitScale = 0.1;

// How many pages the columns (or rows) take at `scale`, each page filled from the first
// that does not fit on, the titles printed again on every page after the first; a size
// wider than a page takes a page of its own. No sizes: none known, 0.
std::size_t pages_at_scale(const std::vector<double>& sizes, double room, double titles, double scale) {
  if (sizes.empty()) return 0;
  double widest = 0;
  for (const double w : sizes) {
    if (std::isfinite(w)) widest = std::max(widest, w * scale);
  }
  const double first_capacity = std::max(room, widest);
  const double later_capacity = std::max(room - titles * scale, widest);
  std::size_t pages = 1;
  double running = 0;
  bool empty = true;
  for (const double w : sizes) {
    const double size = std::isfinite(w) ? w * scale : 0.0;
    const double capacity = pages == 1 ? first_capacity : later_capacity;
    if (!empty && running + size > capacity + kFitTolerance) {
      ++pages;
      running = 0;
    }
    running += size;
    empty = false;
  }
  return pages;
}

double finite_sum(std::span<const double> widths) {
  double sum = 0;
  for (const double w : widths) sum += w;
  return sum;
}

double sum_range(const std::vector<double>& widths, std::uint64_t a, std::uint64_t b) {
  double sum = 0;
  for (std::uint64_t i = a; i < b && i < widths.size(); ++i) sum += widths[i];
  return sum;
}

void scale_insets(model::Insets& m, double x) {
  m.top *= x;
  m.right *= x;
  m.bottom *= x;
  m.left *= x;
}

bool shows_text(const model::TableCell& cell) {
  if (cell.held.look && !cell.held.text.empty()) return true;
  for (const model::Block& block : cell.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) return true;
    for (const model::Run& run : paragraph->runs) {
      if (!run.text.empty()) return true;
    }
  }
  return false;
}

// Right-aligned text overflows to the left: it never reaches a later page.
bool runs_to_the_left(const model::TableCell& cell) {
  if (cell.held.look) return cell.held.look->style.alignment == 2;
  if (cell.blocks.empty()) return false;
  const auto* paragraph = std::get_if<model::Paragraph>(&cell.blocks.front().kind);
  return paragraph && paragraph->style.alignment == 2;
}

bool has_any_border(const model::TableCell& cell) {
  return cell.borders && (cell.borders->top || cell.borders->bottom || cell.borders->left || cell.borders->right);
}

bool counts_as_content(const model::TableCell& cell) {
  return shows_text(cell) || cell.fill || has_any_border(cell) || cell.data_bar || cell.sparkline || cell.icon;
}

// A merge cut by a column page break lays its line out over the whole merge, as on one
// page, and each page shows its own stretch of it: a centred title starts where it would
// over all the merge's columns. Written as a continuation of text from `offset` pt left of
// the part's edge. False where the line is not known to be one line of known width.
bool place_merge_text(model::TableCell& part, const model::TableCell& merge, double merge_width, double before,
                      double part_width, const std::optional<model::Insets>& table_margins) {
  if (merge.rowspan >= 2 || !merge.spill_width) return false;
  if (merge.cell_extent.code > 1 || !shows_text(merge)) return false;
  const model::Paragraph* paragraph = merge.held.look.get();
  if (!paragraph && merge.blocks.size() == 1) paragraph = std::get_if<model::Paragraph>(&merge.blocks.front().kind);
  if (!paragraph) return false;
  const model::Insets margins = merge.margins ? *merge.margins : table_margins.value_or(model::Insets{});
  // The extent runs from the cell's left edge to the end of the text, the left padding in it.
  const double text = merge.cell_extent.value - margins.left;
  if (!std::isfinite(text) || !std::isfinite(merge_width) || text <= 0) return false;
  double left = margins.left;
  const std::uint8_t alignment = paragraph->style.alignment;
  if (alignment == 1) {
    // Excel centres on the cell, not between its uneven paddings, and 8 printer dots right.
    constexpr double kCentredLineOffset = 8 * 72.0 / 600.0;
    left = (merge_width - text) / 2 + kCentredLineOffset;
  } else if (alignment == 2) {
    left = merge_width - margins.right - text;
  } else if (alignment != 0 && alignment != model::kCodeNotSet) {
    return false;
  }
  if (left + text <= before || left >= before + part_width) {
    part.blocks.clear();
    part.held = {};
    part.spill_width.reset();
    return true;
  }
  if (part.held.look) {
    // The look is shared with cells printed alike: this part gets its own.
    auto placed = std::make_shared<model::Paragraph>(*part.held.look);
    placed->style.alignment = 0;
    part.held.look = std::move(placed);
  } else {
    auto* placed = part.blocks.empty() ? nullptr : std::get_if<model::Paragraph>(&part.blocks.front().kind);
    if (!placed) return false;
    placed->style.alignment = 0;
  }
  part.spill_width = part_width;
  part.spill_left = margins.left - left + before;
  return true;
}

}  // namespace

void scale_header_footer(model::HeaderFooter& hf, double x) {
  hf.scale = hf.scale.value_or(1.0) * x;
  for (model::ParagraphFragment& p : hf.paragraphs) {
    // Page fields are text of the footer too: they shrink with it.
    for (model::InlineItem& item : p.items) {
      if (auto* run = std::get_if<model::Run>(&item)) run->style.size = run->style.size.value_or(11.0) * x;
      if (auto* number = std::get_if<model::inline_item::PageNumber>(&item)) {
        number->style.size = number->style.size.value_or(11.0) * x;
      }
      if (auto* count = std::get_if<model::inline_item::PageCount>(&item)) {
        count->style.size = count->style.size.value_or(11.0) * x;
      }
    }
  }
}

bool sheet_cell_prints(const model::TableCell& cell) { return counts_as_content(cell); }

namespace {

// Everything of the table but its rows, without copying them.
model::Table settings_of(const model::Table& table) {
  model::Table out;
  out.default_cell_margins = table.default_cell_margins;
  out.width = table.width;
  out.column_widths = table.column_widths;
  out.header_rows = table.header_rows;
  out.reserved_a = table.reserved_a;
  out.writer_length = table.writer_length;
  out.flags = table.flags;
  out.extra_flag = table.extra_flag;
  out.tri_state = table.tri_state;
  out.cell_vertical_alignment = table.cell_vertical_alignment;
  out.alignment = table.alignment;
  return out;
}

model::LineStyle heading_line(model::Rgb color) {
  model::LineStyle line;
  line.width = 1.0;
  line.color = color;
  return line;
}

}  // namespace

void scale_block_text(model::Block& block, double factor) {
  if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
    for (model::Run& run : paragraph->runs) {
      if (run.style.size) *run.style.size *= factor;
    }
  } else if (auto* table = std::get_if<model::Table>(&block.kind)) {
    for (model::TableRow& row : table->rows) {
      for (model::TableCell& cell : row.cells) {
        for (model::Block& inner : cell.blocks) scale_block_text(inner, factor);
      }
    }
  }
}

namespace {

// Excel lays a scaled grid out anew in whole dots: each row and column is its unscaled size
// scaled and rounded, so that 121-dot rows print at 72 % as 87 dots, not 87.12.
double scaled_track(double size, double x, double dots_per_point) {
  const double scaled = size * x;
  if (!(dots_per_point > 0) || !std::isfinite(scaled)) return scaled;
  return std::round(scaled * dots_per_point) / dots_per_point;
}

}  // namespace

model::SheetPage scale_sheet_page(model::SheetPage page, double x, bool scale_with_doc, double dots_per_point) {
  if (scale_with_doc) {
    if (page.header) scale_header_footer(*page.header, x);
    if (page.footer) scale_header_footer(*page.footer, x);
  }
  model::Table& table = page.table;
  grid::print_scale(table) = grid::print_scale(table).value_or(1.0) * x;
  for (double& w : table.column_widths) w = scaled_track(w, x, dots_per_point);
  if (table.default_cell_margins) scale_insets(*table.default_cell_margins, x);
  // Cells that share a look keep sharing its scaled copy.
  std::map<std::shared_ptr<const model::Paragraph>, std::shared_ptr<const model::Paragraph>> scaled;
  for (model::TableRow& row : table.rows) {
    if (row.exact_height) *row.exact_height = scaled_track(*row.exact_height, x, dots_per_point);
    for (model::TableCell& cell : row.cells) {
      if (cell.margins) scale_insets(*cell.margins, x);
      // Widths of text measured before the scale was known shrink with the columns.
      if (cell.spill_width) *cell.spill_width *= x;
      if (cell.cell_extent.code <= 1) cell.cell_extent.value *= x;
      for (model::Block& block : cell.blocks) scale_block_text(block, x);
      if (cell.held.look) {
        auto& look = scaled[cell.held.look];
        if (!look) {
          model::Block copy{*cell.held.look};
          scale_block_text(copy, x);
          look = std::make_shared<const model::Paragraph>(std::move(std::get<model::Paragraph>(copy.kind)));
        }
        cell.held.look = look;
      }
    }
  }
  for (model::SheetChart& chart : page.charts) {
    if (chart.placement == model::SheetChartPlacement::Unplaced) continue;
    chart.x *= x;
    chart.y *= x;
    chart.scale *= x;
  }
  for (model::SheetPicture& picture : page.pictures) {
    picture.x *= x;
    picture.y *= x;
    if (picture.image.width) *picture.image.width *= x;
    if (picture.image.height) *picture.image.height *= x;
  }
  for (model::SheetTextBox& box : page.text_boxes) {
    box.x *= x;
    box.y *= x;
    box.width *= x;
    box.height *= x;
    if (box.outline) box.outline->width *= x;
    scale_insets(box.insets, x);
    // A run without a size prints at DrawingML's 11 pt, which the scale shrinks too.
    for (model::Paragraph& paragraph : box.paragraphs) {
      for (model::Run& run : paragraph.runs) run.style.size = run.style.size.value_or(11.0) * x;
    }
  }
  for (model::SheetShape& shape : page.shapes) {
    shape.x *= x;
    shape.y *= x;
    shape.width *= x;
    shape.height *= x;
    if (shape.shape.outline) shape.shape.outline->width *= x;
    if (auto* line = std::get_if<model::shape_geometry::Line>(&shape.shape.geometry)) {
      line->x1 *= x;
      line->y1 *= x;
      line->x2 *= x;
      line->y2 *= x;
    }
  }
  return page;
}

ColumnSlicer::ColumnSlicer(const model::Table& table, std::uint64_t first, std::uint64_t end)
    : widths_(table.column_widths),
      first_(first),
      end_(end),
      range_width_(sum_range(widths_, first, end)),
      margins_(table.default_cell_margins),
      covered_(widths_.size(), 0) {
  out_.table = settings_of(table);
  out_.table.column_widths.assign(widths_.begin() + static_cast<std::ptrdiff_t>(first),
                                  widths_.begin() + static_cast<std::ptrdiff_t>(end));
  out_.table.rows.reserve(table.rows.size());
}

void ColumnSlicer::add(const model::TableRow& row) {
  const std::uint64_t n = widths_.size();
  const std::vector<double>& widths = widths_;
  const std::uint64_t first = first_;
  const std::uint64_t end = end_;
  std::vector<std::uint64_t>& covered = covered_;
  model::TableRow result;
  result.exact_height = row.exact_height;
  // Each cell takes a column at least, so this is exact for a row without spans.
  result.cells.reserve(std::min<std::uint64_t>(row.cells.size(), end - first));
  bool row_has_content = false;
  // The cell whose text runs on into the first column of the range, and how far it ran.
  const model::TableCell* source = nullptr;
  double source_reach = 0, source_left = 0;
  std::uint64_t k = 0;
  for (const model::TableCell& cell : row.cells) {
    while (k < n && covered[k] > 0) --covered[k++];
    if (k >= n) break;
    const std::uint64_t span = std::max<std::uint64_t>(cell.colspan, 1);
    const std::uint64_t stop = std::min(n, k + span);
    if (cell.rowspan >= 2) {
      for (std::uint64_t c = k; c < stop; ++c) covered[c] = cell.rowspan - 1;
    }
    const std::uint64_t start = k;
    k = stop;
    if (stop <= first) {
      bool became_source = false;
      if (cell.spill_width && !runs_to_the_left(cell)) {
        const double p = *cell.spill_width;
        const double d = sum_range(widths, start, first);
        double reach = p;
        if (cell.cell_extent.code == 0) reach = std::min(p, cell.cell_extent.value);
        if (cell.cell_extent.code == 1) reach = std::min(p, cell.cell_extent.value + 6);
        if (p - d > 0 && reach > d) {
          source = &cell;
          source_reach = p;
          source_left = d;
          became_source = true;
        }
      }
      if (!became_source && (shows_text(cell) || span >= 2)) source = nullptr;
      continue;
    }
    if (start >= end) continue;
    model::TableCell copy = cell;
    copy.colspan = static_cast<std::uint32_t>(std::min(stop, end) - std::max(start, first));
    bool content = false;
    const bool cut = span >= 2 && (start < first || stop > end);
    // Excel prints a merge as one cell clipped at the page's edge: its sides that stand on
    // another page print there only.
    if (cut && copy.borders && ((start < first && copy.borders->left) || (stop > end && copy.borders->right))) {
      if (start < first) copy.borders->left.reset();
      if (stop > end) copy.borders->right.reset();
      if (!copy.borders->left && !copy.borders->right && !copy.borders->top && !copy.borders->bottom) copy.borders.reset();
    }
    if (cut && place_merge_text(copy, cell, sum_range(widths, start, stop), sum_range(widths, start, first),
                                sum_range(widths, std::max(start, first), std::min(stop, end)), margins_)) {
      content = true;
    } else if (start < first) {
      copy.blocks.clear();
      copy.held = {};
      copy.spill_width.reset();
      content = true;
    } else if (copy.spill_width) {
      copy.spill_width = std::min(*copy.spill_width, sum_range(widths, start, end));
    }
    if (start == first && span < 2 && cell.rowspan < 2 && !shows_text(cell) && source) {
      copy.blocks = source->blocks;
      copy.held = source->held;
      copy.margins = source->margins;
      copy.vertical_alignment = source->vertical_alignment;
      const double rest = source_reach - source_left;
      copy.spill_width = std::isnan(range_width_) ? rest : std::min(rest, range_width_);
      copy.spill_left = source_left;
    }
    content = content || counts_as_content(copy);
    row_has_content = row_has_content || content;
    result.cells.push_back(std::move(copy));
  }
  for (; k < n; ++k) {
    if (covered[k] > 0) --covered[k];
  }
  if (row_has_content) out_.content_rows = next_row_ + 1;
  ++next_row_;
  out_.table.rows.push_back(std::move(result));
}

TableSlice ColumnSlicer::take() && { return std::move(out_); }

TableSlice slice_table_columns(const model::Table& table, std::uint64_t first, std::uint64_t end) {
  ColumnSlicer slicer(table, first, end);
  for (const model::TableRow& row : table.rows) slicer.add(row);
  return std::move(slicer).take();
}

namespace {

// Charts and pictures lying wholly right of the grid, reaching past the printable width.
struct BeyondGrid {
  double start = 0.0;  // the grid's right edge
  double right = 0.0;  // the farthest right edge among them
  std::vector<model::SheetChart> charts;
  std::vector<model::SheetPicture> pictures;
};

// Takes them out of the page: on it they would be cut at the page's edge.
BeyondGrid take_drawings_beyond_grid(model::SheetPage& page, double printable_width) {
  BeyondGrid out;
  out.start = finite_sum(page.table.column_widths);
  if (!(printable_width > 0) || page.table.column_widths.empty()) return out;
  const auto beyond = [&](double x, double width) {
    return std::isfinite(x) && std::isfinite(width) && x >= out.start && x + width > printable_width;
  };
  std::erase_if(page.charts, [&](const model::SheetChart& chart) {
    if (chart.placement == model::SheetChartPlacement::Unplaced || !beyond(chart.x, chart.width * chart.scale))
      return false;
    out.right = std::max(out.right, chart.x + chart.width * chart.scale);
    out.charts.push_back(chart);
    return true;
  });
  std::erase_if(page.pictures, [&](const model::SheetPicture& picture) {
    const double width = picture.image.width.value_or(0.0);
    if (!beyond(picture.x, width)) return false;
    out.right = std::max(out.right, picture.x + width);
    out.pictures.push_back(picture);
    return true;
  });
  return out;
}

// The pages after the grid's that show them, one printable width of the sheet each, from the
// grid's right edge on.
void append_beyond_grid_pages(std::vector<model::SheetPage>& pages, const model::SheetPage& source,
                              const BeyondGrid& beyond, double printable_width) {
  if (beyond.charts.empty() && beyond.pictures.empty()) return;
  const double needed = std::ceil((beyond.right - beyond.start) / printable_width);
  const std::size_t room = kMaxColumnPages > pages.size() ? kMaxColumnPages - pages.size() : 1;
  const auto bands = static_cast<std::size_t>(std::clamp(needed, 1.0, static_cast<double>(room)));
  for (std::size_t i = 0; i < bands; ++i) {
    const double start = beyond.start + static_cast<double>(i) * printable_width;
    model::SheetPage band;
    band.table.cell_vertical_alignment = model::kCodeNotSet;
    band.table.alignment = model::kCodeNotSet;
    band.header = source.header;
    band.footer = source.footer;
    band.name = source.name;
    band.width = source.width;
    band.height = source.height;
    band.margins = source.margins;
    band.footer_kind = source.footer_kind;
    band.row_unit = source.row_unit;
    band.printer = source.printer;
    band.charts = collect_band_charts(beyond.charts, false, start, 0.0, printable_width);
    for (const model::SheetPicture& picture : beyond.pictures) {
      if (!(picture.x + picture.image.width.value_or(0.0) > start && picture.x < start + printable_width)) continue;
      model::SheetPicture copy = picture;
      copy.x -= start;
      copy.clipped = true;
      copy.visible_width = printable_width;
      band.pictures.push_back(std::move(copy));
    }
    pages.push_back(std::move(band));
  }
}

std::vector<model::SheetPage> paginate_grid(model::SheetPage page, const RepeatColumns& repeat,
                                            double printable_width, std::span<const std::uint64_t> column_breaks,
                                            std::uint64_t overflow_columns);

// A grid that fits one page may still carry a picture reaching past its right margin: it is
// cut at the margin and goes on over pages of one printable width each.
void continue_pictures_past_the_edge(std::vector<model::SheetPage>& pages, const model::SheetPage& frame,
                                     double printable_width) {
  if (!(printable_width > 0)) return;
  double right = 0.0;
  for (model::SheetPicture& picture : pages.front().pictures) {
    const double width = picture.image.width.value_or(0.0);
    if (picture.clipped || !(picture.x < printable_width && picture.x + width > printable_width)) continue;
    picture.clipped = true;
    picture.visible_width = printable_width;
    right = std::max(right, picture.x + width);
  }
  if (!(right > printable_width)) return;
  const double needed = std::ceil((right - printable_width) / printable_width);
  const std::size_t room = kMaxColumnPages > pages.size() ? kMaxColumnPages - pages.size() : 0;
  const auto bands = static_cast<std::size_t>(std::clamp(needed, 0.0, static_cast<double>(room)));
  const std::vector<model::SheetPicture> cut = pages.front().pictures;
  for (std::size_t i = 1; i <= bands; ++i) {
    const double start = static_cast<double>(i) * printable_width;
    model::SheetPage band = frame;
    band.table.cell_vertical_alignment = model::kCodeNotSet;
    band.table.alignment = model::kCodeNotSet;
    for (const model::SheetPicture& picture : cut) {
      if (!picture.clipped || !(picture.x + picture.image.width.value_or(0.0) > start)) continue;
      model::SheetPicture copy = picture;
      copy.x -= start;
      band.pictures.push_back(std::move(copy));
    }
    pages.push_back(std::move(band));
  }
}

}  // namespace

std::vector<model::SheetPage> paginate_sheet(model::SheetPage page, const RepeatColumns& repeat,
                                             const PageScaleSettings& settings, bool scale_with_doc,
                                             std::span<const std::uint64_t> column_breaks) {
  const double printable_width = page.width - page.margins.left - page.margins.right;
  const double printable_height = page.height - page.margins.top - page.margins.bottom;
  if (!settings.fit_to_page && settings.scale_override) {
    page = scale_sheet_page(std::move(page), settings.scale / 100.0, scale_with_doc, settings.dots_per_point);
  } else {
    const model::Table& table = page.table;
    std::optional<double> f;
    // Excel takes the largest whole percent at which the grid fits the pages asked for,
    // with the title columns and rows printed again on every page after the first; as
    // columns and rows are never split, more than one page may need a smaller one still.
    auto candidate = [&](double room, std::uint32_t pages, double grid, double titles, const std::vector<double>& sizes) {
      if (!(room > 0) || !(grid > 0)) return;
      if (!std::isfinite(titles)) titles = 0.0;
      const double needed = grid + (pages - 1) * titles;
      double v = std::floor(room * pages / needed * 100 + kFitTolerance) / 100;
      if (std::isnan(v)) return;
      while (pages > 1 && v > kMinFitScale && pages_at_scale(sizes, room, titles, v) > pages) {
        v = std::round(v * 100 - 1) / 100;
      }
      f = f ? std::min(*f, v) : v;
    };
    if (settings.fit_width_set) {
      const std::uint64_t n = table.column_widths.size();
      const double titles = repeat.present ? sum_range(table.column_widths, repeat.first, std::min<std::uint64_t>(repeat.end, n)) : 0.0;
      const std::vector<double> fitted(table.column_widths.begin(),
                                       table.column_widths.end() - static_cast<std::ptrdiff_t>(std::min(settings.overflow_columns, n)));
      candidate(printable_width, settings.fit_width, finite_sum(fitted), titles, fitted);
    }
    if (settings.fit_height_set) {
      // Printed headings put their row of letters on every page, above the title rows.
      const bool headings = table.flags[grid::kHeadings] != 0 && !table.rows.empty();
      const double heading = headings ? table.rows.front().exact_height.value_or(0.0) : 0.0;
      const std::uint64_t skip = headings ? 1 : 0;
      const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(table.reserved_a + skip, table.rows.size()));
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(table.header_rows, table.rows.size() - first));
      double titles = heading;
      for (std::size_t r = first; r < first + count; ++r) titles += table.rows[r].exact_height.value_or(0.0);
      // Rows of a height yet to be measured cannot be counted into pages.
      std::vector<double> heights;
      for (std::size_t r = skip; r < table.rows.size() && table.rows[r].exact_height; ++r) {
        heights.push_back(*table.rows[r].exact_height);
      }
      if (heights.size() + skip != table.rows.size()) heights.clear();
      if (!heights.empty()) heights.front() += heading;
      candidate(printable_height, settings.fit_height, settings.rows_height + heading, titles, heights);
    }
    if (f && *f < 1) page = scale_sheet_page(std::move(page), std::max(*f, kMinFitScale), scale_with_doc, settings.dots_per_point);
  }

  const BeyondGrid beyond = take_drawings_beyond_grid(page, printable_width);
  model::SheetPage frame;  // what the pages after the grid's repeat of it
  frame.header = page.header;
  frame.footer = page.footer;
  frame.name = page.name;
  frame.width = page.width;
  frame.height = page.height;
  frame.margins = page.margins;
  frame.footer_kind = page.footer_kind;
  frame.row_unit = page.row_unit;
  frame.printer = page.printer;
  std::vector<model::SheetPage> pages = paginate_grid(std::move(page), repeat, printable_width, column_breaks, settings.overflow_columns);
  if (pages.size() == 1) continue_pictures_past_the_edge(pages, frame, printable_width);
  append_beyond_grid_pages(pages, frame, beyond, printable_width);
  return pages;
}

namespace {

// The pictures that reach into the band of the sheet from `left`, `visible` wide, placed
// `offset` right of the region's edge; those that cross an edge of the band are cut there.
std::vector<model::SheetPicture> band_pictures(const std::vector<model::SheetPicture>& pictures, double left,
                                               double offset, double visible) {
  std::vector<model::SheetPicture> out;
  for (const model::SheetPicture& picture : pictures) {
    const double width = picture.image.width.value_or(0.0);
    const bool starts_here = picture.x >= left && picture.x < left + visible;
    if (!starts_here && !(width > 0 && picture.x + width > left && picture.x < left + visible)) continue;
    model::SheetPicture copy = picture;
    copy.x = picture.x - left + offset;
    if (picture.x < left || picture.x + width > left + visible) {
      copy.clipped = true;
      copy.visible_width = offset + visible;
    }
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<model::SheetPage> paginate_grid(model::SheetPage page, const RepeatColumns& repeat,
                                            double printable_width, std::span<const std::uint64_t> column_breaks,
                                            std::uint64_t overflow_columns) {
  const std::vector<double>& widths = page.table.column_widths;
  const std::uint64_t n = widths.size();
  const std::uint64_t base = n - std::min(overflow_columns, n);
  std::vector<model::SheetPage> pages;
  const bool breaks_inside =
      std::any_of(column_breaks.begin(), column_breaks.end(), [&](std::uint64_t c) { return c > 0 && c < n; });
  if (n < 2 || (!breaks_inside && printable_width + kFitTolerance >= finite_sum(widths))) {
    pages.push_back(std::move(page));
    return pages;
  }
  const std::uint64_t title_end = std::min<std::uint64_t>(repeat.end, n);
  const bool titles = repeat.present && repeat.first < title_end;
  const double title_width = titles ? sum_range(widths, repeat.first, title_end) : 0.0;

  double widest = 0;
  for (const double w : widths) {
    if (!std::isnan(w)) widest = std::max(widest, w);
  }
  const double first_capacity = std::max(printable_width, widest);
  const double later_capacity = std::max(printable_width - title_width, widest);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> groups;
  std::uint64_t group_start = 0;
  double running = 0;
  auto next_break = column_breaks.begin();
  for (std::uint64_t c = 0; c < base; ++c) {
    const double capacity = groups.empty() ? first_capacity : later_capacity;
    while (next_break != column_breaks.end() && *next_break < c) ++next_break;
    const bool manual = next_break != column_breaks.end() && *next_break == c;
    if (c > group_start && (manual || running + widths[c] > capacity + kFitTolerance)) {
      groups.emplace_back(group_start, c);
      group_start = c;
      running = 0;
    }
    running += widths[c];
  }
  // Every column of the range prints: the grid's own column bound keeps their number of
  // pages small. Text spilling past it goes on as far as the last page reaches.
  std::uint64_t last_end = base;
  const double last_capacity = groups.empty() ? first_capacity : later_capacity;
  while (last_end < n && running + widths[last_end] <= last_capacity + kFitTolerance) running += widths[last_end++];
  groups.emplace_back(group_start, last_end);
  if (groups.size() == 1 && last_end == n) {
    pages.push_back(std::move(page));
    return pages;
  }

  std::optional<ColumnSlicer> title_slicer;
  if (titles) title_slicer.emplace(page.table, repeat.first, title_end);
  std::vector<ColumnSlicer> slicers;
  slicers.reserve(groups.size());
  for (const auto& [g, e] : groups) slicers.emplace_back(page.table, g, e);
  // Each row goes once every slice holds its cells, so that the sheet is never held twice.
  for (model::TableRow& row : page.table.rows) {
    if (title_slicer) title_slicer->add(row);
    for (ColumnSlicer& slicer : slicers) slicer.add(row);
    row = model::TableRow{};
  }
  std::optional<TableSlice> title_table;
  if (title_slicer) title_table = std::move(*title_slicer).take();
  std::uint64_t last_content_rows = 0;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const auto [g, e] = groups[gi];
    TableSlice slice = std::move(slicers[gi]).take();
    last_content_rows = slice.content_rows;
    const bool with_titles = titles && g > repeat.first;
    if (with_titles) {
      model::Table& t = slice.table;
      std::vector<double> joined = title_table->table.column_widths;
      joined.insert(joined.end(), t.column_widths.begin(), t.column_widths.end());
      t.column_widths = std::move(joined);
      const std::size_t paired = std::min(t.rows.size(), title_table->table.rows.size());
      t.rows.resize(paired);
      for (std::size_t r = 0; r < paired; ++r) {
        std::vector<model::TableCell> cells = title_table->table.rows[r].cells;
        for (model::TableCell& cell : t.rows[r].cells) cells.push_back(std::move(cell));
        t.rows[r].cells = std::move(cells);
      }
    }
    model::SheetPage out;
    out.table = std::move(slice.table);
    out.header = page.header;
    out.footer = page.footer;
    out.name = page.name;
    const double left = sum_range(widths, 0, g);
    const double offset = with_titles ? title_width : 0.0;
    const double band_width = sum_range(widths, g, e);
    out.charts = collect_band_charts(page.charts, gi == 0, left, offset, band_width);
    // The last page's band runs on to the right margin, where the grid has ended.
    const double visible = gi + 1 == groups.size() ? std::max(band_width, printable_width - offset) : band_width;
    out.pictures = band_pictures(page.pictures, left, offset, visible);
    if (gi == 0) {
      out.text_boxes = page.text_boxes;
      out.shapes = page.shapes;
    }
    out.width = page.width;
    out.height = page.height;
    out.margins = page.margins;
    out.footer_kind = page.footer_kind;
    out.row_unit = page.row_unit;
    out.printer = page.printer;
    pages.push_back(std::move(out));
  }
  model::SheetPage& last = pages.back();
  if (pages.size() >= 2 && !grid::prints_grid_lines(last.table) && !grid::prints_headings(last.table)) {
    if (last_content_rows > 0) {
      const std::uint64_t keep = std::max<std::uint64_t>(last_content_rows, last.table.header_rows);
      if (last.table.rows.size() > keep) last.table.rows.resize(keep);
    } else if (last.charts.empty()) {
      pages.pop_back();
    }
  }
  return pages;
}

}  // namespace

std::string column_letters(std::uint64_t number) {
  std::string out;
  while (number > 0) {
    const std::uint64_t d = (number - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + d));
    number = (number - 1) / 26;
  }
  return out;
}

model::TableCell build_heading_cell(std::string text, const model::TextStyle& style, model::CellBorders borders) {
  model::TableCell cell;
  model::Paragraph paragraph;
  paragraph.runs.push_back(model::Run{.text = std::move(text), .style = style});
  cell.blocks.push_back(model::Block{std::move(paragraph)});
  cell.margins = kHeadingMargins;
  cell.vertical_alignment = 2;
  cell.borders = std::move(borders);
  return cell;
}

void build_print_heading_cells(model::SheetPage& page, std::span<const std::uint32_t> row_numbers,
                               std::uint32_t first_column, const SheetDefaultFont* default_font) {
  model::TextStyle style;
  if (default_font) {
    style.font_family = theme_font_typeface(*default_font);
    style.size = default_font->size;
  }
  model::Table& table = page.table;
  const std::size_t columns = table.column_widths.size();
  const std::size_t numbered = std::min(table.rows.size(), row_numbers.size());
  for (std::size_t i = 0; i < numbered; ++i) {
    model::CellBorders b{heading_line(kHeadingGray), heading_line(kHeadingGray), std::nullopt, heading_line({0, 0, 0})};
    auto& cells = table.rows[i].cells;
    cells.insert(cells.begin(), build_heading_cell(std::to_string(row_numbers[i]), style, std::move(b)));
  }
  model::TableRow heading;
  heading.exact_height = kHeadingRowHeight;
  model::TableCell corner;
  corner.margins = kHeadingMargins;
  corner.borders = model::CellBorders{std::nullopt, heading_line(kHeadingGray), std::nullopt, heading_line(kHeadingGray)};
  heading.cells.push_back(std::move(corner));
  for (std::size_t i = 0; i < columns; ++i) {
    model::CellBorders b{std::nullopt, heading_line({0, 0, 0}), std::nullopt, heading_line(kHeadingGray)};
    heading.cells.push_back(build_heading_cell(column_letters(std::uint64_t{first_column} + i), style, std::move(b)));
  }
  table.rows.insert(table.rows.begin(), std::move(heading));
  table.column_widths.insert(table.column_widths.begin(), kHeadingColumnWidth);
  table.flags[grid::kHeadings] = 1;
  for (model::SheetPicture& p : page.pictures) {
    p.x += kHeadingColumnWidth;
    p.y += kHeadingRowHeight;
  }
  for (model::SheetTextBox& t : page.text_boxes) {
    t.x += kHeadingColumnWidth;
    t.y += kHeadingRowHeight;
  }
  for (model::SheetShape& s : page.shapes) {
    s.x += kHeadingColumnWidth;
    s.y += kHeadingRowHeight;
  }
  for (model::SheetChart& c : page.charts) {
    if (c.placement == model::SheetChartPlacement::Unplaced) continue;
    c.x += kHeadingColumnWidth;
    c.y += kHeadingRowHeight;
  }
}

}  // namespace kestrevane::parser::xlsx
