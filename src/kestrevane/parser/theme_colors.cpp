/*
 * Streams a theme's colour scheme into a map from slot name to colour, and offers two small
 * helpers for scheme names. The parser remembers which slot element is open and files each
 * readable colour inside it under that name. It relies on the slot's end tag to forget the name,
 * so colours elsewhere in the theme are passed over.
 */
#include "kestrevane/parser/theme_colors.h"

#include <algorithm>
#include <array>

#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/system_colors.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {

namespace {

constexpr std::array<std::string_view, 12> kSchemeSlots{"dk1",     "dk2",     "lt1",     "lt2",
                                                        "accent1", "accent2", "accent3", "accent4",
                                                        "accent5", "accent6", "hlink",   "folHlink"};

std::optional<model::Rgb> scheme_color(const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  std::optional<std::string> value;
  if (name == "srgbClr") value = attr_value(tag, "val");
  if (name == "sysClr") value = attr_value(tag, "lastClr");
  if (value) {
    // A sysClr whose lastClr is missing or unreadable goes on to its system name below. An srgbClr
    // with an unreadable value has no such second source and gives nothing.
    if (auto color = parse_hex_rgb(*value)) return color;
  }
  if (name != "sysClr") return std::nullopt;
  const auto system = attr_value(tag, "val");
  return system ? system_color(*system) : std::nullopt;
}

}  // namespace

ThemeColorMap parse_theme_color_scheme(std::string_view text) {
  ThemeColorMap out;
  std::optional<std::string> open_slot;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::Start) &&
        std::find(kSchemeSlots.begin(), kSchemeSlots.end(), name) != kSchemeSlots.end()) {
      // Copied into a string because the name is only a view obtained from the event, and the slot
      // must outlast this turn of the loop.
      open_slot = std::string(name);
      continue;
    }
    if (event->opens() && open_slot) {
      // Modifier elements inside the colour also arrive here, yield no colour and so leave the
      // stored entry alone.
      if (const auto color = scheme_color(*event)) out.insert_or_assign(*open_slot, *color);
      continue;
    }
    // The colour element's own end tag has another name and keeps the slot open.
    if (event->is(xml::EventKind::End) && open_slot && name == *open_slot) open_slot.reset();
  }
  return out;
}

ColorMap identity_color_map() {
  ColorMap map;
  // The keys of a parsed colour scheme are dk1, lt1, dk2 and lt2 where this list has bg1, tx1, bg2
  // and tx2, so those four need translating before a lookup there.
  for (const char* name : {"bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "accent3", "accent4",
                           "accent5", "accent6", "hlink", "folHlink"}) {
    map.emplace(name, name);
  }
  return map;
}

std::optional<model::Rgb> theme_accent_color(const ThemeColorMap& map, unsigned n) {
  // The number is not range-checked: 0 or 7 looks for "accent0" or "accent7", which the parser
  // above never stores, and gives none.
  const auto found = map.find("accent" + std::to_string(n));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace kestrevane::parser
