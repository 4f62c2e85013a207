// Slides and sheet pages.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "image/decode.h"
#include "image/limits.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/pages/page_setup.h"
#include "kestrevane/typst_gen/pages/write_pages.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/tables/table_fields.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/styled_text.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

// The program's picture limits, checked before any pixel is allocated.
constexpr std::uint32_t kSheetMaxPictureSide = 16384;
constexpr std::uint64_t kSheetMaxPicturePixels = 100'000'000;

bool png_is_opaque(const std::vector<std::uint8_t>& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  const bool has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool too_large = image.width > kSheetMaxPictureSide || image.height > kSheetMaxPictureSide ||
                         std::uint64_t{image.width} * image.height > kSheetMaxPicturePixels;
  if (!has_alpha || too_large) {
    png_image_free(&image);
    // A picture without an alpha channel is opaque; one too large to check is not taken.
    return !has_alpha;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) return false;
  }
  return true;
}

// GIF, BMP and TIFF through the image codecs, the header checked before any pixels.
bool raster_is_opaque(std::span<const std::uint8_t> data) {
  namespace img = qv::image;
  const auto format = img::sniff_format(data);
  if (!format) return false;
  const auto size = img::read_image_size(data, *format);
  if (!size || !img::check_image_dimensions(size->width, size->height)) return false;
  const auto decoded = img::decode_image(data, *format);
  if (!decoded) return false;
  const img::Picture& picture = decoded.value();
  if (!img::has_alpha(picture.layout)) return true;
  const std::size_t step = static_cast<std::size_t>(img::channels(picture.layout));
  for (std::size_t i = step - 1; i < picture.pixels.size(); i += step)
    if (picture.pixels[i] != 255) return false;
  return true;
}

std::string sheet_rgb(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

bool is_plain_text_box(const model::FixedElement& element) {
  const auto* box = std::get_if<model::TextBoxShape>(&element.kind);
  return box && box->no_clip == 0 && (!box->text_rotation || *box->text_rotation == 0) &&
         (!box->rotation || *box->rotation == 0);
}

bool contains(const model::FixedElement& outer, const model::FixedElement& inner) {
  return outer.x <= inner.x + 0.01 && outer.y <= inner.y + 0.01 &&
         inner.x + inner.width <= outer.x + outer.width + 0.01 &&
         inner.y + inner.height <= outer.y + outer.height + 0.01;
}

}  // namespace

bool is_opaque_full_page_picture(Size2 page, const model::FixedElement& element) {
  const auto* image = std::get_if<model::Image>(&element.kind);
  if (!image) return false;
  if (image->rotation && *image->rotation != 0) return false;
  if (image->clip_path || image->view_rect) return false;
  if (!(element.x <= 0.5 && element.y <= 0.5)) return false;
  if (!(element.x + element.width >= page.width - 0.5 && element.y + element.height >= page.height - 0.5)) {
    return false;
  }
  switch (image->format) {
    case model::ImageFormat::Jpeg: return true;
    case model::ImageFormat::Png: return png_is_opaque(image->data);
    case model::ImageFormat::Svg: return false;
    default: return raster_is_opaque(image->data);
  }
}

ConvertOutcome<void> write_slide_page(std::string& out, const model::FixedPage& page, TypstGenContext& context,
                                      const ConvertOptions& options) {
  const Size2 size = apply_page_size_option(page.width, page.height, options);
  context.flow_page_mode = false;
  context.container_width.reset();
  // Switched off for good, so outside the slide's own scope.
  write_page_part_switch_offs(out, context, false, false, false, false);
  // The slide's page rule lives in a scope of its own: every rule in force lengthens each
  // style look-up the engine makes, so one rule per slide would make a deck's cost grow
  // with the square of its slides.
  out += "#[#set page(width: " + pt(size.width) + ", height: " + pt(size.height) + ", margin: 0pt, fill: ";
  if (page.background_gradient && !page.background_gradient->empty()) {
    // Stops come in file order; the shared writer sorts them as the engine needs.
    shapes::write_gradient_paint(out, *page.background_gradient, page.background_angle, std::nullopt,
                                 page.background_path);
  } else if (page.background_color) {
    out += sheet_rgb(*page.background_color);
  } else {
    out += "white";
  }
  out += ")\n\n";
  context.page_fill_in_force = true;
  std::vector<std::size_t> covering;
  for (std::size_t i = 0; i < page.elements.size(); ++i) {
    if (is_opaque_full_page_picture(size, page.elements[i])) covering.push_back(i);
  }
  {
    const SlideContentScope slide(true);
    for (std::size_t i = 0; i < page.elements.size(); ++i) {
      const model::FixedElement& element = page.elements[i];
      const bool hidden = is_plain_text_box(element) &&
                          std::any_of(covering.begin(), covering.end(), [&](std::size_t picture) {
                            return picture > i && contains(page.elements[picture], element);
                          });
      if (hidden) continue;
      auto written = write_fixed_element(out, element, page.height, context);
      if (!written) return written;
    }
  }
  for (const model::LinkArea& area : page.links) {
    if (!(area.width > 0 && area.height > 0)) continue;
    const std::optional<std::string> destination = format_link_target(area.target);
    if (!destination) continue;
    out += "#place(top + left, dx: " + pt(area.x) + ", dy: " + pt(area.y) + ")[#link(" + *destination +
           ")[#box(width: " + pt(area.width) + ", height: " + pt(area.height) + ")]]\n";
  }
  out += "]\n";
  return {};
}

namespace {

// The tops of the sheet table's rows as written, from its first row, as far as every row
// above has a height.
struct SheetRowTops {
  std::vector<double> tops;  // tops[k] for the known rows, and the bottom of the last known one
  bool complete = false;     // every row has a height
};

SheetRowTops sheet_row_tops(const model::Table& table) {
  SheetRowTops out;
  out.tops.push_back(0.0);
  for (const model::TableRow& row : table.rows) {
    if (!row.exact_height || !std::isfinite(*row.exact_height) || *row.exact_height < 0) return out;
    out.tops.push_back(out.tops.back() + *row.exact_height);
  }
  out.complete = !table.rows.empty();
  return out;
}

struct SheetRowAnchor {
  std::size_t row = 0;
  double offset = 0.0;  // of the drawing's top below the row's top
};

// The row a drawing starts in; past the last row, the last row. None in the first row (it
// always prints on the table's first page) and where the row tops are not known.
std::optional<SheetRowAnchor> sheet_row_anchor(const SheetRowTops& rows, double y) {
  const std::size_t known = rows.tops.size() - 1;
  if (known == 0 || !std::isfinite(y)) return std::nullopt;
  std::size_t k = static_cast<std::size_t>(std::upper_bound(rows.tops.begin(), rows.tops.end(), y) - rows.tops.begin());
  if (k == 0) return std::nullopt;
  --k;
  if (k >= known) {
    if (!rows.complete) return std::nullopt;
    k = known - 1;
  }
  if (k == 0) return std::nullopt;
  return SheetRowAnchor{k, y - rows.tops[k]};
}

// ", footer: …": plain, half-raised, or standing on the row grid at its distance.
void write_sheet_footer(std::string& out, const model::HeaderFooter& footer, const model::SheetPage& page, double W,
                        TypstGenContext& context) {
  const model::PageMargins& m = page.margins;
  const bool fields = paragraphs_have_page_fields(footer.paragraphs);
  if (page.footer_kind == 1) {
    const double u = page.row_unit && *page.row_unit > 0 && std::isfinite(*page.row_unit) ? *page.row_unit : 1.0;
    const double k = std::floor(footer.distance.value_or(0.0) / u + 1e-9);
    const double height = std::round((m.bottom - u * (k + 2)) * 100) / 100;
    if (height > 0 && std::isfinite(height)) {
      std::vector<std::optional<double>> offsets;
      for (const model::ParagraphFragment& paragraph : footer.paragraphs) {
        const auto y = runs_scaled_descent(header_paragraph_runs(paragraph), u);
        const double e = paragraph.sheet_flag ? 1.0 : 0.0;
        if (y) {
          const double offset = std::round((std::round(*y + k + 2) - e - (k + 2)) * u * 100) / 100;
          offsets.push_back(std::isfinite(offset) ? std::optional(offset) : std::nullopt);
        } else {
          offsets.push_back(std::nullopt);
        }
      }
      const auto first = std::find_if(offsets.begin(), offsets.end(), [](const auto& o) { return o.has_value(); });
      out += ", footer-descent: 0pt, footer: ";
      if (fields) out += "context ";
      out += "block(width: 100%, height: " + pt(height) + ")[#set text(bottom-edge: " +
             (first != offsets.end() ? pt(**first) : std::string("\"descender\"")) +
             "); #place(bottom, block(width: 100%)[";
      write_sheet_header_footer(out, footer, W, m.left, m.right, context, false, &offsets);
      out += "])]";
      return;
    }
  }
  if (footer_needs_half_raise(footer.paragraphs)) {
    // Measured at the footer's own width: unbounded, its section columns collapse and the
    // text, wrapped letter by letter, would lift the footer into the cells.
    out += ", footer: context { let footer_content = block(width: 100%)[";
    write_sheet_header_footer(out, footer, W, m.left, m.right, context, false, nullptr);
    out += "]; move(dy: -measure(footer_content, width: " + pt(std::max(W - m.left - m.right, 0.0)) +
           ").height / 2)[#footer_content] }";
    return;
  }
  out += fields ? ", footer: context [" : ", footer: [";
  write_sheet_header_footer(out, footer, W, m.left, m.right, context, false, nullptr);
  out += "]";
}

// Excel's N printer dots across the paper stand N - 1 steps apart from edge to edge.
struct PaperStretch {
  double x = 1.0;
  double y = 1.0;
};

// Only content that prints on one page can be stretched whole.
std::optional<PaperStretch> paper_stretch(const model::SheetPage& page, double width, double height, bool one_page) {
  if (page.printer != model::SheetPrinter::Windows || !one_page) return std::nullopt;
  constexpr double kDotsPerPoint = 600.0 / 72.0;
  const double across = std::round(width * kDotsPerPoint);
  const double down = std::round(height * kDotsPerPoint);
  if (!std::isfinite(across) || !std::isfinite(down) || across < 2 || down < 2) return std::nullopt;
  return PaperStretch{across / (across - 1), down / (down - 1)};
}

// Six decimals, whatever the locale: a millionth of a percent is a 0.00001 pt across a page.
std::string percent(double ratio) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, ratio * 100, std::chars_format::fixed, 6);
  if (written.ec != std::errc{}) return "100%";
  return std::string(buffer, written.ptr) + "%";
}

// The stretch about the paper's top left corner, for content whose corner stands at
// (`left`, `top`).
std::string stretch_open(const PaperStretch& stretch, double left, double top) {
  return "#pad(left: " + pt(left * (stretch.x - 1)) + ", top: " + pt(top * (stretch.y - 1)) + ")[#scale(x: " +
         percent(stretch.x) + ", y: " + percent(stretch.y) + ", origin: top + left, reflow: false)[\n";
}

// Headers and footers stand on the same dots as the page body: the part after `key` in
// `part` ("…, footer: EXPR") stretches about the paper's corner from wherever it lands.
void stretch_page_part(std::string& part, std::string_view key, const PaperStretch& stretch) {
  const std::size_t at = part.find(key);
  if (at == std::string::npos) return;
  const std::size_t start = at + key.size();
  const std::string expression = part.substr(start);
  part.resize(start);
  part += "context { let at = here().position(); move(dx: at.x * " + num(stretch.x - 1) + ", dy: at.y * " +
          num(stretch.y - 1) + ", scale(x: " + percent(stretch.x) + ", y: " + percent(stretch.y) +
          ", origin: top + left, reflow: false, " + expression + ")) }";
}

}  // namespace

ConvertOutcome<void> write_sheet_page(std::string& out, const model::SheetPage& page, TypstGenContext& context,
                                      const ConvertOptions& options) {
  const SheetPrintSettings print{model::sheet_grid::print_scale(page.table), model::sheet_grid::centred_across(page.table),
                                 model::sheet_grid::centred_down(page.table)};
  return write_sheet_page(out, page, print, context, options);
}

ConvertOutcome<void> write_sheet_page(std::string& out, const model::SheetPage& page,
                                      const SheetPrintSettings& print, TypstGenContext& context,
                                      const ConvertOptions& options) {
  const Size2 size = apply_page_size_option(page.width, page.height, options);
  context.flow_page_mode = false;
  context.container_width.reset();
  const model::PageMargins& m = page.margins;
  const double W = size.width;
  double columns = 0;
  for (const double width : page.table.column_widths) columns += finite_or(width, 0.0);
  double pad = 0;
  bool centred = false;
  if (print.centred) {
    pad = std::floor((W - m.left - m.right - columns) * 0.5 + m.left + 1e-9) - 1 - m.left;
    centred = std::isfinite(pad) && pad > 0;
  }
  const std::optional<double> s = print.scale;
  bool scaled = s && *s > 0 && *s < 1;
  double dx = 0;
  double dy = 0;
  if (scaled) {
    const double x = centred ? std::max((std::ceil((W - m.left - m.right) / *s) * *s - columns) * 0.5 - *s, 0.0) : 0.0;
    dx = std::round((std::floor(m.left / *s) * *s + x - ((centred ? pad : 0.0) + m.left)) * 1000) / 1000;
    dy = std::round((std::floor(m.top / *s) * *s - m.top) * 1000) / 1000;
    scaled = std::isfinite(dx) && std::isfinite(dy);
  }
  // Centred down the page only where the whole table fits on it and its height is known.
  double top_pad = 0;
  bool fits = false;  // the whole table, of known height, on this page
  {
    const SheetRowTops tops = sheet_row_tops(page.table);
    const double room = size.height - m.top - m.bottom - tops.tops.back();
    fits = tops.complete && !table_omits_row_heights(page.table) && std::isfinite(room) && room >= 0 &&
           std::none_of(page.charts.begin(), page.charts.end(), [](const model::SheetChart& chart) {
             return chart.placement == model::SheetChartPlacement::Unplaced;
           });
    if (print.centred_vertically && tops.complete && std::isfinite(room) && room > 0) top_pad = std::floor(room * 0.5);
  }
  const std::optional<PaperStretch> stretch = paper_stretch(page, W, size.height, page.one_printed_page || fits);
  // The table's top left corner on the page.
  const double x0 = (scaled ? dx : 0.0) + (centred ? pad : 0.0) + m.left;
  const double y0 = (scaled ? dy : 0.0) + m.top + top_pad;
  const bool has_drawings =
      std::any_of(page.charts.begin(), page.charts.end(),
                  [](const auto& chart) { return chart.placement != model::SheetChartPlacement::Unplaced; }) ||
      !page.pictures.empty() || !page.shapes.empty() || !page.text_boxes.empty();
  std::string layer;
  std::string marker;
  std::vector<std::size_t> row_marks;
  std::string row_label;
  if (has_drawings) {
    const markup::GlyphPacingScope unscaled(1.0);
    const std::uint64_t number = context.sheet_drawing_counter++;
    const std::string label = "zvk-sheet-drawings-" + std::to_string(number);
    row_label = "zvk-sheet-row-" + std::to_string(number) + "-";
    marker = "#block(width: 100%, height: 0pt, spacing: 0pt)[#metadata(none)<" + label + ">]";
    const SheetRowTops tops = scaled ? SheetRowTops{} : sheet_row_tops(page.table);
    std::string fixed;  // every drawing on the marker's page
    std::string moved;  // the same drawings in order, those below the first row following it
    // A drawing below the table's first page would be drawn off that page: it follows the
    // row it starts in, wherever the table puts that row.
    const auto add = [&](const std::string& piece, double y) {
      fixed += piece;
      const std::optional<SheetRowAnchor> anchor = sheet_row_anchor(tops, y);
      if (!anchor) {
        moved += "if first == here().page() [" + piece + "]; ";
        return;
      }
      row_marks.push_back(anchor->row);
      moved += "{ let at = query(<" + row_label + std::to_string(anchor->row) +
               ">); let spot = if at.len() != 0 { at.first().location() } else { none }; let page = if spot == none "
               "{ first } else { spot.page() }; if page == here().page() { place(top + left, dy: if spot == none or "
               "page == first { 0pt } else { spot.position().y + " +
               pt(anchor->offset - y0 - y) + " })[" + piece + "] } }; ";
    };
    for (const model::SheetPicture& picture : page.pictures) {
      std::string piece;
      write_sheet_drawing(piece, sheet_drawing::Picture{&picture}, x0, y0 + picture.y, context);
      add(piece, picture.y);
    }
    for (const model::SheetTextBox& box : page.text_boxes) {
      std::string piece;
      write_sheet_drawing(piece, sheet_drawing::TextBox{&box}, x0, y0 + box.y, context);
      add(piece, box.y);
    }
    for (const model::SheetShape& shape : page.shapes) {
      std::string piece;
      write_sheet_drawing(piece, sheet_drawing::Shape{&shape}, x0, y0 + shape.y, context);
      add(piece, shape.y);
    }
    for (const model::SheetChart& chart : page.charts) {
      if (chart.placement == model::SheetChartPlacement::Unplaced) continue;
      std::string piece;
      write_sheet_drawing(piece, sheet_drawing::Chart{chart.height * chart.scale, &chart}, x0, y0 + chart.y, context);
      add(piece, chart.y);
    }
    if (row_marks.empty()) {
      layer = "context { let marker = query(<" + label +
              ">); if marker.len() != 0 and marker.first().location().page() == here().page() [" + fixed + "] }";
    } else {
      layer = "context { let marker = query(<" + label +
              ">); let first = if marker.len() != 0 { marker.first().location().page() } else { none }; " + moved + "}";
    }
    std::sort(row_marks.begin(), row_marks.end());
    row_marks.erase(std::unique(row_marks.begin(), row_marks.end()), row_marks.end());
  }
  const model::HeaderFooter* header = page.header ? &*page.header : nullptr;
  const model::HeaderFooter* footer = page.footer ? &*page.footer : nullptr;
  // Excel sets cell text without kerning: kerned, a line of Calibri 11 runs a point short.
  out += "#set text(kerning: false)\n";
  if (!has_drawings && !header && !footer) {
    write_page_setup_line(out, W, size.height, {m.top, m.bottom, m.left, m.right});
    write_page_part_switch_offs(out, context, false, false, false, false);
  } else {
    out += "#set page(width: " + pt(W) + ", height: " + pt(size.height) + ", margin: (top: " + pt(m.top) +
           ", bottom: " + pt(m.bottom) + ", left: " + pt(m.left) + ", right: " + pt(m.right) + ")";
    if (header) {
      std::string part = paragraphs_have_page_fields(header->paragraphs) ? ", header: context [" : ", header: [";
      write_sheet_header_footer(part, *header, W, m.left, m.right, context, true, nullptr);
      part += "]";
      if (stretch) stretch_page_part(part, ", header: ", *stretch);
      out += part;
    } else if (context.header_in_force) {
      out += ", header: none";
    }
    if (footer) {
      std::string part;
      write_sheet_footer(part, *footer, page, W, context);
      if (stretch) stretch_page_part(part, ", footer: ", *stretch);
      out += part;
    } else if (context.footer_in_force) {
      out += ", footer: none";
    }
    if (has_drawings) {
      out += ", foreground: " + (stretch ? "place(top + left, scale(x: " + percent(stretch->x) + ", y: " +
                                               percent(stretch->y) + ", origin: top + left, reflow: false, " + layer +
                                               "))"
                                         : layer);
    } else if (context.foreground_borders) {
      out += ", foreground: none";
    }
    if (context.background_borders) out += ", background: none";
    out += ")\n";
    context.header_in_force = header != nullptr;
    context.footer_in_force = footer != nullptr;
    context.foreground_borders = has_drawings;
    context.background_borders = false;
  }
  out += "\n";
  if (stretch) out += stretch_open(*stretch, m.left, m.top);
  if (scaled) {
    out += "#pad(left: " + pt(dx) + ", right: " + pt(-dx) + ", top: " + pt(dy) + ", bottom: " + pt(-dy) + ")[\n";
  }
  if (centred) out += "#pad(left: " + pt(pad) + ")[\n";
  if (top_pad > 0) out += "#pad(top: " + pt(top_pad) + ")[\n";
  out += marker;
  {
    const double factor = s && std::isfinite(*s) ? *s : 1.0;
    const markup::GlyphPacingScope table_scale(factor > 0 ? std::optional(factor) : std::nullopt);
    const markup::NaturalAdvancesScope mac_advances(page.printer == model::SheetPrinter::Mac);
    context.sheet_row_marks = std::move(row_marks);
    context.sheet_row_label = row_label;
    context.sheet_layer_allowed = page.one_printed_page && !options.sheet_lines_in_cells;
    // Excel for Mac's fills reach a dot of its 300 to the inch.
    context.sheet_fill_reach = 72.0 / (page.printer == model::SheetPrinter::Mac ? 300.0 : 600.0);
    auto written = write_table_block(out, page.table, context);
    context.sheet_layer_allowed = false;
    context.sheet_row_marks.clear();
    if (!written) return written;
  }
  if (has_drawings || !page.charts.empty()) {
    out += "\n";
    for (const model::SheetChart& chart : page.charts) {
      if (chart.placement != model::SheetChartPlacement::Unplaced) continue;
      auto written = write_chart_block(out, chart.chart, context);
      if (!written) return written;
      out += "\n";
    }
  }
  if (top_pad > 0) out += "\n]\n";
  if (centred) out += "\n]\n";
  if (scaled) out += "]\n";
  if (stretch) out += "]]\n";
  return {};
}

}  // namespace kestrevane::typst_gen
