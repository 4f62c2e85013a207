/*
 * Reads the pattern and gradient fills of a shape by pulling events from the shared reader. Both
 * fill readers begin after their element's start event, so depth starts at 1 and the end tag that
 * brings it to 0 is the fill's own. Colours inside fgClr, bgClr or a positioned gs never enter
 * that count, because read_color takes them through their end tag. Input that breaks off ends the
 * loops early and what was read so far is used.
 */
#include "kestrevane/parser/drawingml/pattern_fills.h"

#include <array>

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/line_fill.h"

namespace kestrevane::parser::drawingml {

namespace {

// Drops the alpha that read_color also returns, so pattern colours carry no opacity.
std::optional<model::Rgb> color_at(xml::Reader& reader, const xml::Event& e, const DrawingTheme& theme) {
  return read_color(reader, e, theme.colors, theme.color_map).color;
}

}  // namespace

PatternPreset parse_pattern_preset(const std::optional<std::string>& prst) {
  // The position in this table is the preset code, so the order must not change: "pct5" is 0,
  // "horz" is 12 and "zigZag" is 53.
  static constexpr std::array<std::string_view, 54> kNames{
      "pct5",     "pct10",     "pct20",     "pct25",      "pct30",      "pct40",     "pct50",    "pct60",
      "pct70",    "pct75",     "pct80",     "pct90",      "horz",       "vert",      "ltHorz",   "ltVert",
      "dkHorz",   "dkVert",    "narHorz",   "narVert",    "dashHorz",   "dashVert",  "cross",    "dnDiag",
      "upDiag",   "ltDnDiag",  "ltUpDiag",  "dkDnDiag",   "dkUpDiag",   "wdDnDiag",  "wdUpDiag", "dashDnDiag",
      "dashUpDiag", "diagCross", "smCheck", "lgCheck",    "smGrid",     "lgGrid",    "dotGrid",  "smConfetti",
      "lgConfetti", "horzBrick", "diagBrick", "solidDmnd", "openDmnd",  "dotDmnd",   "plaid",    "sphere",
      "weave",    "divot",     "shingle",   "wave",       "trellis",    "zigZag"};
  if (!prst) return 255;
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == *prst) return static_cast<PatternPreset>(i);
  return 255;
}

model::PatternFill read_pattern_fill(PatternPreset preset, xml::Reader& reader, const DrawingTheme& theme) {
  model::PatternFill fill;
  fill.preset = preset;
  // The reader is still inside the element at this point, so the caller has to deal with its
  // remaining events.
  if (preset == 255) return fill;
  std::optional<model::Rgb> foreground, background;
  // Points at the colour being read while fgClr or bgClr is open; null means colours are ignored.
  std::optional<model::Rgb>* slot = nullptr;
  std::size_t depth = 1;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End)) {
      if (--depth == 0) break;
      if (name == "fgClr" || name == "bgClr") slot = nullptr;
      continue;
    }
    if (!e.opens()) continue;
    if (slot && is_color_element(name)) {
      // A colour that does not resolve leaves the slot as it was, so the default below can still
      // apply.
      if (const auto color = color_at(reader, e, theme)) *slot = *color;
      continue;  // a start colour is read through its end
    }
    if (e.is(xml::EventKind::Start)) {
      ++depth;
      if (name == "fgClr") slot = &foreground;
      else if (name == "bgClr") slot = &background;
    }
  }
  // A colour not given defaults to black for the foreground and white for the background.
  fill.foreground = foreground.value_or(model::Rgb{0, 0, 0});
  fill.background = background.value_or(model::Rgb{255, 255, 255});
  return fill;
}

// Unlike read_gradient_fill, this keeps each stop's alpha, applies the theme's colour mapping,
// accepts a single stop and does not bring the angle into one turn.
std::optional<ShapeGradient> read_shape_gradient_fill(xml::Reader& reader, const DrawingTheme& theme) {
  ShapeGradient gradient;
  GradientPathReader path;
  bool in_list = false;
  std::optional<double> stop_position;
  std::size_t depth = 1;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End)) {
      if (--depth == 0) break;
      // Clearing the position at the end of gs keeps colours outside a stop from being added as
      // one.
      if (name == "gsLst") in_list = false;
      else if (name == "gs") stop_position.reset();
      continue;
    }
    if (!e.opens()) continue;
    path.on_element(e);
    if (stop_position && is_color_element(name)) {
      const DrawingColor color = read_color(reader, e, theme.colors, theme.color_map);
      if (color.color) gradient.stops.push_back({*stop_position, *color.color, color.alpha});
      continue;
    }
    if (e.is(xml::EventKind::Empty) && name == "lin") {
      // 5400000 gives 90 degrees.
      if (const auto ang = attr_i64(e, "ang")) gradient.angle = static_cast<double>(*ang) / 60000.0;
      continue;
    }
    if (e.is(xml::EventKind::Start)) {
      ++depth;
      if (name == "gsLst") in_list = true;
      else if (name == "gs" && in_list) stop_position = static_cast<double>(attr_i64(e, "pos").value_or(0)) / 100000.0;
    }
  }
  if (gradient.stops.empty()) return std::nullopt;
  gradient.path = path.path();
  return gradient;
}

// Counts only elements with the given local name, which is enough to pair nested ones: a second
// start raises count to 2, and its end brings it back to 1 without stopping. Empty elements change
// nothing.
void skip_xml_element(xml::Reader& reader, std::string_view name) {
  std::size_t count = 1;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.local_name() != name) continue;
    if (e.is(xml::EventKind::Start)) ++count;
    else if (e.is(xml::EventKind::End) && --count == 0) return;
  }
}

std::optional<std::int64_t> parse_opt_i64(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return parse_drawing_i64(*text);
}

// Only these two exact spellings are true; a missing attribute is false.
bool parse_bool_attr(const std::optional<std::string>& text) { return text == "1" || text == "true"; }

}  // namespace kestrevane::parser::drawingml
