/*
 * Reads tables and table styles in streaming passes that keep a stack of open tables, so that
 * properties go to the innermost one. scan_table_styles first collects the table styles, then
 * merges each with the styles it is based on, and last lists the style reference of each table in
 * the part. scan_table_rows separately gathers leading header rows, unsplittable rows, direction
 * and float distances. Table records are made when a table opens, which puts an outer table ahead
 * of those nested in it. While a styles part is read, the flags and part kind kept by the loop
 * tell apply_table_style_property what an element name means.
 */
#include "kestrevane/parser/docx/prescan/scan_tables.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/objects/docx_styles.h"
#include "kestrevane/parser/docx/prescan/table_styles.h"
#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"
#include "kestrevane/parser/ooxml_length.h"
#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

// Folds A to Z only and ignores the locale; other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Anything not listed here counts as on, an empty value included.
bool is_off_word(std::string_view v) { return v == "0" || ascii_iequals(v, "false") || ascii_iequals(v, "off"); }

// Numbers that are not finite count as not given: they would reach markup as sizes.
std::optional<double> finite_number(const std::optional<std::string>& text) {
  const auto value = text ? drawingml::parse_opt_f64(*text) : std::nullopt;
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A missing, empty, nil or none value gives the no-border value, and line kinds without a case
// below keep the default dash.
model::LineStyle read_border(const xml::Event& tag) {
  const auto val = drawingml::attr_local_value(tag, "val");
  if (!val || val->empty() || *val == "nil" || *val == "none") return kNoBorder;
  model::LineStyle border;
  const auto sz = finite_number(drawingml::attr_local_value(tag, "sz"));
  // The size is in eighths of a point: 4 gives 0.5 pt, which is also the width when no usable size
  // is given.
  border.width = sz ? *sz * 0.125 : 0.5;
  border.color = drawingml::hex_color_from_value(drawingml::attr_local_value(tag, "color")).value_or(model::Rgb{});
  const std::string& v = *val;
  if (v == "dashed" || v == "dashSmallGap") {
    border.dash = model::DashStyle::Dash;
  } else if (v == "dotted") {
    border.dash = model::DashStyle::Dot;
  } else if (v == "dotDash") {
    border.dash = model::DashStyle::DashDot;
  } else if (v == "dotDotDash") {
    border.dash = model::DashStyle::DashDotDot;
  } else if (v == "double" || v == "doubleWave") {
    border.dash = model::DashStyle::Double;
  }
  border.join = 0;
  border.cap = 0;
  return border;
}

// State of one table between its start and end tags. Nested tables have their own, so their rows
// do not mix with those of the outer table.
struct OpenRowTable {
  std::size_t index = 0;
  TableRowInfo info;
  bool row_open = false;
  bool row_header = false;
  bool header_run_ended = false;
  bool in_tblpr = false;
};

// Counts only the header rows that lead the table: header, header, plain, header gives 2. The
// header mark may come anywhere within the row, so the row is judged when it ends. A second call
// for the same row does nothing.
void end_row(OpenRowTable& t) {
  if (!t.row_open) return;
  if (!t.header_run_ended && t.row_header) {
    ++t.info.header_rows;
  } else {
    t.header_run_ended = true;
  }
  t.row_open = false;
  t.row_header = false;
}

void scan_styles_part(const std::string& styles_xml, TableStyleScan& scan) {
  xml::Reader reader(styles_xml);
  // Set only while a table style with an id is open; the elements of other styles are skipped
  // because of it.
  std::optional<std::string> current;
  DocxTableStyle style;
  TableStylePartKind kind = 0;
  TableStyleFlags flags;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (name == "pPr") flags.in_ppr = false;
      if (name == "rPr") flags.in_rpr = false;
      if (name == "tcPr") flags.in_tcpr = false;
      if (name == "tcMar" || name == "tblCellMar") flags.in_margins = false;
      if (name == "tcBorders" || name == "tblBorders") flags.in_borders = false;
      // Back to 0, the part for the whole table, since properties after a conditional part belong
      // to the style itself.
      if (name == "tblStylePr") kind = 0;
      if (name == "style" && current) {
        // A later style with the same id replaces the earlier one.
        scan.styles.insert_or_assign(*current, style);
        current.reset();
      }
      continue;
    }
    if (!event->opens()) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (start && name == "style") {
      if (drawingml::attr_local_value(*event, "type") == "table") {
        current = drawingml::attr_local_value(*event, "styleId");
        if (attr_on_off(*event, "default") == true) scan.default_style_id = current;
        // Starts from a blank style, so nothing carries over from the one read before.
        style = DocxTableStyle{};
        kind = 0;
      }
    } else if (start && current) {
      // Flags are raised for start tags alone. An empty element has no end event to lower them
      // again, and a raised flag would make later elements read wrongly.
      if (name == "pPr") flags.in_ppr = true;
      if (name == "rPr") flags.in_rpr = true;
      if (name == "tcPr") flags.in_tcpr = true;
      if (name == "tcMar" || name == "tblCellMar") flags.in_margins = true;
      if (name == "tcBorders" || name == "tblBorders") flags.in_borders = true;
      if (name == "tblStylePr") kind = table_style_part_kind(drawingml::attr_local_value(*event, "type"));
    }
    if (!current) continue;
    if (name == "name") style.name = drawingml::attr_local_value(*event, "val");
    if (name == "basedOn" && kind == 0) style.based_on = drawingml::attr_local_value(*event, "val");
    apply_table_style_property(*event, style, kind, flags);
  }
}

void scan_table_part(const std::string& part_xml, TableStyleScan& scan) {
  xml::Reader reader(part_xml);
  struct Open {
    std::size_t index;
    bool in_tblpr;
  };
  std::vector<Open> open;
  // A depth, not a flag, so that the end of a nested fallback does not end the outer one.
  std::uint64_t fallback = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    // The object model reads the chosen content of an alternate block, never its
    // fallback copy: tables there would put every later table one entry behind.
    if (name == "Fallback") {
      if (event->is(xml::EventKind::Start)) ++fallback;
      if (event->is(xml::EventKind::End) && fallback > 0) --fallback;
      continue;
    }
    if (fallback > 0) continue;
    if (event->is(xml::EventKind::End)) {
      if (name == "tbl" && !open.empty()) open.pop_back();
      if (name == "tblPr" && !open.empty()) open.back().in_tblpr = false;
      continue;
    }
    if (!event->opens()) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (name == "tbl") {
      // An empty w:tbl still is a table of the object model: both table cursors need an
      // entry for it, or every later table takes its neighbour's style.
      scan.tables.emplace_back();
      // Only a table with an end tag is pushed, and by index, because the list may move in memory
      // when nested tables are added.
      if (start) open.push_back({scan.tables.size() - 1, false});
    } else if (name == "tblPr" && start && !open.empty()) {
      open.back().in_tblpr = true;
    }
    if (!open.empty() && open.back().in_tblpr) read_table_style_ref(*event, scan.tables[open.back().index]);
  }
}

// A style's parts over those of the styles it is based on, nearest last, as Word follows
// the chain; a loop or a missing base ends it.
void inherit_based_on_styles(std::map<std::string, DocxTableStyle>& styles) {
  // Counts the style itself, so at most 15 bases are followed.
  constexpr std::size_t kMaxChain = 16;
  // Merged styles are kept apart until the loop is done. Each chain is thus built from styles as
  // they were read, whatever the order of ids in the map, and the pointers in it stay valid.
  std::map<std::string, DocxTableStyle> resolved;
  for (const auto& [id, style] : styles) {
    std::vector<const DocxTableStyle*> chain{&style};
    while (chain.size() < kMaxChain && chain.back()->based_on) {
      const auto base = styles.find(*chain.back()->based_on);
      if (base == styles.end() ||
          std::find(chain.begin(), chain.end(), &base->second) != chain.end()) {
        break;
      }
      chain.push_back(&base->second);
    }
    if (chain.size() == 1) continue;
    // Starts from the farthest base and lays each nearer style on top. For A based on B based on C
    // the chain is A, B, C; the result begins as C, then takes B, then A.
    DocxTableStyle out = *chain.back();
    for (auto link = std::next(chain.rbegin()); link != chain.rend(); ++link) {
      for (std::size_t k = 0; k < out.parts.size(); ++k) {
        const DocxTableStylePart& upper = (*link)->parts[k];
        DocxTableStylePart merged = overlay_cell_format(out.parts[k], upper);
        // A side the upper style states replaces the merged one as it stands. This lets a stated
        // nil remove a border that the base draws.
        const auto cleared = [&](std::uint8_t bit, model::LineStyle& side, const model::LineStyle& stated) {
          if (upper.stated_sides & bit) side = stated;
        };
        cleared(kStatedTop, merged.border_top, upper.border_top);
        cleared(kStatedBottom, merged.border_bottom, upper.border_bottom);
        cleared(kStatedLeft, merged.border_left, upper.border_left);
        cleared(kStatedRight, merged.border_right, upper.border_right);
        cleared(kStatedInsideH, merged.border_inside_h, upper.border_inside_h);
        cleared(kStatedInsideV, merged.border_inside_v, upper.border_inside_v);
        // The bits add up, so the result shows each side that some style in the chain has stated.
        merged.stated_sides = out.parts[k].stated_sides | upper.stated_sides;
        out.parts[k] = merged;
      }
    }
    // The copy began as the farthest base, so the style's own name and base have to be put back.
    out.name = style.name;
    out.based_on = style.based_on;
    resolved.emplace(id, std::move(out));
  }
  for (auto& [id, style] : resolved) styles[id] = std::move(style);
}

// A first line states itself over a hanging indent, as in a paragraph's own indents.
void read_style_indents(const xml::Event& tag, DocxTableStylePart& part) {
  // Despite its name it returns points: 720 twips give 36. The result is clamped to Word's bounds,
  // and a missing or unreadable value gives none.
  const auto twips = [&](std::string_view key) -> std::optional<double> {
    const auto text = drawingml::attr_local_value(tag, key);
    const auto value = text ? parse_ooxml_length(*text, kTwipsPerPoint) : std::nullopt;
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::clamp(*value / kTwipsPerPoint, -kMaxWordSpacingPt, kMaxWordSpacingPt);
  };
  // start is preferred and left is asked only when start gives nothing. With neither, the part
  // keeps what it had.
  if (auto left = twips("start"); left || (left = twips("left"))) part.indent_left = left;
  if (auto right = twips("end"); right || (right = twips("right"))) part.indent_right = right;
  if (const auto first = twips("firstLine")) {
    part.first_line_indent = first;
  } else if (const auto hanging = twips("hanging")) {
    // A hanging indent is a negative first line: 360 twips give -18 pt.
    part.first_line_indent = -*hanging;
  }
}

}  // namespace

// An on/off element without a value is on, so its mere presence switches the property on.
bool read_on_off_val(const xml::Event& tag) {
  const auto val = drawingml::attr_local_value(tag, "val");
  return !val || !is_off_word(*val);
}

// Keeps a missing attribute apart from one that is off, which leaves the default to the caller:
// comparing with == true makes absence off, while != true or == false treats it as the opposite
// case.
std::optional<bool> attr_on_off(const xml::Event& tag, std::string_view key) {
  const auto val = drawingml::attr_local_value(tag, key);
  if (!val) return std::nullopt;
  return !is_off_word(*val);
}

// Returns the top distance first, then the bottom one, in the unit of the attribute without
// conversion. A value that is not valid UTF-8, not a number or not finite gives none.
std::pair<std::optional<double>, std::optional<double>> read_float_text_distances(const xml::Event& tag) {
  std::pair<std::optional<double>, std::optional<double>> distances;
  for (const xml::Attribute& a : tag.attributes()) {
    const std::string_view local = a.local_name();
    if (local != "topFromText" && local != "bottomFromText") continue;
    std::optional<double> value;
    if (xml::is_valid_utf8(a.raw_value)) {
      value = drawingml::parse_drawing_f64(qv::base::trim_white_space(a.raw_value));
      if (value && !std::isfinite(*value)) value.reset();
    }
    (local == "topFromText" ? distances.first : distances.second) = value;
  }
  return distances;
}

TableStylePartKind table_style_part_kind(const std::optional<std::string>& type) {
  if (!type) return kDroppedStylePart;
  static constexpr std::array<std::string_view, 8> kTypes = {"firstRow",  "lastRow",   "firstCol",  "lastCol",
                                                             "band1Horz", "band2Horz", "band1Vert", "band2Vert"};
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    // Position plus one, because 0 is the whole table: firstRow gives 1 and band2Vert 8. The
    // list's order is thus the order of the style's parts and must not change on its own.
    if (*type == kTypes[i]) return static_cast<TableStylePartKind>(i + 1);
  }
  return kDroppedStylePart;
}

// Writes one element's property into the part chosen by kind. Names alone are ambiguous, top being
// a border in one place and a margin in another, so the flags decide.
void apply_table_style_property(const xml::Event& tag, DocxTableStyle& style, TableStylePartKind kind,
                                const TableStyleFlags& flags) {
  // Tested before kind is used as an index, which makes a conditional part of unknown type drop
  // out whole.
  if (kind >= kDroppedStylePart) return;
  DocxTableStylePart& part = style.parts[kind];
  const std::string_view name = tag.local_name();
  if (flags.in_borders) {
    model::LineStyle* side = nullptr;
    std::uint8_t bit = 0;
    if (name == "top") side = &part.border_top, bit = kStatedTop;
    else if (name == "bottom") side = &part.border_bottom, bit = kStatedBottom;
    else if (name == "left" || name == "start") side = &part.border_left, bit = kStatedLeft;
    else if (name == "right" || name == "end") side = &part.border_right, bit = kStatedRight;
    else if (name == "insideH") side = &part.border_inside_h, bit = kStatedInsideH;
    else if (name == "insideV") side = &part.border_inside_v, bit = kStatedInsideV;
    if (side) {
      *side = read_border(tag);
      // Set even when the border read is none; inherit_based_on_styles needs to tell a side stated
      // as empty from one not mentioned.
      part.stated_sides |= bit;
      return;
    }
  }
  if (flags.in_margins) {
    std::optional<double>* margin = nullptr;
    if (name == "top") margin = &part.margin_top;
    else if (name == "bottom") margin = &part.margin_bottom;
    else if (name == "left" || name == "start") margin = &part.margin_left;
    else if (name == "right" || name == "end") margin = &part.margin_right;
    if (margin) {
      // Converted from twips to points: 108 gives 5.4. A width that is missing or does not parse
      // clears the margin.
      const auto text = drawingml::attr_local_value(tag, "w");
      const auto w = text ? parse_ooxml_length(*text, kTwipsPerPoint) : std::nullopt;
      *margin = w ? std::optional<double>(*w / kTwipsPerPoint) : std::nullopt;
      return;
    }
  }
  // The paragraph flag matters, as a jc in the table's own properties aligns the table and not its
  // text.
  if (name == "jc" && flags.in_ppr) {
    const auto val = drawingml::attr_local_value(tag, "val");
    part.alignment = val ? parse_docx_justification(*val) : 255;
  } else if (name == "shd" && flags.in_tcpr) {
    part.cell_fill = drawingml::hex_color_from_value(drawingml::attr_local_value(tag, "fill"));
  } else if ((name == "b" || name == "bCs") && flags.in_rpr) {
    // An element without a value means bold. b and bCs share the field, so the later of the two
    // stands.
    part.bold = attr_on_off(tag, "val") == false ? 0 : 1;
  } else if (name == "caps" && flags.in_rpr) {
    part.caps = attr_on_off(tag, "val") == false ? 0 : 1;
  } else if (name == "color" && flags.in_rpr) {
    part.text_color = drawingml::hex_color_from_value(drawingml::attr_local_value(tag, "val"));
  } else if (name == "ind" && flags.in_ppr) {
    read_style_indents(tag, part);
  } else if (name == "spacing" && flags.in_ppr) {
    // Each of the three attributes is taken by itself; one that is missing or unreadable leaves
    // its field alone.
    const auto before_text = drawingml::attr_local_value(tag, "before");
    if (const auto before = before_text ? parse_ooxml_length(*before_text, kTwipsPerPoint) : std::nullopt) {
      part.space_before = bounded_paragraph_spacing(*before / kTwipsPerPoint);
    }
    const auto text = drawingml::attr_local_value(tag, "after");
    if (const auto after = text ? parse_ooxml_length(*text, kTwipsPerPoint) : std::nullopt) {
      part.space_after = bounded_paragraph_spacing(*after / kTwipsPerPoint);
    }
    const auto line_text = drawingml::attr_local_value(tag, "line");
    if (const auto line = line_text ? parse_ooxml_length(*line_text, kTwipsPerPoint) : std::nullopt; line && std::isfinite(*line)) {
      DocxSpacing spacing;
      // Handed over without conversion to points, because the meaning depends on the line rule:
      // 240 is single spacing under auto but 12 pt under exact.
      spacing.line = *line;
      spacing.line_rule = drawingml::attr_local_value(tag, "lineRule");
      const DocxLineSpacing read = read_line_spacing_json(spacing);
      part.line_spacing = model::LineSpacing{read.rule, read.value};
    }
  }
}

void read_table_style_ref(const xml::Event& tag, TableStyleRef& table) {
  const std::string_view name = tag.local_name();
  if (name == "tblStyle") {
    table.style_id = drawingml::attr_local_value(tag, "val");
  } else if (name == "tblLook") {
    // Missing flags for the first and last rows and columns count as off. The band attributes are
    // negative, so without them banding is on.
    table.first_row = attr_on_off(tag, "firstRow") == true;
    table.last_row = attr_on_off(tag, "lastRow") == true;
    table.first_column = attr_on_off(tag, "firstColumn") == true;
    table.last_column = attr_on_off(tag, "lastColumn") == true;
    table.h_band = attr_on_off(tag, "noHBand") != true;
    table.v_band = attr_on_off(tag, "noVBand") != true;
  }
}

TableRowScan scan_table_rows(const std::string* part_xml) {
  TableRowScan scan;
  if (!part_xml || !xml::may_hold_element(*part_xml, "tbl")) return scan;
  xml::Reader reader(*part_xml);
  std::vector<OpenRowTable> open;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      // Elements outside any table are of no interest here.
      if (open.empty()) continue;
      OpenRowTable& top = open.back();
      if (name == "tblPr") {
        top.in_tblpr = false;
      } else if (name == "tr") {
        end_row(top);
      } else if (name == "tbl") {
        // The record made at the opening tag is filled in only now; a table whose end is not
        // reached keeps the blank one.
        scan.tables[top.index] = std::move(top.info);
        open.pop_back();
      }
      continue;
    }
    if (!event->opens()) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (name == "tbl") {
      scan.tables.emplace_back();
      // The index points to the slot just made, which holds the table's place in document order
      // while nested tables add theirs.
      if (start) open.push_back(OpenRowTable{scan.tables.size() - 1, {}, false, false, false, false});
      continue;
    }
    if (open.empty()) continue;
    OpenRowTable& top = open.back();
    if (name == "tblPr" && start) {
      top.in_tblpr = true;
    } else if (name == "tblpPr" && top.in_tblpr) {
      std::tie(top.info.top_from_text, top.info.bottom_from_text) = read_float_text_distances(*event);
    } else if (name == "bidiVisual" && top.in_tblpr) {
      if (read_on_off_val(*event)) top.info.bidi_visual = true;
    } else if (name == "tr") {
      top.row_open = true;
      top.row_header = false;
      // Every row adds a value, so the list is indexed by row; cantSplit then changes the last
      // value, the row still open.
      top.info.cant_split.push_back(false);
      // An empty row brings no end event and is closed here; having no header mark, it ends the
      // run of header rows.
      if (!start) end_row(top);
    } else if (name == "cantSplit" && top.row_open) {
      // The open row is what guarantees that the list has a last value to change.
      if (read_on_off_val(*event)) top.info.cant_split.back() = true;
    } else if (name == "tblHeader" && top.row_open) {
      if (read_on_off_val(*event)) top.row_header = true;
    }
  }
  return scan;
}

TableStyleScan scan_table_styles(const std::string* part_xml, const std::string* styles_xml) {
  TableStyleScan scan;
  if (styles_xml) {
    scan_styles_part(*styles_xml, scan);
    // Needs the complete map, since a style may be based on one defined further down.
    inherit_based_on_styles(scan.styles);
  }
  if (part_xml) scan_table_part(*part_xml, scan);
  return scan;
}

}  // namespace kestrevane::parser::docx::prescan
