/*
 * Scans a slide for graphic frames that name a part and turns such a frame into a positioned chart
 * element. scan_graphic_frames() collects the relationship id and the EMU box;
 * pptx_chart_element() looks the id up, copies the chart, gives it the accents and theme fonts and
 * converts the box to points. The dark style adjustment is a separate step on a chart.
 */
#include "kestrevane/parser/pptx/pptx_chart_element.h"

#include "base/number_parse.h"
#include "kestrevane/parser/emu.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

void apply_dark_style_area(model::Chart& chart, const ThemeColorMap& theme, const ColorMap& color_map) {
  if (chart.built_in_style < 41 || chart.chart_area_fill.mode != model::ChartFillMode::Unspecified) return;
  // When the scheme names do not resolve, the area falls back to black and the text to white, so
  // the two still contrast.
  const model::Rgb dark = drawingml::resolve_scheme_color(theme, color_map, "tx1").value_or(model::Rgb{0, 0, 0});
  const model::Rgb light =
      drawingml::resolve_scheme_color(theme, color_map, "bg1").value_or(model::Rgb{255, 255, 255});
  chart.chart_area_fill = {model::ChartFillMode::Solid, dark};
  if (!chart.text_style.color) {
    chart.text_style.color = light;
    // An alpha held without a colour would otherwise carry over to the light colour set here.
    chart.text_style.alpha.reset();
  }
}

std::optional<model::FixedElement> pptx_chart_element(const SlideChartMap& charts,
                                                      std::span<const model::Rgb> accents,
                                                      const ThemeFonts& theme_fonts,
                                                      const GraphicFrame& frame) {
  const auto found = charts.find(frame.relationship_id);
  if (found == charts.end()) return std::nullopt;
  // A copy, since the map is const and more than one frame may name the same relationship id.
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

namespace {

// Missing and unparsable attributes both give 0.
std::int64_t int_or_zero(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text ? qv::base::parse_i64(*text).value_or(0) : 0;
}

}  // namespace

std::vector<GraphicFrame> scan_graphic_frames(std::string_view slide_xml, std::string_view element,
                                              std::string_view attribute) {
  std::vector<GraphicFrame> frames;
  xml::Reader reader(slide_xml);
  bool in_frame = false;
  bool in_xfrm = false;
  GraphicFrame current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return frames;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start)) {
      if (name == "graphicFrame" && !in_frame) {
        in_frame = true;
        in_xfrm = false;
        current = GraphicFrame{};
      } else if (name == "xfrm" && in_frame) {
        in_xfrm = true;
      }
    } else if (e.is(xml::EventKind::End)) {
      if (name == "graphicFrame") in_frame = false;
      // Leaving xfrm matters because an "ext" also occurs in extension lists; read there, it would
      // reset the size to 0.
      if (name == "xfrm") in_xfrm = false;
    } else if (e.is(xml::EventKind::Empty)) {
      if (in_xfrm && name == "off") {
        current.x = int_or_zero(e, "x");
        current.y = int_or_zero(e, "y");
      } else if (in_xfrm && name == "ext") {
        current.cx = int_or_zero(e, "cx");
        current.cy = int_or_zero(e, "cy");
      } else if (in_frame && name == element) {
        for (const xml::Attribute& a : e.attributes()) {
          // Attributes are matched with their prefix, unlike elements, which go by local name.
          if (a.name != attribute) continue;
          if (const auto value = a.value()) {
            // The frame is copied as it stands here, so xfrm has to come before the element, as it
            // does in a graphicFrame.
            GraphicFrame frame = current;
            frame.relationship_id = value->str();
            frames.push_back(std::move(frame));
          }
          break;
        }
      }
    }
  }
}

}  // namespace kestrevane::parser::pptx
