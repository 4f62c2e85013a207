/*
 * Builds the Typst markup for the shared parts of a chart and appends it to the caller's string. A
 * chart opens with write_chart_frame_and_title, whose result must reach close_chart_frame so that
 * as many brackets close as were opened. What is written between the two is placed in points from
 * the top left corner of the innermost box, with y growing downwards. manual_plot_rect, the tick
 * helpers and legend_entry_position only compute geometry for their callers. Elements are put
 * together as fragments, and emit drops one as a whole when a number in it is not finite. Nothing
 * is kept between calls.
 */
#include "kestrevane/charts/chart_drawing.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/font_value.h"

namespace kestrevane::charts {
namespace {

constexpr std::size_t kMaxTicks = 1001;
// Wider than any chart, so that a line of a shape that does not wrap never breaks.
constexpr double kUnwrappedLineWidth = 2000;

std::string rgb(const model::Rgb& c) { return color_text(c); }

}  // namespace

std::size_t category_mark_step(std::size_t categories) {
  // One less than the tick limit, because n slots have n + 1 edges to mark.
  constexpr std::size_t kMarks = kMaxTicks - 1;
  // The division rounds up, so no more than 1,000 categories are marked: 1,000 give a step of 1,
  // 1,001 give 2, and 2,500 give 3, which marks 834 of them.
  return categories <= kMarks ? 1 : (categories + kMarks - 1) / kMarks;
}

// Without a title one box is opened and the result is false. With one, an outer box carries the
// fill, the outline and the title, and a second box of pw by ph inside it takes the plot, so two
// stay open and the result is true.
bool write_chart_frame_and_title(std::string& out, const model::Chart& chart, const std::optional<std::string>& title,
                                 const std::optional<FrameSize>& frame, double pw, double ph, double band,
                                 bool banded) {
  const std::string fill_text = chart_area_fill_text(chart.chart_area_fill, chart.source_profile);
  const Fragment stroke = chart_area_stroke_text(chart.chart_area_line, chart.source_profile);
  if (!title) {
    write_chart_frame_open(out, pw, ph, fill_text, stroke);
    return false;
  }
  if (frame) {
    write_chart_frame_open(out, frame->width, frame->height, fill_text, stroke);
  } else {
    // Without a fixed frame the box grows by the band, so the plot below the title keeps its full
    // height.
    write_chart_frame_open(out, pw, ph + band, fill_text, stroke);
  }
  double s = 11;
  if (chart.title_style.size) {
    s = *chart.title_style.size;
  } else if (chart.text_style.size) {
    // A title without its own size takes 1.2 times the chart's text size, rounded to hundredths:
    // 9.33 gives 11.196 and so 11.2.
    s = std::round(*chart.text_style.size * 1.2 * 100) / 100;
  }
  const std::string style = title_style_suffix(chart);
  const std::string text = markup::escape_typst_markup(*title);
  if (chart.source_profile == 2 && chart.title_layout && frame) {
    // An unbanded title is followed by a 4pt gap further down, which is taken off here so that
    // block and gap together still fill the band: 24 becomes 20 + 4.
    const double height = banded ? band : std::max(band - 4, 0.0);
    // The layout's x and y are fractions of the whole frame, not of the title block: a frame 400
    // wide with x 0.3 puts the text at 123pt.
    emit(out, fill("#block(width: {}pt, height: {}pt, above: 0pt, below: 0pt)[#place(top + left, dx: {}pt, dy: {}pt, "
                   "text(top-edge: {}pt, bottom-edge: \"baseline\", size: {}pt{})[{}])]\n",
                   {frame->width, height, frame->width * chart.title_layout->x + 3,
                    frame->height * chart.title_layout->y, s, s, style, text}));
  } else {
    // Used by the two banded blocks only; the unbanded ones write the text at its natural height.
    Fragment inner;
    if (chart.source_profile == 1) {
      // With top alignment the top-edge value is the depth of the baseline beneath the band's
      // upper edge: size 14 puts it at 14 × 1.2639 + 8.251 = 25.9456pt.
      inner = fill("#align(center + top)[#text(top-edge: {}pt, bottom-edge: \"baseline\", size: {}pt{})[{}]]",
                   {s * 1.2639 + 8.251, s, style, text});
    } else if (banded && presentation_title_height(chart)) {
      inner = fill("#align(center + top)[#text(top-edge: {}pt, bottom-edge: \"baseline\", size: {}pt{})[{}]]",
                   {s * 0.923 + 8.21, s, style, text});
    } else {
      inner = fill("#align(center + horizon)[#text(size: {}pt{})[{}]]", {s, style, text});
    }
    if (frame && banded) {
      emit(out, fill("#block(width: {}pt, height: {}pt, above: 0pt, below: 0pt)[{}]\n", {frame->width, band, inner}));
    } else if (frame) {
      emit(out, fill("#block(width: {}pt)[#align(center)[#text(size: {}pt{})[{}]]]\n", {frame->width, s, style, text}));
    } else if (banded) {
      emit(out, fill("#block(width: 100%, height: {}pt, above: 0pt, below: 0pt)[{}]\n", {band, inner}));
    } else {
      emit(out, fill("#align(center)[#text(size: {}pt{})[{}]]\n", {s, style, text}));
    }
  }
  if (!banded) out += "#v(4pt)\n";
  // The outer box has already painted the area, so this one has neither fill nor stroke and only
  // sets the origin for what follows.
  write_chart_frame_open(out, pw, ph, "none", Fragment{"none", true});
  return true;
}

// title_written has to be the result of write_chart_frame_and_title; another value leaves the
// brackets unbalanced and spoils the markup after the chart.
void close_chart_frame(std::string& out, bool title_written) {
  out += "]\n";
  if (title_written) out += "]\n";
}

// Turns the layout's fractions into points. The result is empty without both a layout and a frame,
// since the fractions then have no size to refer to.
std::optional<PlotBox> manual_plot_rect(const model::Chart& chart, const std::optional<FrameSize>& frame,
                                        double band) {
  if (!chart.plot_layout || !frame) return std::nullopt;
  const model::PlotLayout& l = *chart.plot_layout;
  const double W = frame->width;
  const double H = frame->height;
  PlotBox r;
  const auto plain_left = [&] {
    const double limit = 1 - l.w;
    // Pulls the start left until the width fits the frame: x 0.4 with w 0.7 starts at 0.3.
    r.x = (std::isnan(limit) ? l.x : std::min(l.x, limit)) * W;
    r.width = l.w * W;
  };
  // Bar charts that meet these conditions get a rectangle that also leaves room for the axis
  // labels. Other charts, and those whose label width cannot be estimated, take the plain
  // fractions.
  const bool room = chart.source_profile <= 1 && is_bar_chart(chart) && !chart.value_axis_deleted &&
                    (chart.text_style.size || chart.value_axis_style.size);
  bool placed = false;
  if (room) {
    const auto texts = value_tick_label_texts(chart);
    const LabelFont font = value_label_font(chart);
    const auto em = texts.empty() ? std::nullopt : fonts::estimate_text_width_em(font.family, font.bold, texts.back());
    if (em) {
      const double s = style_size(chart, chart.value_axis_style).value_or(10);
      // Half of the last value label reaches past the plot's right edge, so that half and 6pt more
      // are kept free: a label of 1.5 em at size 10 in a frame 400 wide leaves 386.5.
      const double available = W - (*em * s * 0.5 + 6);
      r.x = l.x * W;
      r.width = l.w * W;
      // Room the category labels need left of the plot; it stays zero when that axis is deleted or
      // no label width is known. The 8.9152 below is the same factor applied to a size of 10.
      double c = 0;
      if (!chart.category_axis_deleted) {
        if (const auto widest = widest_category_label_pt(chart)) {
          const auto cs = style_size(chart, chart.category_axis_style);
          c = *widest + 1.525 + (cs ? 0.89152 * *cs : 8.9152);
        }
      }
      // The least change wins: keep the rectangle if it fits, slide it left if its full width
      // still clears the category labels, otherwise start right after the labels and shrink,
      // though not under 24pt. With 386.5 available and c 60, x 80 and width 320 slide to x 66.5,
      // while a width of 340 becomes x 60 and width 326.5.
      if (r.x + r.width <= available) {
      } else if (available - r.width >= c) {
        r.x = available - r.width;
      } else {
        r.x = c;
        r.width = std::max(available - c, 24.0);
      }
      placed = true;
    }
  }
  if (!placed) plain_left();
  const double limit = 1 - l.h;
  // The fractions cover the frame, but the plot is drawn in the box beneath the title, so the band
  // comes off: 0.2 of 300 with a band of 30 gives 30.
  r.y = (std::isnan(limit) ? l.y : std::min(l.y, limit)) * H - band;
  r.height = l.h * H;
  return r;
}

void write_vline(std::string& out, double x, double y, double length, std::string_view stroke) {
  emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, line(end: (0pt, {}pt), stroke: {}))\n", {x, y, length, stroke}));
}

void write_axis_titles(std::string& out, const AxisTitle& left, const AxisTitle& bottom, const PlotBox& plot,
                       double left_band, double bottom_edge) {
  if (left.text) {
    const double h = 1.25 * left.size;
    // The box is laid out flat, as wide as the plot is high, and turned about its centre, so dx
    // and dy aim that centre at the middle of the title's band. With plot.x 60, left_band 50, a
    // band of 20 and a plot height of 200, dx is -80 and the centre lands at x 20.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, rotate(-90deg, origin: center + horizon, box(width: {}pt, "
                   "height: {}pt)[#align(center + horizon)[#text(size: {}pt{})[{}]]]))\n",
                   {plot.x - left_band + left.band / 2 - plot.height / 2, plot.y + plot.height / 2 - h / 2, plot.height,
                    h, left.size, left.bold ? std::string(", weight: \"bold\"") : std::string(),
                    markup::escape_typst_markup(*left.text)}));
  }
  if (bottom.text) {
    const double h = 1.25 * bottom.size;
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(center + horizon)["
                   "#text(size: {}pt{})[{}]]])\n",
                   {plot.x, bottom_edge - bottom.band, plot.width, h, bottom.size,
                    bottom.bold ? std::string(", weight: \"bold\"") : std::string(),
                    markup::escape_typst_markup(*bottom.text)}));
  }
}

void write_hline(std::string& out, double x, double y, double length, std::string_view stroke) {
  emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, line(end: ({}pt, 0pt), stroke: {}))\n", {x, y, length, stroke}));
}

// left and right are distances from x, not coordinates.
void write_htick(std::string& out, double x, double y, double left, double right, std::string_view stroke) {
  write_hline(out, x - left, y, left + right, stroke);
}

void write_vtick(std::string& out, double x, double y, double below, double above, std::string_view stroke) {
  // y grows downwards, so the line starts at its upper end.
  write_vline(out, x, y - above, above + below, stroke);
}

TickLengths tick_lengths(model::TickMark mark, double length) {
  switch (mark) {
    case model::TickMark::None: return {0, 0, false};
    case model::TickMark::In: return {0, length, true};
    case model::TickMark::Out: return {length, 0, true};
    case model::TickMark::Cross: return {length, length, true};
  }
  return {};
}

// The default equals a size of 10 put through the same formula.
double tick_length(std::optional<double> size) { return size ? *size * 0.9521484375 / 3 : 3.173828125; }

std::vector<double> tick_offsets(double length, double step) {
  std::vector<double> out;
  if (!std::isfinite(length) || !std::isfinite(step) || !(step > 0)) return out;
  // The slack keeps the last tick when repeated adding overshoots the length by a rounding error.
  // Length 100 with step 25 gives 0, 25, 50, 75 and 100.
  const double end = length + 1e-6 * step;
  double offset = 0;
  while (offset <= end && out.size() < kMaxTicks) {
    out.push_back(offset);
    const double next = offset + step;
    // A step too small to change the offset would otherwise repeat the same tick up to the limit.
    if (next == offset) break;
    offset = next;
  }
  return out;
}

// Draws the axis on the plot's right edge. The labels come first and do not depend on the line:
// without a stroke they are still written, and with the tick mark None the line is drawn but no
// ticks.
void write_secondary_value_axis(std::string& out, const model::Chart& chart, const model::SecondaryValueAxis& axis,
                                const ValueAxisScale& scale, const AxisGeometry& g) {
  const double r = g.plot_x + g.plot_width;
  const double s = axis.text_style.size ? *axis.text_style.size : chart.text_style.size.value_or(10);
  const std::string style = label_text_style(chart, axis.text_style, axis.typeface);
  const auto code = value_axis_format_code(chart, true);
  const auto ticks = axis_tick_values(scale);
  // Fraction 0 lies on the plot's lower edge and 1 on its upper one: 0.25 in a plot 200 high that
  // starts at 10 gives 160.
  const auto y_of = [&](double v) { return (1 - scale_fraction(scale, v)) * g.plot_height + g.plot_y; };
  for (const double v : ticks) {
    // Raising a box 1.25 s high by 0.625 s centres the label on its tick.
    emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt)[#align(left + horizon)["
                   "#text(size: {}pt{})[{}]]])\n",
                   {r + g.label_gap, y_of(v) - 0.625 * s, g.label_width, 1.25 * s, s, style,
                    markup::escape_typst_markup(format_value_label(v, code))}));
  }
  const auto stroke = line_stroke_text(axis.line);
  if (!stroke) return;
  write_vline(out, r, g.plot_y, g.plot_height, *stroke);
  const double L = s * 0.9521484375 / 3;
  double left = 0;
  double length = 0;
  // The plot lies to the left of this axis, so inside ticks run left from r and outside ticks run
  // right.
  switch (axis.major_tick_mark) {
    case model::TickMark::None: return;
    case model::TickMark::In: left = r - L; length = L; break;
    case model::TickMark::Out: left = r; length = L; break;
    case model::TickMark::Cross: left = r - L; length = 2 * L; break;
  }
  for (const double v : ticks) write_hline(out, left, y_of(v), length, *stroke);
}

// Gives the arguments of a curve, with commas between them but none at either end, for the caller
// to wrap in its own call. One non-finite point marks the whole path, and no points give an empty
// text.
Fragment curve_path_elements(std::span<const XY> points) {
  Fragment out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Fragment p = fill(i == 0 ? "curve.move(({}pt, {}pt))" : ", curve.line(({}pt, {}pt))", {points[i].x, points[i].y});
    out.text += p.text;
    out.finite = out.finite && p.finite;
  }
  return out;
}

// A point's in and out are offsets from the point itself, not coordinates. The first point's in
// and the last point's out are not used, because a straight line closes the path.
void write_filled_curve(std::string& out, std::string_view paint, std::span<const CurvePoint> points,
                        std::string_view stroke) {
  if (points.empty()) return;
  Fragment p = fill("#place(top + left, curve(fill: {}, stroke: {}, curve.move(({}pt, {}pt))",
                 {paint, stroke, points[0].x, points[0].y});
  const auto add = [&p](const Fragment& q) {
    p.text += q.text;
    p.finite = p.finite && q.finite;
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    const CurvePoint& a = points[i - 1];
    const CurvePoint& b = points[i];
    if (a.out.x == 0 && a.out.y == 0 && b.in.x == 0 && b.in.y == 0) {
      add(fill(", curve.line(({}pt, {}pt))", {b.x, b.y}));
    } else {
      add(fill(", curve.cubic(({}pt, {}pt), ({}pt, {}pt), ({}pt, {}pt))",
               {a.x + a.out.x, a.y + a.out.y, b.x + b.in.x, b.y + b.in.y, b.x, b.y}));
    }
  }
  p.text += ", curve.close(mode: \"straight\")))\n";
  emit(out, p);
}

// With a snap offset the marker is aligned to whole points of the sheet instead of the chart, so
// the offset is added before rounding and taken off again after it.
void write_point_marker(std::string& out, std::size_t series_index, const model::ChartSeries& series, double x,
                        double y, std::string_view paint, const std::optional<SheetOffset>& snap) {
  const double m = series.marker.size.value_or(5);
  if (snap) {
    // marker_markup later subtracts half the size, so an odd size needs another half point for its
    // edges to fall on whole points: size 5 at a sheet x of 112.7 rounds to 113, moves to 112.5,
    // and its left edge lands on 110.
    const double half = std::fmod(m, 2.0) * 0.5;
    bool floor_mode = false;
    if (const auto* l = std::get_if<model::chart_line::Line>(&series.marker.line)) {
      const double w = l->width.value_or(0.75);
      const double nearest = std::max(std::round(w), 1.0);
      // Marker lines whose width is zero or rounds to an odd number make the position round down:
      // 0.75 counts as 1 and takes 112.7 to 112, while 1.5 counts as 2 and takes it to 113.
      floor_mode = w == 0 || std::fmod(nearest, 2.0) == 1.0;
    }
    const auto mode = [floor_mode](double v) { return floor_mode ? std::floor(v) : std::round(v); };
    x = mode(x + snap->x) - half - snap->x;
    y = mode(y + snap->y) - half - snap->y;
  }
  emit(out, marker_markup(series_index, series, x, y, paint, m));
}

std::string series_outline_stroke(const model::ChartSeries& series) {
  if (!series.outline_color) return "none";
  return fill("{}pt + {}", {series.line_width.value_or(0.75), color_text(*series.outline_color)}).text;
}

Fragment legend_area_key(const model::ChartSeries& series, std::string_view paint, double text_size) {
  // The tiny addition stops a product just short of a whole number from losing a point. Size 10
  // gives a square of 6 and a gap of 13.2, together the 19.2 that legend_line_sample is wide, so
  // the texts after both kinds of key line up.
  const double k = std::max(std::floor(0.6 * text_size + 1e-9), 1.0);
  const std::string fill_text = series.fill_mode == model::ChartFillMode::NoFill ? std::string("none") : std::string(paint);
  return fill("#box(width: {}pt, height: {}pt, fill: {}, stroke: {})#h({}pt)",
              {k, k, fill_text, series_outline_stroke(series), std::max(19.2 - k, 0.0)});
}

Fragment legend_line_sample(std::size_t series_index, const model::ChartSeries& series, std::string_view paint,
                         double h) {
  // The box is at most 5pt high and the marker at most m: an h of 10 gives m 6 and a box of 5, an
  // h of 6 gives 3 for both limits.
  const double m = std::floor(0.6 * h + 1e-9);
  const double k = std::min(m, 5.0);
  const double size = std::min(series.marker.size.value_or(5), m);
  // Centred on the sample, at half of 19.2. The newline that ends the marker's markup is trimmed
  // below, since Typst would read it as a space.
  Fragment marker = marker_markup(series_index, series, 9.6, k * 0.5, paint, size);
  while (!marker.text.empty() && (marker.text.back() == '\n' || marker.text.back() == ' ')) marker.text.pop_back();
  return fill("#box(width: {}pt, height: {}pt, baseline: {}pt)[#place(top + left, dx: 0pt, dy: {}pt, line(end: ({}pt, "
              "0pt), stroke: {})){}]",
              {19.2, k, -0.5, k * 0.5, 19.2, series_line_stroke(series, paint), marker});
}

// i counts from 0. n matters to vertical legends only; horizontal ones go by entry_widths instead.
XY legend_entry_position(const LegendMargins& m, model::LegendPosition p, std::size_t i, std::size_t n,
                         const PlotBox& b, const LegendLayout& l) {
  using model::LegendPosition;
  XY r;
  if (m.horizontal) {
    double sum = 0;
    double before = 0;
    for (std::size_t k = 0; k < l.entry_widths.size(); ++k) {
      sum += l.entry_widths[k];
      if (k < i) before += l.entry_widths[k];
    }
    const double total = std::max(sum - l.width_reduction, 0.0);
    // Centres the row of entries on the plot, or starts it at the plot's left edge when it is
    // wider. Widths 50 and 70 less a reduction of 10 make 110; in a plot 200 wide at x 20 the row
    // starts at 65 and the second entry at 115, before x_offset.
    r.x = b.x + std::max(b.width - total, 0.0) * 0.5 + l.x_offset + before;
    r.y = p == LegendPosition::Top ? std::max(b.y - m.top, 0.0) : b.y + b.height + 6;
    return r;
  }
  if (p == LegendPosition::Left) {
    r.x = std::max(b.x - m.left, 0.0);
  } else if (l.right_aligned && (p == LegendPosition::Right || p == LegendPosition::TopRight)) {
    // Measured back from the outer edge of the right margin, but no further than the plot's edge,
    // so a wide column does not cover the plot.
    r.x = std::max(m.right + b.x + b.width - l.right_inset - l.column_width, b.x + b.width);
  } else {
    r.x = b.x + b.width + 6;
  }
  const double row = static_cast<double>(i) * l.row_height;
  if (p == LegendPosition::TopRight) {
    r.y = b.y + l.y_offset + row;
  } else {
    // Centres the column on the plot's height: three rows of 14 beside a plot 142 high start 50
    // down. A column taller than the plot starts at its top.
    r.y = b.y + std::max(b.height - static_cast<double>(n) * l.row_height, 0.0) * 0.5 + l.y_offset + row;
  }
  return r;
}

// W and H scale the fractional positions, and d is taken off the vertical one. Each shape is
// gathered in one fragment, so a non-finite number anywhere in it, its text included, drops that
// shape and leaves the others.
void write_chart_user_shapes(std::string& out, std::span<const model::ChartUserShape> shapes, double W, double H,
                             double d) {
  for (const auto& shape : shapes) {
    double width = shape.size_x;
    double height = shape.size_y;
    // In this mode the size fields hold the opposite corner as fractions: from 0.1 to 0.4 of 500
    // is 150pt wide. A corner that lies before the start gives zero instead of a negative size.
    if (shape.size_mode == model::UserShapeSizeMode::ToCorner) {
      width = std::max((shape.size_x - shape.from_x) * W, 0.0);
      height = std::max((shape.size_y - shape.from_y) * H, 0.0);
    }
    Fragment args = fill("width: {}pt, height: {}pt", {width, height});
    const auto add = [](Fragment& to, const Fragment& p) {
      to.text += p.text;
      to.finite = to.finite && p.finite;
    };
    if (shape.fill) args.text += ", fill: " + rgb(*shape.fill);
    if (shape.line) add(args, fill(", stroke: {}pt + {}", {shape.line->width, rgb(shape.line->color)}));
    Fragment p = fill("#place(top + left, dx: {}pt, dy: {}pt, box({})[",
                   {shape.from_x * W, std::round(shape.from_y * H) - d, args});
    if (!shape.paragraphs.empty()) {
      const double text_width = std::max(width - shape.inset_left - shape.inset_right, 0.0);
      add(p, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt)[",
                  {shape.inset_left, std::round(shape.inset_top), text_width}));
      for (const auto& para : shape.paragraphs) {
        // The first run sets the line's edges for the whole paragraph, even when later runs are
        // larger. Without runs, size 18 and the default family apply.
        const model::Run* first = para.runs.empty() ? nullptr : &para.runs.front();
        const double size = first && first->style.size ? *first->style.size : 18.0;
        const std::string family =
            first && first->style.font_family ? *first->style.font_family : std::string(kDefaultFamily);
        const bool bold = first && first->style.bold == model::TriState::On;
        const LabelMetrics metrics = label_font_metrics(family, bold).value_or(LabelMetrics{0.9521484375, 0.2685546875});
        // The block spans the text box, or its alignment has no room to act in.
        add(p, fill("#block(width: 100%, above: 0pt, below: 0pt)[#set text(top-edge: {}pt, bottom-edge: -{}pt);"
                    "#set par(leading: 0pt);",
                    {std::round(metrics.ascent * size), metrics.descent * size}));
        const bool centred = para.style.alignment == 1;
        const bool right = para.style.alignment == 2;
        // Centred text in a box 100 wide shifts by (2000 - 100) / 2 = 950, which brings the middle
        // of the wide line, at 1000, to 50, the middle of the text box. Left-aligned text needs no
        // shift.
        if (shape.no_wrap) {
          // Unwrapped lines run past the box as far as they need, still aligned to it.
          const double shift = centred ? (kUnwrappedLineWidth - text_width) / 2 : right ? kUnwrappedLineWidth - text_width : 0;
          add(p, fill("#move(dx: {}pt)[#box(width: {}pt)[", {-shift, kUnwrappedLineWidth}));
        }
        const bool aligned = centred || right;
        if (centred) p.text += "#align(center)[";
        if (right) p.text += "#align(right)[";
        for (const auto& run : para.runs) {
          Fragment run_args;
          const auto arg = [&run_args, &add](const Fragment& a) {
            // Which arguments a run has varies, so the comma goes in front of each one but the
            // first.
            if (!run_args.text.empty()) run_args.text += ", ";
            add(run_args, a);
          };
          if (run.style.size) arg(fill("size: {}pt", {*run.style.size}));
          if (run.style.bold == model::TriState::On) arg({"weight: \"bold\"", true});
          if (run.style.italic == model::TriState::On) arg({"style: \"italic\"", true});
          if (run.style.color) arg({"fill: " + rgb(*run.style.color), true});
          if (run.style.font_family) {
            arg({"font: " + markup::resolve_chart_font_families(*run.style.font_family, run.text), true});
          }
          add(p, fill("#text({})[{}]", {run_args, markup::escape_typst_markup(run.text)}));
        }
        // The closers mirror the openers above: the alignment, then the box and move of an
        // unwrapped line, then the block.
        if (aligned) p.text += "]";
        if (shape.no_wrap) p.text += "]]";
        p.text += "]";
      }
      p.text += "])";
    }
    p.text += "])\n";
    emit(out, p);
  }
}

}  // namespace kestrevane::charts
