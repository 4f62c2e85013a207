/*
 * Turns a slide's graphic frame into a positioned chart element. The frame's relationship id
 * selects a parsed chart, which then takes the theme's accents as its palette and has its font
 * references resolved. The frame's offsets and extents become points; an id with no chart gives no
 * element.
 */
#include "kestrevane/parser/pptx_chart_element.h"

#include "kestrevane/parser/emu.h"

namespace kestrevane::parser {

std::optional<model::FixedElement> pptx_chart_element(const SlideChartMap& charts,
                                                      std::span<const model::Rgb> accents,
                                                      const ThemeFonts& theme_fonts,
                                                      const GraphicFrame& frame) {
  const auto found = charts.find(frame.relationship_id);
  if (found == charts.end()) return std::nullopt;
  // Copied because the map is const and several frames may name one relationship: the changes
  // below stay with this element.
  model::Chart chart = found->second;
  chart.palette.assign(accents.begin(), accents.end());
  chart.source_profile = kChartSourcePresentation;
  resolve_theme_fonts(theme_fonts, chart);
  return model::FixedElement{.kind = model::Box<model::Chart>(std::move(chart)),
                             .x = emu_to_points(frame.x),
                             .y = emu_to_points(frame.y),
                             .width = emu_to_points(frame.cx),
                             .height = emu_to_points(frame.cy)};
}

}  // namespace kestrevane::parser
