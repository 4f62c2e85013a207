/*
 * Turns theme, master and slide XML into what slides are drawn with: scheme colours, typefaces,
 * style lists and the map from a slide's colour names to scheme names. parse_theme runs several
 * passes over the same text, each filling its own fields of Theme. The two colour map readers scan
 * forward until an element settles the answer and otherwise return the identity map or the
 * caller's map, so they report no error. fill_missing_run_families works on a page already built.
 */
#include "kestrevane/parser/pptx/pptx_deck_theme.h"

#include <array>

#include "base/trim.h"
#include "kestrevane/model/block.h"
#include "kestrevane/parser/pptx/pptx_deck_background.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

constexpr std::array<std::string_view, 12> kSchemeNames = {"dk1",     "dk2",     "lt1",     "lt2",
                                                           "accent1", "accent2", "accent3", "accent4",
                                                           "accent5", "accent6", "hlink",   "folHlink"};

// One forward pass with flags for the open elements. `current` names the scheme entry being read,
// so a plain colour element inside accent1 is stored under "accent1". Malformed XML ends the pass
// and keeps what is already in `theme`.
void read_colors_and_fonts(std::string_view xml, Theme& theme) {
  xml::Reader reader(xml);
  std::optional<std::string_view> current;
  bool in_major = false;
  bool in_minor = false;
  bool in_extra = false;  // the alternative schemes a theme may carry after its own
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    // Looked at before the skip below, or the end tag would never be seen and the rest of the
    // theme would be lost. The skip matters because an alternative scheme repeats names such as
    // dk1 and would overwrite the theme's own colours.
    if (name == "extraClrSchemeLst") {
      if (e.is(xml::EventKind::Start)) in_extra = true;
      else if (e.is(xml::EventKind::End)) in_extra = false;
      continue;
    }
    if (in_extra) continue;
    if (e.is(xml::EventKind::Start)) {
      for (const std::string_view scheme : kSchemeNames)
        if (name == scheme) current = scheme;
      if (name == "majorFont") in_major = true;
      if (name == "minorFont") in_minor = true;
    } else if (e.is(xml::EventKind::End)) {
      if (name == "majorFont") in_major = false;
      if (name == "minorFont") in_minor = false;
      if (current && name == *current) current.reset();
    } else if (e.is(xml::EventKind::Empty)) {
      // A colour with modifiers has its own end tag and is not taken.
      if (current) {
        if (const auto rgb = drawingml::simple_color_from_element(e)) theme.colors[std::string(*current)] = *rgb;
      }
      if (name == "latin" || name == "ea" || name == "cs") {
        const auto face = attr_value(e, "typeface");
        if (!face) continue;
        const std::string_view trimmed = qv::base::trim_white_space(*face);
        // A blank typeface leaves its slot unset, so that default_run_family can still fall back
        // on a real name. Faces outside majorFont and minorFont have no slot.
        if (trimmed.empty() || (!in_major && !in_minor)) continue;
        auto& slot = name == "latin" ? (in_major ? theme.major_latin_font : theme.minor_latin_font)
                     : name == "ea"  ? (in_major ? theme.major_east_asian_font : theme.minor_east_asian_font)
                                     : (in_major ? theme.major_complex_font : theme.minor_complex_font);
        slot = bounded_family_name(trimmed);
      }
    }
  }
}

// Text runs of a block list, tables and lists included.
template <class Each>
void each_block_run(std::vector<model::Block>& blocks, Each& each) {
  for (auto& block : blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      for (auto& run : paragraph->runs) each(run);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (auto& item : list->items)
        for (auto& item_paragraph : item.paragraphs)
          for (auto& run : item_paragraph.runs) each(run);
    } else if (auto* table = std::get_if<model::Table>(&block.kind)) {
      // A cell holds a block list of its own, so the walk calls itself and reaches tables nested
      // in cells.
      for (auto& row : table->rows)
        for (auto& cell : row.cells) each_block_run(cell.blocks, each);
    }
  }
}

// The mapping element's own entries; the identity map when it gives none.
ColorMap color_map_from_element(const xml::Event& e) {
  static constexpr std::string_view kNames[] = {"bg1",     "tx1",     "bg2",     "tx2",     "accent1", "accent2",
                                                "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
  ColorMap map;
  for (const std::string_view name : kNames)
    if (auto value = attr_value(e, name)) map.emplace(std::string(name), std::move(*value));
  // Entries the element omits are not filled in from the identity map: with only bg1 given, the
  // result holds one entry and tx1 has none.
  return map.empty() ? identity_color_map() : map;
}

}  // namespace

ColorMap read_master_color_map(std::string_view master_xml) {
  xml::Reader reader(master_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return identity_color_map();
    if (event->opens() && event->local_name() == "clrMap") return color_map_from_element(*event);
  }
}

ColorMap read_color_map_override(std::string_view xml, const ColorMap& base) {
  xml::Reader reader(xml);
  bool in_override = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return base;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End) && name == "clrMapOvr") in_override = false;
    if (!e.opens()) continue;
    if (name == "clrMapOvr") {
      // A self-closing clrMapOvr has no end tag to clear the flag, so only a real start tag sets
      // it.
      in_override = e.is(xml::EventKind::Start);
    } else if (in_override && name == "masterClrMapping") {
      return base;
    } else if (in_override && (name == "overrideClrMapping" || name == "clrMap")) {
      return color_map_from_element(e);
    }
  }
}

const Theme& empty_theme() {
  // One object for the whole run, so the returned reference stays valid after the call.
  static const Theme theme;
  return theme;
}

Theme parse_theme(std::string_view xml) {
  Theme theme;
  // part_path stays empty here, since the text does not tell where it came from; the caller sets
  // it afterwards.
  read_colors_and_fonts(xml, theme);
  theme.fill_styles = drawingml::collect_style_list_items(xml, "fillStyleLst");
  theme.background_fill_styles = drawingml::collect_style_list_items(xml, "bgFillStyleLst");
  theme.effect_styles = drawingml::collect_style_list_items(xml, "effectStyleLst");
  theme.line_styles = drawingml::read_line_properties(xml);
  return theme;
}

const std::string* background_style_entry(const Theme& theme, std::int64_t idx) {
  // Entries count from one: 1 gives fill_styles[0] and 1001 gives background_fill_styles[0]. Zero,
  // a negative number or one past the list's end gives null. The pointer goes into `theme` and
  // lasts only while that list is unchanged.
  if (idx >= 1 && idx <= 1000) {
    const auto n = static_cast<std::size_t>(idx - 1);
    return n < theme.fill_styles.size() ? &theme.fill_styles[n] : nullptr;
  }
  if (idx >= 1001) {
    const auto n = static_cast<std::uint64_t>(idx - 1001);
    return n < theme.background_fill_styles.size() ? &theme.background_fill_styles[n] : nullptr;
  }
  return nullptr;
}

std::string default_run_family(const Theme& theme) { return theme.minor_latin_font.value_or("Calibri"); }

void fill_missing_run_families(model::FixedPage& page, const std::string& family) {
  auto fill = [&](model::Run& run) {
    // Only an absent family is filled, so a second call changes nothing.
    if (!run.style.font_family) run.style.font_family = family;
  };
  for (auto& element : page.elements) {
    if (auto* box = std::get_if<model::TextBoxShape>(&element.kind)) {
      each_block_run(box->blocks, fill);
    } else if (auto* table = std::get_if<model::Table>(&element.kind)) {
      for (auto& row : table->rows)
        for (auto& cell : row.cells) each_block_run(cell.blocks, fill);
    }
  }
}

}  // namespace kestrevane::parser::pptx
