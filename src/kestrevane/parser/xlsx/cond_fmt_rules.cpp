/*
 * Reads conditional formatting from workbook XML in single forward passes that keep their place in
 * a few state variables. read_differential_formats must run first on the styles, because
 * read_conditional_format_blocks copies formats out of its list by index.
 * scan_conditional_format_extras passes over the sheet XML separately, extension lists included,
 * and files what it finds under the rule's priority. In all three, a reader error ends the loop
 * and what was read up to then is returned.
 */
#include "kestrevane/parser/xlsx/cond_fmt_rules.h"

#include <cmath>
#include <map>
#include <string>

#include "base/number_parse.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

// A missing attribute and one that does not parse both give nullopt, so callers cannot tell them
// apart.
std::optional<std::uint32_t> attr_u32(const xml::Event& e, std::string_view name) {
  const auto v = read_attr_value(e, name);
  if (!v) return std::nullopt;
  return qv::base::parse_u32(*v);
}

workbook::SpreadsheetColor read_spreadsheet_color(const xml::Event& e) {
  workbook::SpreadsheetColor c;
  c.rgb = read_attr_value(e, "rgb").value_or("");
  c.indexed = attr_u32(e, "indexed");
  c.theme = attr_u32(e, "theme");
  if (const auto tint = read_attr_value(e, "tint")) {
    const auto t = qv::base::parse_f64(*tint);
    // A tint that is infinite or NaN is ignored, which keeps it out of later colour arithmetic.
    if (t && std::isfinite(*t)) c.tint = *t;
  }
  return c;
}

// `<b/>` is on; `val` "0" or "false" turns it off.
bool flag_on(const xml::Event& e) {
  const auto v = read_attr_value(e, "val");
  return !v || !(*v == "0" || *v == "false");
}

// A missing type becomes an empty string, while a missing val stays unset so that threshold code
// can tell it from a given one.
Cfvo read_cfvo(const xml::Event& e) {
  return Cfvo{.type = read_attr_value(e, "type").value_or(""), .val = read_attr_value(e, "val")};
}

// "start" and "end" are treated as left and right. Other names give 0, so OR-ing the result in
// changes nothing.
std::uint8_t border_side_bit(std::string_view side) {
  if (side == "left" || side == "start") return kClearsLeft;
  if (side == "right" || side == "end") return kClearsRight;
  if (side == "top") return kClearsTop;
  if (side == "bottom") return kClearsBottom;
  return 0;
}

}  // namespace

// The position in the returned list is the number a rule's dxfId refers to. Each dxf therefore
// adds an entry, even an empty one; leaving one out would shift the formats of the rules after it.
std::vector<DifferentialFormat> read_differential_formats(std::string_view styles_xml) {
  std::vector<DifferentialFormat> out;
  xml::Reader reader(styles_xml, {.check_end_names = false});
  bool in_dxfs = false;
  // Points into out, whose elements may move when it grows, so it is set again after each
  // emplace_back and cleared at the end tag.
  DifferentialFormat* current = nullptr;
  enum class Where { None, Font, Fill, Border } where = Where::None;
  workbook::XlsxPatternFill* pattern = nullptr;
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "dxfs") in_dxfs = false;
      if (name == "dxf") current = nullptr;
      if (name == "font" || name == "fill" || name == "border") where = Where::None;
      if (name == "patternFill") pattern = nullptr;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "dxfs") {
      // A self-closing dxfs has no end tag to reset the flag, so only a real start tag switches it
      // on. The same care is taken for dxf, font, fill, border and patternFill below.
      in_dxfs = e->is(EventKind::Start);
      continue;
    }
    if (!in_dxfs) continue;
    if (name == "dxf") {
      out.emplace_back();
      current = e->is(EventKind::Start) ? &out.back() : nullptr;
      continue;
    }
    if (!current) continue;
    if (name == "font" && e->is(EventKind::Start)) {
      where = Where::Font;
    } else if (name == "fill" && e->is(EventKind::Start)) {
      where = Where::Fill;
    } else if (name == "border" && e->is(EventKind::Start)) {
      where = Where::Border;
    } else if (where == Where::Border && reader.depth() == (e->is(EventKind::Start) ? 5u : 4u)) {
      // Only direct children of border get here: styleSheet, dxfs, dxf and border make depth 4,
      // and a start tag already counts itself, giving 5. A side without a style, or with "none",
      // removes that border, so a bare left element sets the left bit.
      const auto style = read_attr_value(*e, "style");
      if (!style || *style == "none") current->clears_borders |= border_side_bit(name);
    } else if (where == Where::Font && name == "b") {
      current->bold = flag_on(*e);
    } else if (where == Where::Font && name == "color") {
      current->font_color = read_spreadsheet_color(*e);
    } else if (where == Where::Fill && name == "patternFill") {
      current->fill = workbook::XlsxPatternFill{.pattern_type = read_attr_value(*e, "patternType")};
      // Points into the current format's fill so that the colours that follow can be added; a
      // self-closing patternFill has none to wait for.
      pattern = e->is(EventKind::Start) ? &*current->fill : nullptr;
    } else if (pattern && name == "fgColor") {
      pattern->fg_color = read_spreadsheet_color(*e);
    } else if (pattern && name == "bgColor") {
      pattern->bg_color = read_spreadsheet_color(*e);
    }
  }
  return out;
}

// Collects the sheet's main blocks with their ranges and rules. block, rule, list and icons point
// into the growing result, and each is taken afresh after an insertion or cleared before it could
// go stale.
std::vector<CfBlock> read_conditional_format_blocks(std::string_view sheet_xml,
                                                    const std::vector<DifferentialFormat>& formats) {
  std::vector<CfBlock> out;
  xml::Reader reader(sheet_xml, {.check_end_names = false});
  CfBlock* block = nullptr;
  CfRule* rule = nullptr;
  CfColorList* list = nullptr;
  std::vector<Cfvo>* icons = nullptr;
  std::size_t ext_depth = 0;
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "extLst" && ext_depth > 0) --ext_depth;
      // Extension lists can hold elements with the same local names as the main ones. Skipping
      // their end tags keeps a nested cfRule from closing the rule that is still being read.
      if (ext_depth > 0) continue;
      if (name == "conditionalFormatting") block = nullptr;
      if (name == "cfRule") rule = nullptr;
      if (name == "colorScale" || name == "dataBar") list = nullptr;
      if (name == "iconSet") icons = nullptr;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "extLst") {
      if (e->is(EventKind::Start)) ++ext_depth;
      continue;
    }
    if (ext_depth > 0) continue;
    // The main blocks stand right under the root; those of extension lists are not read.
    if (name == "conditionalFormatting" && reader.depth() == (e->is(EventKind::Start) ? 2u : 1u)) {
      CfBlock next;
      if (const auto sqref = read_attr_value(*e, "sqref")) {
        std::string_view rest = *sqref;
        // Splits sqref at white space, runs of it included: "A1:B2  D4" gives "A1:B2" and "D4".
        // Without the attribute the block is kept with no ranges, and apply_conditional_formats
        // passes over it.
        while (!rest.empty()) {
          const std::size_t skip = rest.find_first_not_of(" \t\r\n");
          if (skip == std::string_view::npos) break;
          rest.remove_prefix(skip);
          const std::size_t end = rest.find_first_of(" \t\r\n");
          next.ranges.emplace_back(rest.substr(0, end));
          rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        }
      }
      out.push_back(std::move(next));
      block = e->is(EventKind::Start) ? &out.back() : nullptr;
      continue;
    }
    if (!block) continue;
    if (name == "cfRule") {
      CfRule r;
      r.type = read_attr_value(*e, "type").value_or("");
      if (const auto p = read_attr_value(*e, "priority")) r.priority = qv::base::parse_i32(*p);
      // The format is copied into the rule. An index past the end of the list leaves the rule
      // without one.
      if (const auto id = attr_u32(*e, "dxfId"); id && *id < formats.size()) r.format = formats[*id];
      r.text = read_attr_value(*e, "text");
      r.op = read_attr_value(*e, "operator");
      block->rules.push_back(std::move(r));
      rule = e->is(EventKind::Start) ? &block->rules.back() : nullptr;
      // Both may still point into the previous rule, so they are dropped before the new rule's
      // children arrive.
      list = nullptr;
      icons = nullptr;
      continue;
    }
    if (!rule) continue;
    if (name == "formula" && e->is(EventKind::Start)) {
      if (auto text = read_element_text(reader)) rule->formulas.push_back(std::move(*text));
    } else if (name == "colorScale") {
      rule->color_scale.emplace();
      list = e->is(EventKind::Start) ? &*rule->color_scale : nullptr;
    } else if (name == "dataBar") {
      rule->data_bar.emplace();
      // Colour scales and data bars share one list type, so a single pointer sends their cfvo and
      // color children to whichever is open.
      list = e->is(EventKind::Start) ? &*rule->data_bar : nullptr;
    } else if (name == "iconSet") {
      rule->icon_set.emplace();
      icons = e->is(EventKind::Start) ? &*rule->icon_set : nullptr;
    } else if (name == "cfvo") {
      if (list) list->cfvos.push_back(read_cfvo(*e));
      if (icons) icons->push_back(read_cfvo(*e));
    } else if (name == "color" && list) {
      list->colors.push_back(read_spreadsheet_color(*e));
    }
  }
  return out;
}

// Gathers formulas, bar settings and icon thresholds by rule priority. It follows cfRule elements
// wherever they stand, so extension rules are reached as well.
CfRuleExtrasMap scan_conditional_format_extras(std::string_view sheet_xml) {
  CfRuleExtrasMap out;
  xml::Reader reader(sheet_xml, {.check_end_names = false});
  std::optional<std::int32_t> priority;
  bool in_icon_set = false;
  // Excel writes a data bar's 2010 settings in the extension list as a rule of its own,
  // without a priority, tied to the sheet's rule by an id.
  std::map<std::string, std::int32_t> priority_of_id;
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "cfRule") {
        priority.reset();
        in_icon_set = false;
      }
      if (name == "iconSet") in_icon_set = false;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "cfRule") {
      // Cleared at the start too, because a self-closing rule has no end tag; otherwise later
      // elements could be filed under an old priority.
      priority.reset();
      if (e->is(EventKind::Start)) {
        if (const auto p = read_attr_value(*e, "priority")) {
          priority = qv::base::parse_i32(*p);
        } else if (const auto id = read_attr_value(*e, "id")) {
          // Works because the sheet's rule comes before the extension rule in the file. If a rule
          // with priority 3 carried the id text K, a later extension rule with id K is filed under
          // 3 too. An unknown id leaves priority unset, and the rule's content is skipped.
          const auto found = priority_of_id.find(*id);
          if (found != priority_of_id.end()) priority = found->second;
        }
      }
      continue;
    }
    if (name == "iconSet" && e->is(EventKind::Start)) in_icon_set = true;
    if (!priority) continue;
    if (name == "formula" && e->is(EventKind::Start)) {
      if (auto text = read_element_text(reader)) out[*priority].formulas.push_back(std::move(*text));
    } else if (name == "id" && e->is(EventKind::Start)) {
      if (auto text = read_element_text(reader)) priority_of_id[std::move(*text)] = *priority;
    } else if (name == "dataBar") {
      CfRuleExtras& x = out[*priority];
      // A later dataBar under the same priority replaces both lengths, even with unset ones,
      // whereas the gradient changes only if the attribute is present.
      x.min_length = attr_u32(*e, "minLength");
      x.max_length = attr_u32(*e, "maxLength");
      if (const auto gradient = read_attr_value(*e, "gradient")) x.gradient = !(*gradient == "0" || *gradient == "false");
    } else if (name == "iconSet") {
      out[*priority].icon_set = read_attr_value(*e, "iconSet");
    } else if (name == "cfvo" && in_icon_set) {
      // The in_icon_set test keeps out the cfvo elements of colour scales and data bars, which
      // would otherwise mix into the icon thresholds.
      const auto kind = read_attr_value(*e, "type");
      const auto value = read_attr_value(*e, "val");
      if (kind && value) out[*priority].cfvos.push_back({*kind, *value});
    }
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
