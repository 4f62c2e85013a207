// A slide's graphic frame that holds a chart, turned into a fixed element.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/chart.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::pptx {

// Relationship id to the chart read from that part.
using SlideChartMap = std::map<std::string, model::Chart>;

struct GraphicFrame {
  std::string relationship_id;
  std::int64_t x = 0;  // EMU
  std::int64_t y = 0;
  std::int64_t cx = 0;
  std::int64_t cy = 0;
};

// The top-level graphic frames of a slide whose `element` (a "chart", "relIds") names a
// part through `attribute` ("r:id", "r:dm"), with the frame's offset and extent.
std::vector<GraphicFrame> scan_graphic_frames(std::string_view slide_xml, std::string_view element,
                                              std::string_view attribute);

inline constexpr std::uint8_t kChartSourcePresentation = 2;

// A chart of a dark built-in style (41 to 48) without an area of its own prints on the
// slide's dark colour with text of its light one, as PowerPoint draws the style.
void apply_dark_style_area(model::Chart& chart, const ThemeColorMap& theme, const ColorMap& color_map);

// None when the frame's chart is not in the map.
std::optional<model::FixedElement> pptx_chart_element(const SlideChartMap& charts,
                                                      std::span<const model::Rgb> accents,
                                                      const ThemeFonts& theme_fonts,
                                                      const GraphicFrame& frame);

}  // namespace kestrevane::parser::pptx
