#include "kestrevane/parser/chart/chart_part.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/trim.h"
#include "kestrevane/parser/chart/chart_numbers.h"
#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::chart {

namespace {

using xml::Event;
using xml::EventKind;
using drawingml::attr_value;
using drawingml::color_from_element;
using drawingml::kNoCode;
using drawingml::parse_line_cap;
using drawingml::read_color;

constexpr double kEmuPerPoint = 12700.0;

std::optional<Event> next_event(xml::Reader& reader, bool& failed) {
  auto event = reader.next();
  if (!event) {
    failed = true;
    return std::nullopt;
  }
  if (event->is(EventKind::Eof)) return std::nullopt;
  return *event;
}

std::optional<std::string> chart_style_target(std::string_view rels_text) {
  xml::Reader reader(rels_text);
  bool failed = false;
  while (auto e = next_event(reader, failed)) {
    if (!e->opens() || e->local_name() != "Relationship") continue;
    if (attr_value(*e, "Type") != std::optional<std::string>(std::string(kChartStyleRelationshipType))) continue;
    if (attr_value(*e, "TargetMode") == std::optional<std::string>("External")) continue;
    if (auto target = attr_value(*e, "Target")) return target;
  }
  return std::nullopt;
}

// A finite number of the attribute's text divided by `divisor`.
std::optional<double> finite_quotient(const Event& tag, std::string_view key, double divisor) {
  const auto value = drawingml::parse_opt_f64(attr_value(tag, key));
  if (!value) return std::nullopt;
  const double quotient = *value / divisor;
  if (!std::isfinite(quotient)) return std::nullopt;
  return quotient;
}

struct Insets {
  double top = 3.6, right = 7.2, bottom = 3.6, left = 7.2;
};

struct UserShapeScan {
  model::Point from;
  std::optional<model::Point> to;
  std::optional<model::Point> extent;
  std::optional<Insets> insets;
  bool no_wrap = false;
  std::optional<std::uint64_t> line_style_index;
  double line_width = 0.0;
  std::optional<model::Rgb> line_color;
  std::optional<model::Rgb> fill_color;
  std::uint8_t line_cap = 255;
  std::uint8_t line_join = 255;
  model::TextStyle run_style;
  std::optional<model::Paragraph> paragraph;
  std::vector<model::Paragraph> paragraphs;
  bool shape_seen = false, in_text_body = false, in_fill = false, in_line = false, in_run = false, in_text = false;
  enum class Corner { None, From, To } corner = Corner::None;
  enum class Coordinate { None, X, Y } coordinate = Coordinate::None;
};

void read_body_properties(UserShapeScan& scan, const Event& tag) {
  scan.no_wrap = attr_value(tag, "wrap") == std::optional<std::string>("none");
  Insets insets;
  if (auto v = finite_quotient(tag, "tIns", kEmuPerPoint)) insets.top = *v;
  if (auto v = finite_quotient(tag, "rIns", kEmuPerPoint)) insets.right = *v;
  if (auto v = finite_quotient(tag, "bIns", kEmuPerPoint)) insets.bottom = *v;
  if (auto v = finite_quotient(tag, "lIns", kEmuPerPoint)) insets.left = *v;
  scan.insets = insets;
}

void read_line_attributes(UserShapeScan& scan, const Event& tag) {
  if (const auto cap = parse_line_cap(tag); cap != kNoCode) scan.line_cap = cap;
  if (auto width = finite_quotient(tag, "w", kEmuPerPoint)) scan.line_width = *width;
}

void read_lnref(UserShapeScan& scan, const Event& tag) {
  const auto idx = drawingml::parse_opt_u64(attr_value(tag, "idx"));
  scan.line_style_index = idx && *idx != 0 ? idx : std::nullopt;
}

std::optional<model::ChartUserShape> finish_user_shape(UserShapeScan& scan,
                                                       const std::vector<ThemeLineStyle>& line_styles) {
  if (!scan.shape_seen) return std::nullopt;
  model::ChartUserShape shape;
  if (scan.to) {
    shape.size_mode = model::UserShapeSizeMode::ToCorner;
    shape.size_x = scan.to->x;
    shape.size_y = scan.to->y;
  } else if (scan.extent) {
    shape.size_mode = model::UserShapeSizeMode::Extent;
    shape.size_x = scan.extent->x;
    shape.size_y = scan.extent->y;
  } else {
    return std::nullopt;
  }
  for (auto& paragraph : scan.paragraphs) {
    if (!paragraph.runs.empty()) shape.paragraphs.push_back(std::move(paragraph));
  }
  const Insets insets = scan.insets.value_or(Insets{});
  shape.inset_top = insets.top;
  shape.inset_right = insets.right;
  shape.inset_bottom = insets.bottom;
  shape.inset_left = insets.left;
  if (scan.line_color) {
    const ThemeLineStyle* theme_style = nullptr;
    if (scan.line_style_index && *scan.line_style_index <= line_styles.size()) {
      theme_style = &line_styles[static_cast<std::size_t>(*scan.line_style_index - 1)];
    }
    model::LineStyle line;
    line.width = scan.line_width;
    line.color = *scan.line_color;
    line.join = scan.line_join != 255                        ? scan.line_join
                : theme_style && theme_style->join != 255 ? theme_style->join
                                                             : 0;
    line.cap = scan.line_cap != 255                       ? scan.line_cap
               : theme_style && theme_style->cap != 255 ? theme_style->cap
                                                           : 0;
    shape.line = line;
  }
  shape.from_x = scan.from.x;
  shape.from_y = scan.from.y;
  shape.fill = scan.fill_color;
  shape.no_wrap = scan.no_wrap;
  return shape;
}

void route_color(UserShapeScan& scan, std::optional<model::Rgb> color) {
  if (scan.in_run) {
    if (!scan.run_style.color) scan.run_style.color = color;
  } else if (scan.in_line) {
    if (!scan.line_color) scan.line_color = color;
  } else if (scan.in_fill) {
    if (!scan.fill_color) scan.fill_color = color;
  }
}

}  // namespace

ChartStyleLineDefaults read_chart_style_line_defaults(std::string_view style_text) {
  ChartStyleLineDefaults defaults;
  xml::Reader reader(style_text);
  std::vector<std::string_view> stack;
  bool failed = false;
  while (auto e = next_event(reader, failed)) {
    if (e->is(EventKind::End)) {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (!e->opens()) continue;
    const auto name = e->local_name();
    if (stack.size() >= 3 && stack[0] == "chartStyle" && stack[1] == "dataPointLine" && stack[2] == "spPr") {
      if (stack.size() == 3 && name == "ln" && !defaults.line_cap) {
        if (const auto cap = parse_line_cap(*e); cap != kNoCode) defaults.line_cap = cap;
      }
      if (stack.size() == 3 && name == "ln" && !defaults.line_width) {
        const auto w = parse_chart_decimal(attr_value(*e, "w"), false);
        if (w && *w > 0 && std::isfinite(*w / 12700.0)) defaults.line_width = *w / 12700.0;
      } else if (stack.size() == 4 && stack[3] == "ln" && !defaults.line_join) {
        if (auto join = drawingml::read_chart_line_join(*e)) {
          defaults.line_join = join->join;
          defaults.miter_limit = join->miter_limit;
        }
      }
    }
    if (e->is(EventKind::Start)) stack.push_back(name);
  }
  if (failed || !stack.empty()) return {};
  return defaults;
}

std::optional<model::Chart> load_chart_part(const qv::zip::Archive& archive, std::string_view chart_path,
                                            std::string_view chart_text, const ThemeColorMap& theme,
                                            const ColorMap& color_map, std::size_t* dropped_series) {
  ChartStyleLineDefaults defaults;
  if (auto rels = read_part_text(archive, relationships_part_path(chart_path))) {
    if (auto target = chart_style_target(*rels)) {
      if (auto style = read_part_text(archive, resolve_part_target(chart_path, *target))) {
        defaults = read_chart_style_line_defaults(*style);
      }
    }
  }
  std::optional<model::Chart> chart = read_chart_space(chart_text, theme, color_map, defaults, dropped_series);
  if (chart) cut_drawn_points(*chart);
  return chart;
}

std::vector<model::ChartUserShape> read_chart_user_shapes(std::string_view drawing_text,
                                                          const ThemeColorMap& theme, const ColorMap& color_map,
                                                          const ThemeFonts& fonts,
                                                          const std::vector<ThemeLineStyle>& line_styles) {
  std::vector<model::ChartUserShape> shapes;
  std::optional<UserShapeScan> open;
  xml::Reader reader(drawing_text);
  bool failed = false;
  while (auto e = next_event(reader, failed)) {
    const auto name = e->local_name();
    if (e->is(EventKind::Start) && (name == "relSizeAnchor" || name == "absSizeAnchor")) {
      open.emplace();
      continue;
    }
    if (!open) continue;
    auto& scan = *open;
    if (e->is(EventKind::Start)) {
      if (name == "sp") {
        scan.shape_seen = true;
        scan.line_width = 0.75;
      } else if (name == "txBody") {
        scan.in_text_body = true;
      } else if (name == "bodyPr") {
        read_body_properties(scan, *e);
      } else if (name == "p" && scan.in_text_body) {
        scan.paragraph = model::Paragraph{};
      } else if (name == "pPr" && scan.paragraph) {
        if (auto algn = attr_value(*e, "algn")) {
          scan.paragraph->style.alignment = *algn == "r" ? 2 : *algn == "ctr" ? 1 : *algn == "just" ? 3 : 255;
        }
      } else if (name == "r" && scan.paragraph) {
        scan.in_run = true;
        scan.run_style = model::TextStyle{};
      } else if (name == "rPr" && scan.in_run) {
        drawingml::read_basic_run_properties(scan.run_style, *e);
      } else if (name == "t" && scan.in_run) {
        scan.in_text = true;
      } else if (name == "ln" && !scan.in_text_body) {
        scan.in_line = true;
        read_line_attributes(scan, *e);
      } else if ((name == "round" || name == "bevel" || name == "miter") && scan.in_line) {
        scan.line_join = name == "round" ? 0 : name == "bevel" ? 1 : 2;
      } else if (name == "lnRef") {
        read_lnref(scan, *e);
      } else if (name == "solidFill" && !scan.in_text_body && !scan.in_line) {
        scan.in_fill = true;
      } else if (drawingml::is_color_element(name)) {
        auto color = read_color(reader, *e, theme, color_map).color;
        route_color(scan, drawingml::scheme_color_fallback_gray(color, name, *e));
      } else if (name == "from") {
        scan.corner = UserShapeScan::Corner::From;
      } else if (name == "to") {
        scan.corner = UserShapeScan::Corner::To;
        scan.to = model::Point{};
      } else if ((name == "x" || name == "y") && scan.corner != UserShapeScan::Corner::None) {
        scan.coordinate = name == "x" ? UserShapeScan::Coordinate::X : UserShapeScan::Coordinate::Y;
      }
    } else if (e->is(EventKind::Empty)) {
      if (name == "ln" && !scan.in_text_body) {
        read_line_attributes(scan, *e);
      } else if (name == "ext" && !scan.shape_seen) {
        scan.extent = model::Point{finite_quotient(*e, "cx", kEmuPerPoint).value_or(0.0),
                                   finite_quotient(*e, "cy", kEmuPerPoint).value_or(0.0)};
      } else if (name == "bodyPr") {
        read_body_properties(scan, *e);
      } else if (name == "pPr" && scan.paragraph) {
        if (auto algn = attr_value(*e, "algn")) {
          scan.paragraph->style.alignment = *algn == "r" ? 2 : *algn == "ctr" ? 1 : *algn == "just" ? 3 : 255;
        }
      } else if (name == "rPr" && scan.in_run) {
        drawingml::read_basic_run_properties(scan.run_style, *e);
      } else if (name == "lnRef") {
        read_lnref(scan, *e);
      } else if ((name == "round" || name == "bevel" || name == "miter") && scan.in_line) {
        scan.line_join = name == "round" ? 0 : name == "bevel" ? 1 : 2;
      } else if (name == "latin" && scan.in_run) {
        if (auto face = attr_value(*e, "typeface")) {
          if (auto family = resolve_theme_font_ref(fonts, *face)) scan.run_style.font_family = std::move(family);
        }
      } else if (drawingml::is_color_element(name)) {
        route_color(scan, drawingml::scheme_color_fallback_gray(color_from_element(*e, theme, color_map), name, *e));
      }
    } else if (e->is(EventKind::End)) {
      if (name == "relSizeAnchor" || name == "absSizeAnchor") {
        if (auto shape = finish_user_shape(scan, line_styles)) shapes.push_back(std::move(*shape));
        open.reset();
      } else if (name == "p") {
        if (scan.paragraph) scan.paragraphs.push_back(std::move(*scan.paragraph));
        scan.paragraph.reset();
      } else if (name == "r") {
        scan.in_run = false;
      } else if (name == "t") {
        scan.in_text = false;
      } else if (name == "x" || name == "y") {
        scan.coordinate = UserShapeScan::Coordinate::None;
      } else if (name == "ln") {
        scan.in_line = false;
      } else if (name == "from" || name == "to") {
        scan.corner = UserShapeScan::Corner::None;
      } else if (name == "txBody") {
        scan.in_text_body = false;
      } else if (name == "solidFill") {
        scan.in_fill = false;
      }
    } else if (e->is(EventKind::Text) || e->is(EventKind::CData)) {
      const auto text = e->text();
      if (!text) continue;
      if (scan.in_text && scan.paragraph) {
        model::Run run;
        run.text = text->str();
        run.style = scan.run_style;
        if (!run.style.font_family) run.style.font_family = fonts.minor;
        scan.paragraph->runs.push_back(std::move(run));
      } else if (scan.coordinate != UserShapeScan::Coordinate::None) {
        // A coordinate that is not a finite number leaves the corner as it was.
        const auto value = drawingml::parse_opt_f64(qv::base::trim_white_space(text->view()));
        if (!value || !std::isfinite(*value)) continue;
        model::Point* corner = scan.corner == UserShapeScan::Corner::From ? &scan.from
                               : scan.to                                 ? &*scan.to
                                                                         : nullptr;
        if (!corner) continue;
        (scan.coordinate == UserShapeScan::Coordinate::X ? corner->x : corner->y) = *value;
      }
    }
  }
  return shapes;
}

std::vector<model::ChartUserShape> parse_chart_user_shapes(const qv::zip::Archive& archive,
                                                           std::string_view chart_path,
                                                           std::string_view chart_text,
                                                           const ThemeColorMap& theme,
                                                           const ColorMap& color_map, const ThemeFonts& fonts,
                                                           const std::vector<ThemeLineStyle>& line_styles) {
  std::optional<std::string> id;
  {
    xml::Reader reader(chart_text);
    bool failed = false;
    while (auto e = next_event(reader, failed)) {
      if (e->opens() && e->local_name() == "userShapes") {
        id = attr_value(*e, "id");
        break;
      }
    }
  }
  if (!id) return {};
  const auto rels = read_part_text(archive, relationships_part_path(chart_path));
  if (!rels) return {};
  const auto map = parse_relationship_map(*rels);
  const auto found = map.find(*id);
  if (found == map.end()) return {};
  const auto drawing = read_part_text(archive, resolve_part_target(chart_path, found->second));
  if (!drawing) return {};
  return read_chart_user_shapes(*drawing, theme, color_map, fonts, line_styles);
}

}  // namespace kestrevane::parser::chart
