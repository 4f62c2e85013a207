/*
 * Reads colours, their alpha and line caps from DrawingML tags for the chart readers. Colour
 * reading goes from the tag's attributes to a hex value or, for a scheme name, through the colour
 * map and then the theme; a failed step gives no colour. Only the reader that looks for alpha
 * moves the XML reader forward.
 */
#include "kestrevane/parser/chart/drawing_seams.h"

#include "kestrevane/parser/chart/chart_numbers.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/xml/names.h"
#include "kestrevane/xml/subtree.h"

namespace kestrevane::parser::chart {

// The first matching attribute decides: if its value cannot be read the result is none, and later
// matches are not tried.
std::optional<std::string> attr_value(const xml::Event& tag, std::string_view key) {
  for (const auto& attribute : tag.attributes()) {
    if (attribute.name != key && attribute.local_name() != key) continue;
    auto value = attribute.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

std::optional<std::string> resolve_general_ref(const xml::Event& reference) {
  return reference.resolve();
}

namespace {

std::optional<model::Rgb> scheme_color(const ThemeColorMap& theme, const ColorMap& color_map,
                                       std::string name) {
  // The map is applied once and before the aliases, so a map entry from "tx1" to "lt1" wins over
  // the built-in "dk1". With an empty map the aliases alone lead to the theme's names.
  if (auto mapped = color_map.find(name); mapped != color_map.end()) name = mapped->second;
  if (name == "tx1") name = "dk1";
  else if (name == "bg1") name = "lt1";
  else if (name == "tx2") name = "dk2";
  else if (name == "bg2") name = "lt2";
  auto found = theme.find(name);
  if (found == theme.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<model::Rgb> color_from_element(const xml::Event& tag, const ThemeColorMap& theme,
                                             const ColorMap& color_map) {
  const auto name = tag.local_name();
  if (name == "sysClr") {
    auto last = attr_value(tag, "lastClr");
    return last ? parse_hex_rgb(*last) : std::nullopt;
  }
  auto value = attr_value(tag, "val");
  if (!value) return std::nullopt;
  if (name == "srgbClr") return parse_hex_rgb(*value);
  if (name == "schemeClr") return scheme_color(theme, color_map, *value);
  return std::nullopt;
}

// An empty tag returns at once, as it has no end tag to read to; going on would consume the
// elements after it.
DrawingColor read_color(xml::Reader& reader, const xml::Event& tag, const ThemeColorMap& theme,
                        const ColorMap& color_map) {
  DrawingColor result;
  result.color = color_from_element(tag, theme, color_map);
  if (!tag.is(xml::EventKind::Start)) return result;
  std::size_t depth = 1;
  while (depth > 0) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::Start)) ++depth;
    else if (event->is(xml::EventKind::End)) --depth;
    // Depth is 1 inside the colour. A child with its own end tag has just raised it to 2, while an
    // empty child leaves it at 1, so both pass. A value of 50000 gives 0.5, and a later alpha
    // replaces an earlier one.
    if (event->opens() && depth <= 2 && event->local_name() == "alpha") {
      if (auto v = parse_chart_decimal(attr_value(*event, "val"), false)) result.alpha = *v / 100000.0;
    }
  }
  return result;
}

std::uint8_t parse_line_cap(const xml::Event& tag) {
  auto cap = attr_value(tag, "cap");
  if (!cap) return 255;
  if (*cap == "flat") return 0;
  if (*cap == "rnd") return 1;
  if (*cap == "sq") return 2;
  return 255;
}

}  // namespace kestrevane::parser::chart
