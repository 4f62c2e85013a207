/*
 * Reads DrawingML tables and table styles and settles how each cell looks. read_table_styles
 * builds the style map from the deck's own styles plus built-in ones, and read_table receives it
 * through its TableContext. read_table first collects rows and cells in temporary states, then
 * makes a second pass that applies the style, the theme font and the span limits, because the last
 * row and the column count are not known earlier. A cell's own formatting comes first, then the
 * part for its region, then the whole-table part. Both read_table and read_table_style_part expect
 * the reader just past the opening tag and consume the matching end tag.
 */
#include "kestrevane/parser/pptx/pptx_deck_tables.h"

#include <algorithm>
#include <cmath>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/model/block.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"

namespace kestrevane::parser::pptx {

namespace {

constexpr double kTableEmuPerPt = 12700.0;
constexpr std::size_t kMaxUngriddedColumns = 1024;
// A name's position here is its index in TableStyle::parts, so the order has to agree with
// kWholeTbl, kBand1H and the other region constants used by style_cell.
constexpr std::string_view kRegions[] = {"wholeTbl", "band1H", "band2H", "firstRow", "lastRow", "firstCol", "lastCol"};

std::optional<std::int64_t> table_int_attr(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text ? qv::base::parse_i64(*text) : std::nullopt;
}

// Anything but "1" or "true" is false, including a missing attribute.
bool flag_attr(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text && (*text == "1" || *text == "true");
}

model::LineStyle solid_line(double width, model::Rgb color) { return model::LineStyle{width, color}; }

std::optional<model::Rgb> scheme(const Theme& theme, const ColorMap& map, std::string_view name) {
  return drawingml::resolve_scheme_color(theme.colors, map, name);
}

}  // namespace

// f is the share of the colour that is kept: 1 leaves it unchanged and 0 gives white. A channel of
// 0 with f 0.2 becomes 255 - 255 * 0.2 = 204.
model::Rgb tint_toward_white(model::Rgb color, double f) {
  auto channel = [f](std::uint8_t c) {
    const double v = std::round(255.0 - (255.0 - static_cast<double>(c)) * f);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  return model::Rgb{channel(color.r), channel(color.g), channel(color.b)};
}

// Reads one region of a style up to that region's end tag. The flags record which enclosing
// element is open, because the same colour elements serve borders, fills and text, and their place
// alone decides where the colour goes. A reader error or the end of input returns what was
// gathered so far.
TableStylePart read_table_style_part(xml::Reader& reader, std::string_view region, const Theme& theme,
                                     const ColorMap& color_map) {
  TableStylePart part;
  bool in_tc_style = false, in_bdr = false, in_fill = false, in_solid = false, in_fill_ref = false;
  bool in_tx_style = false, in_font_ref = false;
  std::optional<std::size_t> side;
  double width = 1.0;
  // Kept apart so that a colour given directly in the text style beats the one inside fontRef,
  // whichever is read first.
  std::optional<model::Rgb> direct_text, font_ref_text;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End)) {
      // Tested before the other end tags, so the caller's loop resumes after this region.
      if (name == region) break;
      if (name == "tcStyle") in_tc_style = false;
      else if (name == "tcBdr") in_bdr = false;
      else if (name == "fill") in_fill = false;
      else if (name == "solidFill") in_solid = false;
      else if (name == "fillRef") in_fill_ref = false;
      else if (name == "tcTxStyle") in_tx_style = false;
      else if (name == "fontRef") in_font_ref = false;
      else if (name == "left" || name == "right" || name == "top" || name == "bottom" || name == "insideH" ||
               name == "insideV")
        side.reset();
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    static constexpr std::string_view kSides[] = {"left", "right", "top", "bottom", "insideH", "insideV"};
    if (name == "tcStyle" && start) {
      in_tc_style = true;
    } else if (name == "tcBdr" && start) {
      // Borders count only inside tcStyle. While in_bdr is set, fill elements are not taken as the
      // cell's fill, since a border line carries a solidFill of its own.
      in_bdr = in_tc_style;
    } else if (in_bdr && start && std::find(std::begin(kSides), std::end(kSides), name) != std::end(kSides)) {
      // The index into kSides is also the index into borders, so this order must match kLeft,
      // kRight, kTop, kBottom, kInsideH and kInsideV.
      side = static_cast<std::size_t>(std::find(std::begin(kSides), std::end(kSides), name) - std::begin(kSides));
      // Each side starts again at 1 point, so the width of the previous side does not carry over.
      width = 1.0;
    } else if (name == "ln" && side) {
      const auto w = attr_value(e, "w");
      // Widths are in EMU: 12700 gives 1 point and 38100 gives 3. Missing, unreadable or
      // non-finite text keeps the current width.
      if (const auto v = w ? qv::base::parse_f64(*w) : std::nullopt; v && std::isfinite(*v)) width = *v / kTableEmuPerPt;
    } else if (name == "lnRef" && side) {
      const auto idx = attr_value(e, "idx");
      const auto n = idx ? qv::base::parse_u64(*idx) : std::nullopt;
      // The index counts from 1, so idx 2 picks line_styles[1]. Zero or an index past the theme's
      // list keeps the current width.
      if (n && *n >= 1 && *n <= theme.line_styles.size())
        width = static_cast<double>(theme.line_styles[*n - 1].width_emu) / kTableEmuPerPt;
    } else if (name == "fill" && start) {
      in_fill = in_tc_style && !in_bdr;
    } else if (name == "solidFill" && start) {
      // A solidFill is accepted inside fill or directly under tcStyle, but not within the borders.
      in_solid = in_fill || (in_tc_style && !in_bdr);
    } else if (name == "fillRef" && start) {
      in_fill_ref = in_tc_style && !in_bdr;
    } else if (name == "tcTxStyle") {
      // A missing attribute leaves bold undecided, so another part can still set it; a value other
      // than "on" turns it off.
      if (const auto b = attr_value(e, "b")) part.bold = *b == "on";
      if (start) in_tx_style = true;
    } else if (name == "fontRef" && in_tx_style) {
      const auto idx = attr_value(e, "idx");
      const std::string_view slot = idx ? qv::base::trim_white_space(*idx) : std::string_view();
      // An index other than major or minor clears the font family.
      part.font_family = slot == "major" ? theme.major_latin_font
                         : slot == "minor" ? theme.minor_latin_font
                                           : std::nullopt;
      if (start) in_font_ref = true;
    } else if (drawingml::is_color_element(name)) {
      const drawingml::DrawingColor color = drawingml::read_color(reader, e, theme.colors, color_map);
      if (side) {
        // The border is built when its colour arrives, so the width must be known by then. That
        // holds because the colour is nested inside the ln or lnRef that sets the width. A side
        // without a resolved colour stays unset.
        if (color.color) part.borders[*side] = solid_line(width, *color.color);
      } else if (in_solid || in_fill_ref) {
        part.fill = color.color;
        part.fill_opacity = color.alpha;
      } else if (in_font_ref) {
        font_ref_text = color.color;
      } else if (in_tx_style) {
        direct_text = color.color;
      }
    }
  }
  part.text_color = direct_text ? direct_text : font_ref_text;
  return part;
}

// A style enters the map only at its end tag, so one cut short by a syntax error is dropped while
// the finished ones are returned. A style without a styleId is skipped, and a repeated id keeps
// the last definition.
TableStyleMap read_table_style_text(std::string_view xml, const Theme& theme, const ColorMap& color_map) {
  TableStyleMap styles;
  xml::Reader reader(xml);
  std::optional<std::string> id;
  TableStyle current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return styles;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start) && name == "tblStyle") {
      id = attr_value(e, "styleId");
      current = TableStyle{};
    } else if (e.is(xml::EventKind::Start) && id) {
      for (std::size_t r = 0; r < std::size(kRegions); ++r)
        if (name == kRegions[r]) current.parts[r] = read_table_style_part(reader, name, theme, color_map);
    } else if (e.is(xml::EventKind::End) && name == "tblStyle" && id) {
      styles.insert_or_assign(*id, current);
      id.reset();
    }
  }
}

// Supplies styles that a deck may name by id without defining them. They are derived from the
// theme's colours, so nothing is added unless both lt1 and dk1 resolve, and a style whose own
// colour does not resolve is left out.
void add_builtin_table_styles(TableStyleMap& styles, const Theme& theme, const ColorMap& color_map) {
  static constexpr std::pair<std::string_view, std::string_view> kBuiltins[] = {
      {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", "dk1"},     {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", "accent1"},
      {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}", "accent2"}, {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", "accent3"},
      {"{00A15C55-8517-42AA-B614-E9B94910E393}", "accent4"}, {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", "accent5"},
      {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", "accent6"}};
  const auto light = scheme(theme, color_map, "lt1");
  const auto dark = scheme(theme, color_map, "dk1");
  if (!light || !dark) return;
  for (const auto& [guid, name] : kBuiltins) {
    // A definition from the deck itself takes precedence over the built-in one.
    if (styles.contains(std::string(guid))) continue;
    const auto c = scheme(theme, color_map, name);
    if (!c) continue;
    const model::LineStyle border = solid_line(1.0, *light);
    TableStyle style;
    TableStylePart whole;
    whole.borders.fill(border);
    // Keeping a tenth of the colour gives a pale base: a channel of 0 becomes 230 after rounding.
    // The band below keeps a fifth and is a little darker.
    whole.fill = tint_toward_white(*c, 0.1);
    whole.text_color = *dark;
    style.parts[kWholeTbl] = whole;
    TableStylePart band;
    band.fill = tint_toward_white(*c, 0.2);
    // Only the first band is set. Rows of the second band find no part of their own and show the
    // whole-table fill, which makes the stripes.
    style.parts[kBand1H] = band;
    TableStylePart strong;
    strong.fill = *c;
    strong.text_color = *light;
    style.parts[kFirstCol] = strong;
    style.parts[kLastCol] = strong;
    // One part is reused and changed between copies, so the order matters: the columns are stored
    // before any edge is set, the first row gets a bottom line, and that line is removed again
    // before the last row gets its top line.
    strong.borders[kBottom] = border;
    style.parts[kFirstRow] = strong;
    strong.borders[kBottom].reset();
    strong.borders[kTop] = border;
    style.parts[kLastRow] = strong;
    styles.insert_or_assign(std::string(guid), std::move(style));
  }
}

TableStyleMap read_table_styles(const qv::zip::Archive& archive, const Theme& theme, const ColorMap& color_map) {
  TableStyleMap styles;
  if (const auto text = read_part_text(archive, "ppt/tableStyles.xml"))
    styles = read_table_style_text(*text, theme, color_map);
  // Runs after the deck's styles are read, since it fills in just the ids that are still absent.
  add_builtin_table_styles(styles, theme, color_map);
  return styles;
}

// Stretches or shrinks the columns to a joint width and keeps their proportions: 100 and 300
// scaled to 200 become 50 and 150.
void scale_column_widths(std::vector<double>& widths, double width) {
  double total = 0.0;
  for (const double w : widths) total += w;
  // Writing the tests as !(x > 0.0) also catches NaN. Without a usable width or total the columns
  // stay as they are, which avoids a division by zero.
  if (!(width > 0.0) || !(total > 0.0) || !std::isfinite(width) || !std::isfinite(total)) return;
  for (double& w : widths) w *= width / total;
}

namespace {

// One cell as it is read, before the table style and spans are settled.
struct CellState {
  model::TableCell cell;
  // no_fill records an explicit noFill, which differs from a cell that says nothing: it keeps the
  // style's fill out.
  bool h_merge = false, v_merge = false, no_fill = false;
  std::uint32_t grid_span = 1, row_span = 1;
  std::array<std::optional<model::LineStyle>, 4> sides;  // left, right, top, bottom
  // Sides with an explicit noFill. They remove a border that the table style would otherwise draw.
  std::array<bool, 4> side_no_fill{};
  std::vector<model::Block> blocks;
};

// Cells wait here until the whole table is read, and are moved into row.cells once their style and
// spans are settled.
struct RowState {
  model::TableRow row;
  std::vector<CellState> cells;
};

// A border line while its element is open. It starts at 12700 EMU, which is 1 point, and draws
// nothing unless a colour is found.
struct LineState {
  std::size_t side = 0;
  double width_emu = 12700.0;
  std::optional<model::Rgb> color;
  model::DashStyle dash = model::DashStyle::Solid;
};

model::DashStyle preset_dash(std::string_view name) {
  static constexpr std::pair<std::string_view, model::DashStyle> kDashes[] = {
      {"dash", model::DashStyle::Dash},           {"dot", model::DashStyle::Dot},
      {"dashDot", model::DashStyle::DashDot},     {"sysDot", model::DashStyle::ShortDot},
      {"sysDash", model::DashStyle::ShortDash},   {"lgDash", model::DashStyle::LongDash},
      {"sysDashDot", model::DashStyle::ShortDashDot}, {"lgDashDot", model::DashStyle::LongDashDot},
      {"sysDashDotDot", model::DashStyle::ShortDashDotDot}, {"lgDashDotDot", model::DashStyle::LongDashDotDot}};
  for (const auto& [key, dash] : kDashes)
    if (name == key) return dash;
  // An unknown or empty name is drawn as a solid line.
  return model::DashStyle::Solid;
}

// A cell's text is read as a shape's is, from an empty list style: table text inherits
// none of the part's placeholder, master or presentation styles.
ShapeTreeText cell_text_context(const TableContext& ctx) {
  ShapeTreeText text;
  // Starts from the slide's text context when there is one; the fields set below replace its theme
  // and inherited styles.
  if (ctx.text) text = *ctx.text;
  text.theme.colors = ctx.theme->colors;
  text.theme.color_map = *ctx.color_map;
  text.theme.fonts = ctx.theme->fonts();
  text.default_style = {};
  text.placeholders = nullptr;
  return text;
}

// Bulleted cell text takes the table style as plain text does.
template <class Each>
void each_cell_run(model::TableCell& cell, Each&& each) {
  for (auto& block : cell.blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      for (auto& run : paragraph->runs) each(run);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (auto& item : list->items)
        for (auto& item_paragraph : item.paragraphs)
          for (auto& run : item_paragraph.runs) each(run);
    }
  }
}

// Fills only what is still unset, so the first part applied wins. style_cell relies on this by
// applying the region's part before the whole-table part.
void apply_style_part(CellState& state, const TableStylePart& part) {
  model::TableCell& cell = state.cell;
  // Opacity is taken together with the fill, so it never comes from a different part than the
  // colour.
  if (!state.no_fill && !cell.fill && part.fill) {
    cell.fill = part.fill;
    cell.fill_opacity = part.fill_opacity;
  }
  each_cell_run(cell, [&](model::Run& run) {
    if (!run.style.font_family && part.font_family) run.style.font_family = part.font_family;
    if (!run.style.color && part.text_color) run.style.color = part.text_color;
    if (run.style.bold == model::TriState::NotSet && part.bold)
      run.style.bold = *part.bold ? model::TriState::On : model::TriState::Off;
  });
}

// Picks one region for the cell by its place, applies that part and the whole-table part, then
// works out the borders. look holds the table's switches in the order in which read_table fills
// them.
void style_cell(CellState& state, const TableStyle& style, std::size_t r, std::size_t rows, std::size_t i,
                std::size_t grid, const std::array<bool, 6>& look) {
  const auto [first_row, last_row, first_col, last_col, band_row, band_col] = look;
  (void)band_col;  // table styles carry no column bands
  std::optional<std::size_t> region;
  const bool is_first = first_row && r == 0;
  const bool is_last = !is_first && last_row && r + 1 == rows && (!first_row || rows > 1);
  // The order of these tests is the precedence: a corner cell in the first row takes the row's
  // part, not the column's, and bands apply to cells no other region claimed.
  if (is_first) region = kFirstRow;
  else if (is_last) region = kLastRow;
  else if (first_col && i == 0) region = kFirstCol;
  else if (last_col && grid > 0 && i + 1 == grid) region = kLastCol;
  else if (band_row) region = ((first_row ? r - 1 : r) % 2 == 0) ? kBand1H : kBand2H;
  // A region the style does not define leaves this null, and the whole-table part alone applies.
  const TableStylePart* chosen = region && style.parts[*region] ? &*style.parts[*region] : nullptr;
  const TableStylePart* whole = style.parts[kWholeTbl] ? &*style.parts[kWholeTbl] : nullptr;
  if (chosen) apply_style_part(state, *chosen);
  if (whole) apply_style_part(state, *whole);
  // A cell that draws at least one border of its own takes none from the style.
  if (state.cell.borders) return;
  std::array<std::optional<model::LineStyle>, 4> sides;  // left, right, top, bottom
  if (whole) {
    // The outer borders apply at the table's edge and the inside ones between cells. In a table of
    // three rows, row 1 gets insideH above and below, while row 0 gets the top border above and
    // insideH below.
    sides[kTop] = r == 0 ? whole->borders[kTop] : whole->borders[kInsideH];
    sides[kBottom] = r + 1 == rows ? whole->borders[kBottom] : whole->borders[kInsideH];
    sides[kLeft] = i == 0 ? whole->borders[kLeft] : whole->borders[kInsideV];
    // Without grid columns the right edge cannot be recognised, so the inside border is used.
    sides[kRight] = grid > 0 && i + 1 == grid ? whole->borders[kRight] : whole->borders[kInsideV];
  }
  // The region's borders replace the whole-table ones side by side; a side it leaves unset keeps
  // the earlier line.
  if (chosen)
    for (std::size_t s = 0; s < 4; ++s)
      if (chosen->borders[s]) sides[s] = chosen->borders[s];
  // Comes last, so that an explicit noFill also removes a line set by the region.
  for (std::size_t s = 0; s < 4; ++s)
    if (state.side_no_fill[s]) sides[s].reset();
  if (std::none_of(sides.begin(), sides.end(), [](const auto& s) { return s.has_value(); })) return;
  // CellBorders takes top, bottom, left, right, unlike the array's left, right, top, bottom, hence
  // the reordering.
  state.cell.borders = model::CellBorders{sides[kTop], sides[kBottom], sides[kLeft], sides[kRight]};
}

}  // namespace

// Reads events up to the table's end tag and returns the finished table. While a cell's text body
// is open, events go to a ShapeReader; otherwise they update the open row, cell or line. A syntax
// error fails the whole table, unlike in the style readers, which keep what they have.
ConvertOutcome<model::Table> read_table(xml::Reader& reader, const TableContext& ctx) {
  const Theme& theme = *ctx.theme;
  const ColorMap& color_map = *ctx.color_map;
  const ShapeTreeText cell_text = cell_text_context(ctx);
  model::Table table;
  std::array<bool, 6> look{};
  std::optional<std::string> style_id;
  std::vector<RowState> rows;
  std::optional<RowState> row;
  std::optional<CellState> cell;
  std::optional<LineState> line;
  std::optional<ShapeReader> body;  // the open cell text body
  std::size_t body_depth = 0;
  bool in_tc_pr = false, in_style_id = false;
  // Tells which open fill the next colour belongs to; 0 means none, and colours are then ignored.
  std::uint8_t target = 0;  // 1 cell fill, 2 border line
  // Measured inside the tbl element, so an end tag that brings the depth below it must be the
  // table's own.
  const std::size_t base_depth = reader.depth();
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse("XML error in table: " + event.error());
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    const std::string_view name = e.local_name();
    // The text body takes the event before the table does. Otherwise a solidFill within a run's
    // properties would be taken for the fill of the cell.
    if (body) {
      // The depth falls below the one recorded inside txBody only at its own end tag. The body
      // must see that tag before its paragraphs are converted, and the table takes over again
      // after the reset.
      if (e.is(xml::EventKind::End) && reader.depth() < body_depth) {
        body->on_end(name);
        if (cell) cell->blocks = paragraphs_to_blocks(std::move(body->paragraphs()));
        body.reset();
      } else if (e.is(xml::EventKind::End)) {
        body->on_end(name);
      } else if (e.is(xml::EventKind::Start)) {
        body->on_start(reader, e);
      } else if (e.is(xml::EventKind::Empty)) {
        body->on_empty(e);
      } else {
        body->on_text(e);
      }
      continue;
    }
    if (e.is(xml::EventKind::End)) {
      if (reader.depth() < base_depth) break;  // the tbl's own end
      if (name == "tableStyleId") in_style_id = false;
      else if (name == "tcPr") in_tc_pr = false;
      else if (name == "solidFill") target = 0;
      else if ((name == "lnL" || name == "lnR" || name == "lnT" || name == "lnB") && line && cell) {
        // A line without a colour leaves its side unset, and the table style may still supply a
        // border there.
        if (line->color)
          cell->sides[line->side] = model::LineStyle{line->width_emu / kTableEmuPerPt, *line->color, line->dash};
        line.reset();
      } else if (name == "tc" && cell && row) {
        cell->cell.blocks = std::move(cell->blocks);
        // A span of 0 marks a cell covered by a neighbour: colspan 0 by one to the left, rowspan 0
        // by one above. When both flags are set the horizontal one decides.
        if (cell->h_merge) cell->cell.colspan = 0, cell->cell.rowspan = 1;
        else if (cell->v_merge) cell->cell.colspan = 1, cell->cell.rowspan = 0;
        else cell->cell.colspan = cell->grid_span, cell->cell.rowspan = cell->row_span;
        if (std::any_of(cell->sides.begin(), cell->sides.end(), [](const auto& s) { return s.has_value(); }))
          cell->cell.borders = model::CellBorders{cell->sides[kTop], cell->sides[kBottom], cell->sides[kLeft],
                                                  cell->sides[kRight]};
        row->cells.push_back(std::move(*cell));
        cell.reset();
      } else if (name == "tr" && row) {
        rows.push_back(std::move(*row));
        row.reset();
      }
      continue;
    }
    if (e.is(xml::EventKind::Text) && in_style_id) {
      if (const auto text = e.text()) style_id = std::string(qv::base::trim_white_space(text->view()));
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    if (name == "tblPr") {
      static constexpr std::string_view kLook[] = {"firstRow", "lastRow", "firstCol", "lastCol", "bandRow", "bandCol"};
      // style_cell unpacks these six flags by position, so the two orders must stay the same.
      for (std::size_t i = 0; i < 6; ++i) look[i] = flag_attr(e, kLook[i]);
    } else if (name == "tableStyleId" && start) {
      in_style_id = true;
    } else if (name == "gridCol") {
      // 914400 EMU gives a column of 72 points, and a negative width becomes 0. The number of
      // entries is later used as the column count.
      if (const auto w = table_int_attr(e, "w")) table.column_widths.push_back(std::max(0.0, static_cast<double>(*w) / kTableEmuPerPt));
    } else if (name == "tr" && !cell) {
      row.emplace();
      // PowerPoint's row height is a least height: a row grows with its text.
      if (const auto h = table_int_attr(e, "h"); h && *h >= 1) row->row.min_height = static_cast<double>(*h) / kTableEmuPerPt;
      // A self-closed row has no end tag to store it, so it is added here as an empty row.
      if (!start) rows.push_back(std::move(*row)), row.reset();
    } else if (name == "tc" && row && !cell) {
      cell.emplace();
      // A span below 1 would turn a real cell into a covered one.
      auto span = [&](std::string_view attr) {
        // A missing or unreadable value counts as 1, and the upper limit keeps the conversion to
        // 32 bits from wrapping.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(table_int_attr(e, attr).value_or(1), 1, UINT32_MAX));
      };
      cell->grid_span = span("gridSpan");
      cell->row_span = span("rowSpan");
      cell->h_merge = attr_value(e, "hMerge").has_value();
      cell->v_merge = attr_value(e, "vMerge").has_value();
      if (!start) {
        row->cells.push_back(std::move(*cell));
        cell.reset();
      }
    } else if (!cell) {
      continue;
    } else if (name == "txBody") {
      cell->blocks.clear();
      if (start) {
        body.emplace(cell_text, false);
        body->on_start(reader, e);
        // Taken after the start tag, so it is the depth inside txBody that the end test above
        // compares with.
        body_depth = reader.depth();
      }
    } else if (name == "tcPr") {
      // b gives 2, ctr gives 1 and another value gives 0; without the attribute the model's
      // default stays.
      if (const auto anchor = attr_value(e, "anchor"))
        cell->cell.vertical_alignment = *anchor == "b" ? 2 : *anchor == "ctr" ? 1 : 0;
      const auto l = table_int_attr(e, "marL"), r = table_int_attr(e, "marR"), t = table_int_attr(e, "marT"), b = table_int_attr(e, "marB");
      // Margins are stored on the cell only when at least one is given; a cell without them is
      // left to the table's default.
      if (l || r || t || b) {
        model::Insets m = cell->cell.margins.value_or(model::Insets{});
        if (l) m.left = static_cast<double>(*l) / kTableEmuPerPt;
        if (r) m.right = static_cast<double>(*r) / kTableEmuPerPt;
        if (t) m.top = static_cast<double>(*t) / kTableEmuPerPt;
        if (b) m.bottom = static_cast<double>(*b) / kTableEmuPerPt;
        cell->cell.margins = m;
      }
      // A self-closed tcPr has no children and no end tag, so the flag must not stay set.
      in_tc_pr = start;
    } else if (in_tc_pr && (name == "lnL" || name == "lnR" || name == "lnT" || name == "lnB")) {
      LineState state;
      state.side = name == "lnL" ? kLeft : name == "lnR" ? kRight : name == "lnT" ? kTop : kBottom;
      if (const auto w = table_int_attr(e, "w")) state.width_emu = static_cast<double>(*w);
      // A self-closed line has neither colour nor end tag, so it is not opened.
      if (start) line = state;
    } else if (line && name == "solidFill") {
      // The line is tested before the cell, because a border's solidFill also lies inside tcPr and
      // would otherwise colour the cell.
      target = 2;
    } else if (line && name == "noFill") {
      cell->side_no_fill[line->side] = true;
    } else if (line && name == "prstDash") {
      line->dash = preset_dash(attr_value(e, "val").value_or(""));
    } else if (in_tc_pr && name == "solidFill" && !line) {
      target = 1;
    } else if (in_tc_pr && name == "noFill" && !line) {
      // Drops a fill read earlier in this cell, and the flag keeps the style from adding one
      // later.
      cell->cell.fill.reset();
      cell->no_fill = true;
    } else if (target != 0 && drawingml::is_color_element(name)) {
      const drawingml::DrawingColor color = drawingml::read_color(reader, e, theme.colors, color_map);
      if (target == 1) {
        cell->cell.fill = color.color;
        cell->cell.fill_opacity = color.alpha;
      } else if (target == 2 && line) {
        line->color = color.color;
      }
    }
  }
  // 3.6 and 7.2 points are 45720 and 91440 EMU.
  table.default_cell_margins = model::Insets{3.6, 7.2, 3.6, 7.2};
  table.header_rows = look[0] ? 1 : 0;
  const TableStyle* style = nullptr;
  // A missing or unknown style id leaves the pointer null, and cells then keep just their own
  // formatting.
  if (style_id && ctx.styles)
    if (const auto found = ctx.styles->find(*style_id); found != ctx.styles->end()) style = &found->second;
  const std::size_t grid = table.column_widths.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].cells.size(); ++i) {
      CellState& state = rows[r].cells[i];
      if (style) style_cell(state, *style, r, rows.size(), i, grid, look);
      // Runs after the style, so the theme's minor font reaches only runs that got no font from
      // their text or the style.
      if (theme.minor_latin_font)
        each_cell_run(state.cell, [&](model::Run& cell_run) {
          if (!cell_run.style.font_family) cell_run.style.font_family = theme.minor_latin_font;
        });
      // Spans end at the grid's edges; without a grid, at a bound the writer can lay out.
      const std::size_t columns = grid != 0 ? grid : kMaxUngriddedColumns;
      // With 4 columns, a cell at index 2 that asks for 5 gets 4 - 2 = 2. A cell beyond the last
      // column gets 1, which keeps the unsigned subtraction from wrapping.
      if (state.cell.colspan > 1)
        state.cell.colspan = static_cast<std::uint32_t>(std::min<std::size_t>(state.cell.colspan, i < columns ? columns - i : 1));
      // In a table of 3 rows, a cell in row 1 that asks for 9 rows gets 3 - 1 = 2. Covered cells
      // with span 0 are left alone.
      if (state.cell.rowspan > 1)
        state.cell.rowspan = static_cast<std::uint32_t>(std::min<std::size_t>(state.cell.rowspan, rows.size() - r));
      rows[r].row.cells.push_back(std::move(state.cell));
    }
    table.rows.push_back(std::move(rows[r].row));
  }
  return table;
}

}  // namespace kestrevane::parser::pptx
