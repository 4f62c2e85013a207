/*
 * Turns the cached labels of a scatter series into x values and a c:trendline element into a model
 * trendline. The two entry points share no state. read_trendline takes events from the caller's
 * reader up to the end of the element, collects what it meets in locals, and decides after the
 * loop whether a trendline results, so a refused type is still read through to its end.
 */
#include "kestrevane/parser/chart/scatter_series.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/parser/chart/chart_numbers.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"

namespace kestrevane::parser::chart {
namespace {

using xml::EventKind;

// An absent value means linear, while an unknown one gives none, which makes read_trendline drop
// the trendline.
std::optional<model::TrendlineKind> trendline_kind(const std::optional<std::string>& value) {
  using K = model::TrendlineKind;
  if (!value) return K::Linear;
  if (*value == "linear") return K::Linear;
  if (*value == "exp") return K::Exponential;
  if (*value == "log") return K::Logarithmic;
  if (*value == "poly") return K::Polynomial;
  if (*value == "power") return K::Power;
  if (*value == "movingAvg") return K::MovingAverage;
  return std::nullopt;
}

}  // namespace

std::vector<double> scatter_x_values(std::span<const std::string> labels) {
  std::vector<double> xs;
  xs.reserve(labels.size());
  for (const std::string& label : labels) {
    // A blank label becomes NaN rather than being skipped, so xs[i] still belongs to labels[i].
    if (label.empty()) {
      xs.push_back(std::nan(""));
      continue;
    }
    const auto x = parse_chart_decimal(std::string_view(label), true);
    // One label that is not a finite number discards the whole list: "1", "", "3" gives 1, NaN, 3,
    // but "1", "b" gives an empty vector.
    if (!x || !std::isfinite(*x)) return {};
    xs.push_back(*x);
  }
  return xs;
}

std::optional<model::ChartTrendline> read_trendline(xml::Reader& reader, const ThemeColorMap& theme,
                                                    const ColorMap& color_map) {
  model::ChartTrendline trendline;
  std::optional<std::string> type;
  bool in_line = false, in_fill = false, line_seen = false, no_line = false;
  model::chart_line::Line line;
  const std::size_t depth = reader.depth();
  while (true) {
    auto event = reader.next();
    if (!event || event->is(EventKind::Eof)) break;
    const xml::Event& e = *event;
    const auto name = e.local_name();
    if (e.is(EventKind::End)) {
      // The depth on entry counts the trendline itself, so its own End is the first to fall below
      // it. Entered at depth 5, the End of a child ln returns to 5 and the loop goes on; the
      // trendline's End gives 4.
      if (reader.depth() < depth) break;
      if (name == "ln") in_line = false;
      else if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e.opens()) continue;
    if (name == "trendlineType") {
      type = drawingml::attr_value(e, "val");
    } else if (name == "order") {
      const auto order = parse_chart_unsigned(drawingml::attr_value(e, "val"));
      // A missing or unreadable order counts as 2, and others are pulled into 2 to 6, so 9 becomes
      // 6.
      trendline.order = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(order.value_or(2), 2, 6));
    } else if (name == "period") {
      const auto period = parse_chart_unsigned(drawingml::attr_value(e, "val"));
      trendline.period = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(period.value_or(2), 2, 255));
    } else if (name == "ln") {
      // A self-closing ln has no End event to clear the flag, so the flag is set for the Start
      // form alone.
      in_line = e.is(EventKind::Start);
      line_seen = true;
      // The width is in EMU, 12700 to the point: 19050 gives 1.5. A negative or unreadable width
      // leaves the model's default.
      if (const auto w = parse_chart_decimal(drawingml::attr_value(e, "w"), false); w && *w >= 0 && std::isfinite(*w))
        line.width = *w / 12700.0;
    } else if (in_line && name == "noFill") {
      no_line = true;
    } else if (in_line && name == "solidFill") {
      in_fill = e.is(EventKind::Start);
    } else if (in_line && name == "prstDash") {
      trendline.dashed = drawingml::attr_value(e, "val").value_or("solid") != "solid";
    } else if (in_fill && drawingml::is_color_element(name)) {
      const auto color = e.is(EventKind::Start) ? drawingml::read_color(reader, e, theme, color_map)
                                                : drawingml::DrawingColor{drawingml::color_from_element(e, theme, color_map), std::nullopt};
      // The first color that resolves wins, and its alpha is taken with it so the two stay a pair.
      if (!line.color && color.color) {
        line.color = color.color;
        line.alpha = color.alpha;
      }
    }
  }
  const auto kind = trendline_kind(type);
  if (!kind || no_line) return std::nullopt;
  trendline.kind = *kind;
  if (line_seen) trendline.line = line;
  return trendline;
}

}  // namespace kestrevane::parser::chart
