/*
 * Reads two kinds of drawn object from the sheet drawings of an XLSX workbook: straight lines and
 * connectors, and shapes that hold text. `collect` opens the workbook, loads the theme and hands
 * each drawing's text to one of two scanners, which walk the XML events and keep flags for the
 * elements that are open. A scanner gathers colours, widths and codes while an anchor is open and
 * builds its record only when the anchor ends, because the pieces of a shape arrive one after
 * another. Both take their outline from `text_box_outline`, which fills gaps from the theme.
 */
#include <cmath>

#include "base/number_parse.h"
#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using drawingml::kNoCode;
using xml::EventKind;

// An inch has 914,400 EMU and 72 points, and 914,400 / 72 = 12,700.
constexpr double kEmuPerPoint = 12'700.0;

// A drawing colour as the shape readers take it: only the RGB, with the light and dark
// scheme slots standing for white and black when the theme lacks them.
std::optional<model::Rgb> shape_color(xml::Reader& reader, const xml::Event& e, const DrawingTheme& theme,
                                      const ColorMap& map) {
  const std::optional<model::Rgb> color = drawingml::read_color(reader, e, theme.colors, map).color;
  return drawingml::scheme_color_fallback_gray(color, e.local_name(), e);
}

// The index counts from 1 and 0 means no theme line, so 0 gives an empty result, as a missing or
// unreadable value does.
std::optional<std::uint64_t> line_ref_index(const xml::Event& e) {
  const auto idx = drawingml::attr_value(e, "idx");
  if (!idx) return std::nullopt;
  const auto n = qv::base::parse_u64(*idx);
  if (!n || *n == 0) return std::nullopt;
  return n;
}

// Turns the `w` attribute from EMU into points: 9525 gives 9525 / 12,700 = 0.75. An empty result
// tells the caller to keep the width it has.
std::optional<double> line_width_pt(const xml::Event& e) {
  const auto w = drawingml::attr_value(e, "w");
  if (!w) return std::nullopt;
  const auto n = drawingml::parse_opt_f64(*w);
  // A width below zero would reach the page as a stroke no writer can draw.
  if (!n || !std::isfinite(*n / kEmuPerPoint) || *n < 0) return std::nullopt;
  return *n / kEmuPerPoint;
}

// A colour that did not resolve leaves the slot open for the next one.
void keep_first(std::optional<model::Rgb>& slot, const std::optional<model::Rgb>& color) {
  if (!slot && color) slot = color;
}

// The frame both public collectors share. `scan` takes a drawing's text and the theme and returns
// a vector of `Record`. A workbook that does not open gives an empty map.
template <class Record, class Scan>
DrawingMap<Record> collect(std::span<const std::uint8_t> bytes, Scan scan) {
  DrawingMap<Record> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  const DrawingTheme theme = load_drawing_theme(road->archive, road->workbook_rels);
  for_each_sheet_drawing(*road, [&](const DrawingPart& part) {
    std::vector<Record> records = scan(part.text, theme);
    // Without this return, `out[part.sheet]` would make an empty list for a sheet that has nothing
    // to show.
    if (records.empty()) return;
    auto& list = out[part.sheet];
    // Appends, so the records of several drawings on one sheet are all kept, in the order visited.
    for (Record& record : records) list.push_back(std::move(record));
  });
  return out;
}

// Finds lines and connectors, at most one per anchor. The shape must have an accepted preset, must
// not be hidden, must have no `noFill` in its `ln`, and needs a colour from either its `ln` or the
// `lnRef` of its style.
std::vector<DrawingAnchor> scan_lines(std::string_view text, const DrawingTheme& theme) {
  std::vector<DrawingAnchor> out;
  const ColorMap map = default_color_map();
  AnchorReader anchors;
  bool in_shape = false, in_props = false, in_line = false, in_line_ref = false;
  bool no_fill = false, accepted = false, hidden = false, flip_h = false, flip_v = false;
  // The width in points when no `ln` gives a readable one; it equals 9525 EMU.
  double width = 0.75;
  std::uint8_t join = kNoCode, cap = kNoCode;
  std::optional<model::Rgb> line_color, style_color;
  std::optional<std::uint64_t> line_ref;
  xml::Reader reader(text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const auto step = anchors.on_event(*e, in_shape);
    const std::string_view name = e->local_name();
    if (step == AnchorReader::Step::AnchorStart) {
      // Put back for each anchor, or the flip, colour or `noFill` of one shape would pass to the
      // next.
      in_shape = no_fill = accepted = hidden = flip_h = flip_v = false;
      line_color.reset();
      style_color.reset();
      join = cap = kNoCode;
      width = 0.75;
      line_ref.reset();
      continue;
    }
    if (step == AnchorReader::Step::AnchorEnd) {
      // The shape's own line colour outranks the one in its style reference, whichever comes first
      // in the XML.
      const auto color = line_color ? line_color : style_color;
      if (!no_fill && in_shape && accepted && !hidden && color) {
        DrawingAnchor line = anchors.anchor();
        line.stroke = text_box_outline(color, width, join, cap, line_ref, theme.line_styles);
        line.flip_horizontal = flip_h;
        line.flip_vertical = flip_v;
        out.push_back(std::move(line));
      }
      in_shape = false;
      continue;
    }
    if (e->is(EventKind::End)) {
      if (name == "spPr") in_props = false;
      if (name == "ln") in_line = false;
      if (name == "lnRef") in_line_ref = false;
      continue;
    }
    if (!e->opens()) continue;
    const bool start = e->is(EventKind::Start);
    if ((name == "sp" || name == "cxnSp") && start && anchors.in_anchor()) {
      in_shape = true;
    } else if (name == "cNvPr" && in_shape) {
      hidden = drawingml::attr_local_flag(*e, "hidden");
    } else if (name == "spPr" && start && in_shape) {
      in_props = true;
    } else if (name == "xfrm" && in_props) {
      flip_h = drawingml::attr_local_flag(*e, "flipH");
      flip_v = drawingml::attr_local_flag(*e, "flipV");
    } else if (name == "prstGeom" && in_props) {
      const auto prst = drawingml::attr_value(*e, "prst");
      // A shape without a preset geometry never gets here, so it stays unaccepted and is left out.
      accepted = prst && is_line_preset(*prst);
    } else if (name == "ln" && in_props) {
      // When `ln` names no cap the code stays unset, which lets the theme supply it at the end.
      if (const std::uint8_t c = drawingml::parse_line_cap(*e); c != kNoCode) cap = c;
      if (const auto w = line_width_pt(*e)) width = *w;
      // An empty `ln` can still give a width and a cap, but no end event would follow to clear the
      // flag.
      if (start) in_line = true;
    } else if ((name == "round" || name == "bevel" || name == "miter") && in_line) {
      join = drawingml::parse_line_join(name);
    } else if (name == "noFill" && in_line && !start) {
      // Counts only inside `ln`; a `noFill` directly under `spPr` speaks of the shape's area and
      // must not hide the line.
      no_fill = true;
    } else if (name == "lnRef" && in_shape && !in_props) {
      // The index is kept for the theme's join and cap, while the colour inside `lnRef` goes to
      // `style_color` below.
      line_ref = line_ref_index(*e);
      if (start) in_line_ref = true;
    } else if (drawingml::is_color_element(name) && (in_line || in_line_ref)) {
      const auto color = shape_color(reader, *e, theme, map);
      // The open element decides the slot, and the first colour to resolve in each slot stays.
      keep_first(in_line ? line_color : style_color, color);
    }
  }
  return out;
}

// Finds shapes with text, building it from the inside out: the text of `t` becomes a run in the
// open paragraph, the end of `p` moves the paragraph to the list, and the end of the anchor moves
// the list into a record. A shape with no finished paragraph gives no record, but a paragraph
// without runs still counts.
std::vector<SheetTextBoxRecord> scan_text_boxes(std::string_view text, const DrawingTheme& theme) {
  std::vector<SheetTextBoxRecord> out;
  const ColorMap map = default_color_map();
  AnchorReader anchors;
  bool in_shape = false, in_body = false, in_line = false, in_fill = false, in_run = false, in_text = false;
  bool centred = false;
  // Starts from the model's defaults, and `bodyPr` replaces only the sides it gives.
  model::Insets insets = model::SheetTextBox{}.insets;
  std::optional<model::Paragraph> paragraph;
  std::vector<model::Paragraph> paragraphs;
  model::TextStyle run_style;
  double width = 0.75;
  std::uint8_t join = kNoCode, cap = kNoCode;
  std::optional<std::uint64_t> line_ref;
  std::optional<model::Rgb> line_color, fill_color;
  xml::Reader reader(text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const bool text_event = e->is(EventKind::Text);
    // Text inside a run belongs to the run, not to a marker field.
    const auto step = in_text && text_event ? AnchorReader::Step::Other : anchors.on_event(*e, in_shape);
    const std::string_view name = e->local_name();
    if (step == AnchorReader::Step::AnchorStart) {
      paragraphs.clear();
      width = 0.75;
      join = cap = kNoCode;
      line_ref.reset();
      line_color.reset();
      fill_color.reset();
      centred = in_shape = false;
      insets = model::SheetTextBox{}.insets;
      continue;
    }
    if (step == AnchorReader::Step::AnchorEnd) {
      if (in_shape && !paragraphs.empty()) {
        SheetTextBoxRecord record;
        record.anchor = anchors.anchor();
        record.box.paragraphs = std::move(paragraphs);
        record.box.outline = text_box_outline(line_color, width, join, cap, line_ref, theme.line_styles);
        record.box.fill = fill_color;
        record.box.centred = centred;
        record.box.insets = insets;
        out.push_back(std::move(record));
        // A moved-from vector has no promised content, so it is emptied before it is used again.
        paragraphs.clear();
      }
      in_shape = false;
      continue;
    }
    if (text_event) {
      // Text outside `t`, such as white space between elements, is dropped.
      if (in_text && paragraph) {
        const auto decoded = e->text();
        if (!decoded) continue;
        model::Run run{.text = decoded->str(), .style = run_style};
        // Filled in only now, when the run's properties have been read, so a face named by `latin`
        // goes before the theme's minor font.
        if (!run.style.font_family) run.style.font_family = theme.fonts.minor;
        paragraph->runs.push_back(std::move(run));
      }
      continue;
    }
    if (e->is(EventKind::End)) {
      if (name == "txBody") in_body = false;
      if (name == "p" && paragraph) {
        paragraphs.push_back(std::move(*paragraph));
        // With the optional empty, a `pPr` or `r` outside a paragraph finds nothing to write to.
        paragraph.reset();
      }
      if (name == "r") in_run = false;
      if (name == "t") in_text = false;
      if (name == "ln") in_line = false;
      if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e->opens()) continue;
    const bool start = e->is(EventKind::Start);
    if (name == "sp" && start && anchors.in_anchor()) {
      in_shape = true;
    } else if (name == "txBody" && start && in_shape) {
      in_body = true;
    } else if (name == "bodyPr" && (in_body || in_shape)) {
      if (drawingml::attr_value(*e, "anchor") == "ctr") centred = true;
      const auto inset = [&](std::string_view key, double& side) {
        // A side that is missing, negative or not finite keeps the value it had.
        if (const auto v = drawingml::attr_emu_int_pt(*e, key); v && std::isfinite(*v) && *v >= 0) side = *v;
      };
      inset("lIns", insets.left);
      inset("rIns", insets.right);
      inset("tIns", insets.top);
      inset("bIns", insets.bottom);
    } else if (name == "p" && start && in_body) {
      paragraph = model::Paragraph{};
    } else if (name == "pPr" && paragraph) {
      const auto algn = drawingml::attr_value(*e, "algn");
      // The codes are 1 for centre, 2 for right and 3 for justified. A missing attribute and other
      // values, `l` among them, leave the alignment unset.
      paragraph->style.alignment = algn == "ctr" ? 1 : algn == "r" ? 2 : algn == "just" ? 3 : model::kCodeNotSet;
    } else if (name == "r" && start && paragraph) {
      // Each run starts from a fresh style, so the font or colour of one run does not carry over
      // to the next.
      run_style = model::TextStyle{};
      in_run = true;
    } else if (name == "rPr" && in_run) {
      drawingml::read_basic_run_properties(run_style, *e);
    } else if (name == "latin" && !start && in_run) {
      if (const auto face = drawingml::attr_value(*e, "typeface")) {
        const auto family = resolve_theme_font_ref(theme.fonts, *face);
        // The face may be a reference into the theme fonts. If no name comes of it, the run keeps
        // the family it had, if there was one.
        if (family && !family->empty()) run_style.font_family = family;
      }
    } else if (name == "t" && start && (in_run || in_text)) {
      in_text = true;
    } else if (name == "ln" && in_shape && !in_body) {
      // Only an `ln` outside the text body describes the box; one inside the body belongs to the
      // text.
      if (const std::uint8_t c = drawingml::parse_line_cap(*e); c != kNoCode) cap = c;
      if (const auto w = line_width_pt(*e)) width = *w;
      if (start) in_line = true;
    } else if ((name == "round" || name == "bevel" || name == "miter") && in_line) {
      join = drawingml::parse_line_join(name);
    } else if (name == "lnRef" && in_shape && !in_body) {
      // Used for join and cap only. The colour inside `lnRef` is not collected here, so a box gets
      // an outline only from a colour in its own `ln`.
      line_ref = line_ref_index(*e);
    } else if (name == "solidFill" && start && in_shape && !in_body && !in_line) {
      // Set only for the fill of the shape itself, because a `solidFill` inside `ln` or the text
      // body colours something else.
      in_fill = true;
    } else if (drawingml::is_color_element(name) && (in_run || in_line || in_fill)) {
      const auto color = shape_color(reader, *e, theme, map);
      // The run is tested first, and its first colour to resolve stays.
      if (in_run) {
        if (!run_style.color && color) run_style.color = color;
      } else if (in_line) {
        keep_first(line_color, color);
      } else {
        keep_first(fill_color, color);
      }
    }
  }
  return out;
}

}  // namespace

// Decides which preset shapes `scan_lines` keeps. The match is exact, so bent and curved
// connectors such as `bentConnector3` are left out.
bool is_line_preset(std::string_view prst) { return prst == "line" || prst == "straightConnector1"; }

// Without a colour there is no outline, whatever the width or style. Join and cap are settled in
// order: the shape's own code, then that of the theme line, then 0. The width is the caller's and
// is not looked up in the theme.
std::optional<model::LineStyle> text_box_outline(std::optional<model::Rgb> color, double width,
                                                 std::uint8_t join, std::uint8_t cap,
                                                 std::optional<std::uint64_t> line_ref,
                                                 const std::vector<drawingml::ThemeLineStyle>& theme_lines) {
  if (!color) return std::nullopt;
  // `line_ref` counts from 1, so 2 picks `theme_lines[1]`. An index past the list gives no theme
  // style, and so would 0, since 0 - 1 wraps to the largest unsigned value and fails the size
  // test.
  const drawingml::ThemeLineStyle* from_theme =
      line_ref && *line_ref - 1 < theme_lines.size() ? &theme_lines[*line_ref - 1] : nullptr;
  auto complete = [&](std::uint8_t own, std::uint8_t themed) -> std::uint8_t {
    if (own != kNoCode) return own;
    return themed != kNoCode ? themed : 0;
  };
  model::LineStyle line;
  line.width = width;
  line.color = *color;
  line.join = complete(join, from_theme ? from_theme->join : kNoCode);
  line.cap = complete(cap, from_theme ? from_theme->cap : kNoCode);
  return line;
}

// Opens the workbook on its own and shares no result with `collect_sheet_text_boxes`, so a line
// preset that also holds text can appear in both maps.
DrawingMap<DrawingAnchor> collect_sheet_shapes(std::span<const std::uint8_t> bytes) {
  return collect<DrawingAnchor>(bytes, scan_lines);
}

DrawingMap<SheetTextBoxRecord> collect_sheet_text_boxes(std::span<const std::uint8_t> bytes) {
  return collect<SheetTextBoxRecord>(bytes, scan_text_boxes);
}

}  // namespace kestrevane::parser::xlsx
