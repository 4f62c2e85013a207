/*
 * Turns line styles and colours into Typst stroke and colour texts. format_stroke_dict does the
 * main work: it takes a finished paint text and adds thickness, dash, join and cap, scaling the
 * dash lengths by the line's width. write_shape_stroke wraps its result as a call argument, while
 * the two predicates at the end tell callers whether there is a line to draw. The functions depend
 * on their arguments alone and can be called in any order.
 */
#include "kestrevane/typst_gen/shapes/shape_stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen::shapes {

namespace {

// Lengths drawn and skipped in turn, as multiples of the line width. The dash-dot row at a width
// of 2 gives 8, 6, 2 and 6 pt.
constexpr std::array<double, 2> kDash{4, 3};
constexpr std::array<double, 2> kDot{1, 3};
constexpr std::array<double, 4> kDashDot{4, 3, 1, 3};
constexpr std::array<double, 2> kShortDot{1, 1};
constexpr std::array<double, 2> kShortDash{3, 1};
constexpr std::array<double, 2> kLongDash{8, 3};
constexpr std::array<double, 4> kShortDashDot{3, 1, 1, 1};
constexpr std::array<double, 4> kLongDashDot{8, 3, 1, 3};
constexpr std::array<double, 6> kShortDashDotDot{3, 1, 1, 1, 1, 1};
constexpr std::array<double, 6> kLongDashDotDot{8, 3, 1, 3, 1, 3};

// The dash array in multiples of the width; empty for the codes without one.
std::span<const double> dash_array(model::DashStyle dash) {
  using D = model::DashStyle;
  // The spans point into the constant arrays above, so they stay valid after the return.
  switch (dash) {
    case D::Dash: return kDash;
    case D::Dot: return kDot;
    case D::DashDot: return kDashDot;
    case D::ShortDot: return kShortDot;
    case D::ShortDash: return kShortDash;
    case D::LongDash: return kLongDash;
    case D::ShortDashDot: return kShortDashDot;
    case D::LongDashDot: return kLongDashDot;
    case D::ShortDashDotDot: return kShortDashDotDot;
    case D::LongDashDotDot: return kLongDashDotDot;
    default: return {};
  }
}

}  // namespace

// The names are valid both in Typst and as an SVG stroke-linejoin, and the SVG writer relies on
// that. Unknown codes give "round".
const char* join_name(std::uint8_t join) {
  switch (join) {
    case 1: return "bevel";
    case 2: return "miter";
    default: return "round";
  }
}

// NaN is tested first because std::clamp would pass it through.
double clamp_opacity(double opacity) { return std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0); }

// The clamp keeps the product within 0 to 255, so the narrowing cannot wrap; 0.5 gives 127.5,
// rounded to 128.
std::uint8_t alpha_of(double opacity) { return static_cast<std::uint8_t>(std::lround(clamp_opacity(opacity) * 255.0)); }

// Also written into SVG attributes, so the text must stay valid there as well as in Typst.
std::string rgb_text(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

// Typst reads a whole-number alpha on the scale 0 to 255, not as a fraction.
std::string rgba_text(const model::Rgb& color, std::uint8_t alpha) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ", " +
         std::to_string(alpha) + ")";
}

std::string paint_text(const model::Rgb& color, std::optional<double> opacity) {
  return opacity ? rgba_text(color, alpha_of(*opacity)) : rgb_text(color);
}

// Typst's nearest named pattern, with no difference between short and long variants; codes without
// a dash come out as "solid".
std::string_view dash_style_name(model::DashStyle dash) {
  using D = model::DashStyle;
  switch (dash) {
    case D::Dash:
    case D::ShortDash:
    case D::LongDash: return "dashed";
    case D::Dot:
    case D::ShortDot: return "dotted";
    case D::DashDot:
    case D::DashDotDot:
    case D::ShortDashDot:
    case D::LongDashDot:
    case D::ShortDashDotDot:
    case D::LongDashDotDot: return "dash-dotted";
    default: return "solid";
  }
}

// The paint is inserted as it stands, so it must already be a valid Typst expression.
std::string format_stroke_dict(const model::LineStyle& line, std::string_view paint) {
  std::vector<std::string> entries;
  entries.push_back("paint: " + std::string(paint));
  // A width that is not finite is written, and dashed, as 0.
  const double width = finite_or(line.width, 0.0);
  entries.push_back("thickness: " + pt(width));
  // These two codes have no array of their own and go by name: "dash-dotted" and "solid".
  const bool named = line.dash == model::DashStyle::DashDotDot || line.dash == model::DashStyle::Double;
  const std::span<const double> steps = dash_array(line.dash);
  // With a width of 0 or less the scaled lengths would be zero or negative, so the named pattern
  // stands in for the array.
  if (named || (!steps.empty() && !(width > 0))) {
    entries.push_back("dash: \"" + std::string(dash_style_name(line.dash)) + "\"");
  } else if (!steps.empty()) {
    std::string array;
    for (const double step : steps) {
      if (!array.empty()) array += ", ";
      array += pt(step * width);
    }
    entries.push_back("dash: (" + array + ")");
  }
  entries.push_back("join: \"" + std::string(join_name(line.join)) + "\"");
  // Other cap codes write no entry, which leaves Typst's default, a butt cap.
  if (line.cap == 1) entries.push_back("cap: \"round\"");
  if (line.cap == 2) entries.push_back("cap: \"square\"");
  std::string out = "(";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries[i];
  }
  return out + ")";
}

std::string format_line_stroke(const model::LineStyle& line) { return format_stroke_dict(line, rgb_text(line.color)); }

// No line writes no argument, so the engine's default applies, while the SolidAlt code switches
// the stroke off explicitly.
void write_shape_stroke(std::string& out, const std::optional<model::LineStyle>& line, std::optional<double> opacity) {
  if (!line) return;
  if (line->dash == model::DashStyle::SolidAlt) {
    out += ", stroke: none";
    return;
  }
  out += ", stroke: " + format_stroke_dict(*line, paint_text(line->color, opacity));
}

bool line_is_drawn(const std::optional<model::LineStyle>& line) {
  return line && line->dash != model::DashStyle::SolidAlt;
}

// The drawn test comes first because it also guards the access to the line. A NaN width fails the
// comparison and counts as invisible.
bool outline_is_visible(const std::optional<model::LineStyle>& line) { return line_is_drawn(line) && line->width > 0; }

}  // namespace kestrevane::typst_gen::shapes
