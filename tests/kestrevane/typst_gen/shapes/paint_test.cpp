/*
 * Checks the Typst markup produced for strokes, gradients, pattern tiles and the choice between
 * kinds of fill. Most cases compare whole strings, so spacing, argument order and number
 * formatting are part of what is fixed. Small helpers call a writer on an empty string and return
 * the result, which lets an empty string stand for "nothing was written". The last test relies on
 * that: a paint that writes nothing passes the choice on to the next kind of fill. Odd input such
 * as NaN, infinity, unknown codes and unsorted stops is mixed in with the ordinary cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"

namespace kestrevane::typst_gen::shapes {
namespace {

using model::DashStyle;
using model::LineStyle;
using model::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Join 0 is written as "round", whereas cap 0 leaves the cap entry out altogether.
LineStyle line(double width, DashStyle dash, std::uint8_t join = 0, std::uint8_t cap = 0) {
  return LineStyle{width, kBlack, dash, join, cap};
}

struct StrokeCase {
  const char* name;
  LineStyle line;
  const char* dict;
};

// Dash lengths are multiples of the line width: Dash at width 2 gives 4 x 2 = 8 and 3 x 2 = 6, and
// the six-step array at 0.5 opens with 8 x 0.5 = 4. At width 0, which NaN also becomes, every
// length would be zero, so the dash is given by name instead. Codes 4 and 5 go by name even at a
// positive width.
TEST(FormatStrokeDict, DashArraysNamesJoinsAndCaps) {
  const StrokeCase cases[] = {
      {"dash array scaled by width", line(2, DashStyle::Dash, 2),
       "(paint: rgb(0, 0, 0), thickness: 2pt, dash: (8pt, 6pt), join: \"miter\")"},
      {"solid has no dash", line(1, DashStyle::Solid), "(paint: rgb(0, 0, 0), thickness: 1pt, join: \"round\")"},
      {"code 6 built solid", line(1, DashStyle::SolidAlt, 1),
       "(paint: rgb(0, 0, 0), thickness: 1pt, join: \"bevel\")"},
      {"code 4 by name", line(1, DashStyle::DashDotDot),
       "(paint: rgb(0, 0, 0), thickness: 1pt, dash: \"dash-dotted\", join: \"round\")"},
      {"code 5 by name", line(1, DashStyle::Double),
       "(paint: rgb(0, 0, 0), thickness: 1pt, dash: \"solid\", join: \"round\")"},
      {"zero width by name", line(0, DashStyle::Dot),
       "(paint: rgb(0, 0, 0), thickness: 0pt, dash: \"dotted\", join: \"round\")"},
      {"NaN width as zero", line(kNaN, DashStyle::LongDash),
       "(paint: rgb(0, 0, 0), thickness: 0pt, dash: \"dashed\", join: \"round\")"},
      {"six-step array", line(0.5, DashStyle::LongDashDotDot, 0, 1),
       "(paint: rgb(0, 0, 0), thickness: 0.5pt, dash: (4pt, 1.5pt, 0.5pt, 1.5pt, 0.5pt, 1.5pt), join: \"round\", "
       "cap: \"round\")"},
      {"square cap", line(1, DashStyle::ShortDashDot, 2, 2),
       "(paint: rgb(0, 0, 0), thickness: 1pt, dash: (3pt, 1pt, 1pt, 1pt), join: \"miter\", cap: \"square\")"},
      {"unknown code is solid", line(1, static_cast<DashStyle>(40)),
       "(paint: rgb(0, 0, 0), thickness: 1pt, join: \"round\")"},
  };
  for (const StrokeCase& c : cases) {
    EXPECT_EQ(format_line_stroke(c.line), c.dict) << c.name;
  }
}

// The table is indexed by the numeric code, so its order must follow the enumerators' values.
// Fourteen codes share four names, which makes the name coarser than the scaled arrays.
TEST(DashStyleName, NamesOfEveryCode) {
  const char* names[] = {"solid",       "dashed",      "dotted",      "dash-dotted", "dash-dotted",
                         "solid",       "solid",       "dotted",      "dashed",      "dashed",
                         "dash-dotted", "dash-dotted", "dash-dotted", "dash-dotted"};
  for (int code = 0; code < 14; ++code) {
    EXPECT_EQ(dash_style_name(static_cast<DashStyle>(code)), names[code]) << code;
  }
}

TEST(WriteShapeStroke, AbsentNoneAndOpacity) {
  std::string out;
  // An absent line writes nothing at all, so the next call can append to the same string without a
  // clear.
  write_shape_stroke(out, std::nullopt, 0.5);
  EXPECT_EQ(out, "");
  // SolidAlt means no stroke here, whatever its width and colour, although format_line_stroke
  // builds a solid dictionary for the same code.
  write_shape_stroke(out, LineStyle{3, kRed, DashStyle::SolidAlt, 0, 0}, std::nullopt);
  EXPECT_EQ(out, ", stroke: none");
  out.clear();
  // The alpha is 0.25 x 255 = 63.75, rounded to 64.
  write_shape_stroke(out, line(1, DashStyle::Solid), 0.25);
  EXPECT_EQ(out, ", stroke: (paint: rgb(0, 0, 0, 64), thickness: 1pt, join: \"round\")");
}

// 0.5 x 255 = 127.5 rounds up to 128. NaN falls back to fully opaque, while negative infinity is
// clamped to 0 like any other value below the range.
TEST(AlphaOf, RoundsAndClamps) {
  EXPECT_EQ(alpha_of(0.5), 128);
  EXPECT_EQ(alpha_of(1.7), 255);
  EXPECT_EQ(alpha_of(-0.2), 0);
  EXPECT_EQ(alpha_of(kNaN), 255);
  EXPECT_EQ(alpha_of(-std::numeric_limits<double>::infinity()), 0);
}

// Passes no path, so the result is linear, or a plain colour or nothing when there are too few
// stops.
std::string gradient(std::vector<model::GradientStop> stops, double angle, std::optional<double> opacity) {
  std::string out;
  write_gradient_paint(out, stops, angle, opacity);
  return out;
}

// Before the first stop and past the last their colours hold.
TEST(WriteGradientPaint, StopsSortedEndsHeldAngleAndAlpha) {
  // Neither end is covered, so the first and last colours are repeated at 0% and 100%. An angle of
  // 0 is left out.
  EXPECT_EQ(gradient({{0.2, kRed}, {0.7, kBlue}}, 0, std::nullopt),
            "gradient.linear((rgb(255, 0, 0), 0%), (rgb(255, 0, 0), 20%), (rgb(0, 0, 255), 70%), (rgb(0, 0, 255), "
            "100%), space: rgb)");
  // Stops arrive unsorted but already reach both ends, so none is added. An angle of 0.001 counts
  // as zero.
  EXPECT_EQ(gradient({{1.0, kRed}, {0.0, kBlue}, {0.5, kWhite}}, 0.001, std::nullopt),
            "gradient.linear((rgb(0, 0, 255), 0%), (rgb(255, 255, 255), 50%), (rgb(255, 0, 0), 100%), space: rgb)");
  // An opacity of 1.7 is clamped to 255, yet the alpha is still written because an opacity was
  // given. The offset 0.333 is rounded to a whole percent.
  EXPECT_EQ(gradient({{0, kRed}, {0.333, kWhite}, {1, kBlue}}, 90, 1.7),
            "gradient.linear((rgb(255, 0, 0, 255), 0%), (rgb(255, 255, 255, 255), 33%), (rgb(0, 0, 255, 255), "
            "100%), angle: 90deg, space: rgb)");
  // Equal positions keep their order.
  EXPECT_EQ(gradient({{0.5, kBlue}, {0.5, kRed}, {0, kWhite}}, -45, 0.5),
            "gradient.linear((rgb(255, 255, 255, 128), 0%), (rgb(0, 0, 255, 128), 50%), (rgb(255, 0, 0, 128), "
            "50%), (rgb(255, 0, 0, 128), 100%), angle: -45deg, space: rgb)");
  // A stop's own alpha, times the fill's.
  EXPECT_EQ(gradient({{0, kRed, 0.5}, {1, kBlue}}, 0, std::nullopt),
            "gradient.linear((rgb(255, 0, 0, 128), 0%), (rgb(0, 0, 255), 100%), space: rgb)");
  // The alphas multiply before rounding: 0.5 x 0.5 x 255 = 63.75 becomes 64, and a stop at 0 stays
  // at 0.
  EXPECT_EQ(gradient({{0, kRed, 0.5}, {1, kBlue, 0.0}}, 0, 0.5),
            "gradient.linear((rgb(255, 0, 0, 64), 0%), (rgb(0, 0, 255, 0), 100%), space: rgb)");
  // One stop leaves nothing to blend, so its plain colour is written and the angle is dropped.
  EXPECT_EQ(gradient({{0.7, kRed}}, 30, std::nullopt), "rgb(255, 0, 0)");
  EXPECT_EQ(gradient({}, 30, std::nullopt), "");
}

TEST(WriteGradientPaint, NonFiniteValuesNeverReachTheMarkup) {
  // The stop at NaN is placed at 0 and so sorts ahead of 0.4 and 0.6; the NaN angle is dropped.
  EXPECT_EQ(gradient({{0.6, kRed}, {kNaN, kBlue}, {0.4, kWhite}}, kNaN, std::nullopt),
            "gradient.linear((rgb(0, 0, 255), 0%), (rgb(255, 255, 255), 40%), (rgb(255, 0, 0), 60%), (rgb(255, 0, 0), "
            "100%), space: rgb)");
  // Both huge positions end at 100% in their original order, and the infinite angle is omitted.
  EXPECT_EQ(gradient({{0, kRed}, {1e300, kWhite}, {2e300, kBlue}}, std::numeric_limits<double>::infinity(),
                     std::nullopt),
            "gradient.linear((rgb(255, 0, 0), 0%), (rgb(255, 255, 255), 100%), (rgb(0, 0, 255), 100%), space: "
            "rgb)");
  // Stops outside the ends are held within them, so the offsets stay in order.
  EXPECT_EQ(gradient({{-0.5, kRed}, {-0.2, kBlue}, {0.3, kRed}}, 0, std::nullopt),
            "gradient.linear((rgb(255, 0, 0), 0%), (rgb(0, 0, 255), 0%), (rgb(255, 0, 0), 30%), (rgb(255, 0, 0), "
            "100%), space: rgb)");
}

// A path gradient starts at its focus rectangle's centre; a circle reaches the farthest
// corner, a rectangle or outline the farthest edge.
TEST(WriteGradientPaint, PathGradientsAreRadialFromTheirFocus) {
  // After the kind, the path holds the focus rectangle's left, top, right and bottom insets as
  // fractions. The centre is midway between the left inset and 1 minus the right one, and likewise
  // vertically: for -0.8 and 1.8 that is (-0.8 - 0.8) / 2 = -0.8. The farthest corner is then 0.5
  // across and 1.8 down, so the radius is sqrt(0.25 + 3.24) = 1.868. With a NaN inset the centre
  // is still 50%.
  struct Case {
    model::GradientPath path;
    const char* geometry;
  };
  const Case cases[] = {
      {{0, 0.5, 0.5, 0.5, 0.5}, "center: (50%, 50%), radius: 70.7%"},
      {{1, 0.5, 0.5, 0.5, 0.5}, "center: (50%, 50%), radius: 50%"},
      {{2, 0.5, 0.5, 0.5, 0.5}, "center: (50%, 50%), radius: 50%"},
      // From the bottom right corner.
      {{0, 1.0, 1.0, 0.0, 0.0}, "center: (100%, 100%), radius: 141.4%"},
      // The Office 2007 theme's second background: a focus far above the top edge.
      {{0, 0.5, -0.8, 0.5, 1.8}, "center: (50%, -80%), radius: 186.8%"},
      {{0, kNaN, 0.5, 0.5, 0.5}, "center: (50%, 50%), radius: 70.7%"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The angle of 45 must leave no trace, as a path gradient has no direction.
    write_gradient_paint(out, std::vector<model::GradientStop>{{0, kRed}, {1, kBlue}}, 45, std::nullopt, c.path);
    EXPECT_EQ(out, std::string("gradient.radial((rgb(255, 0, 0), 0%), (rgb(0, 0, 255), 100%), ") + c.geometry +
                       ", space: rgb)")
        << c.geometry;
  }
}

std::string pattern(std::uint8_t preset, Rgb fg = kBlack, Rgb bg = kWhite) {
  std::string out;
  write_pattern_paint(out, {preset, fg, bg});
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WritePatternPaint, PercentDots) {
  EXPECT_EQ(pattern(0),
            "tiling(size: (4pt, 4pt))[#place(rect(width: 100%, height: 100%, fill: rgb(255, 255, 255), stroke: "
            "none))#place(dx: 0pt, dy: 0pt, rect(width: 1pt, height: 1pt, fill: rgb(0, 0, 0), stroke: none))]");
  // A tile of 4 by 4 holds sixteen 1pt cells, so the dot count sets the coverage: kind 6 has 8
  // dots, which is half.
  const std::size_t dots[] = {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14};
  for (std::uint8_t kind = 0; kind < 12; ++kind) {
    // The search text ends in "1pt", so the background rectangle with its width of 100% isn't
    // counted. The cast prints the kind as a number rather than a character.
    EXPECT_EQ(count(pattern(kind), "rect(width: 1pt"), dots[kind]) << int(kind);
  }
  const std::string half = pattern(6);
  // Looks for a run of dots in the middle of the markup, so the order in which they are added is
  // fixed as well as their places.
  EXPECT_NE(half.find("#place(dx: 1pt, dy: 1pt, rect(width: 1pt, height: 1pt, fill: rgb(0, 0, 0), stroke: none))"
                      "#place(dx: 3pt, dy: 3pt, rect(width: 1pt, height: 1pt, fill: rgb(0, 0, 0), stroke: none))"
                      "#place(dx: 3pt, dy: 1pt,"),
            std::string::npos);
}

TEST(WritePatternPaint, FamiliesAndSizes) {
  // Three different channel values would reveal swapped channels, or a foreground mistaken for the
  // background.
  const Rgb fg{1, 2, 3};
  // The background comes first in each tile because later content is painted over it.
  const std::string bg = "#place(rect(width: 100%, height: 100%, fill: rgb(255, 255, 255), stroke: none))";
  struct Case {
    std::uint8_t kind;
    std::string body;
  };
  const Case cases[] = {
      {14, "tiling(size: (2.72pt, 2.72pt))[" + bg +
               "#place(line(start: (0%, 50%), end: (100%, 50%), stroke: 0.24pt + rgb(1, 2, 3)))]"},
      {21, "tiling(size: (4pt, 4pt))[" + bg +
               "#place(line(start: (50%, 0%), end: (50%, 100%), stroke: (paint: rgb(1, 2, 3), thickness: 0.75pt, "
               "dash: \"dashed\")))]"},
      {33, "tiling(size: (4pt, 4pt))[" + bg +
               "#place(line(start: (0%, 0%), end: (100%, 100%), stroke: 0.75pt + rgb(1, 2, 3)))"
               "#place(line(start: (0%, 100%), end: (100%, 0%), stroke: 0.75pt + rgb(1, 2, 3)))]"},
      {35, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(dx: 0pt, dy: 0pt, rect(width: 4pt, height: 4pt, fill: rgb(1, 2, 3), stroke: none))"
               "#place(dx: 4pt, dy: 4pt, rect(width: 4pt, height: 4pt, fill: rgb(1, 2, 3), stroke: none))]"},
      {47, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(dx: 3pt, dy: 3pt, circle(radius: 1pt, fill: rgb(1, 2, 3), stroke: none))]"},
      {41, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(line(start: (0%, 0%), end: (100%, 0%), stroke: 0.75pt + rgb(1, 2, 3)))"
               "#place(line(start: (0%, 50%), end: (100%, 50%), stroke: 0.75pt + rgb(1, 2, 3)))"
               "#place(line(start: (4pt, 0pt), end: (4pt, 4pt), stroke: 0.75pt + rgb(1, 2, 3)))]"},
      {43, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(polygon((4pt, 0pt), (8pt, 4pt), (4pt, 8pt), (0pt, 4pt), fill: rgb(1, 2, 3), stroke: none))]"},
      {45, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(polygon((4pt, 0pt), (8pt, 4pt), (4pt, 8pt), (0pt, 4pt), fill: none, stroke: 0.75pt + "
               "rgb(1, 2, 3)))]"},
      {48, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(line(start: (0%, 25%), end: (100%, 25%), stroke: 1pt + rgb(1, 2, 3)))"
               "#place(line(start: (25%, 0%), end: (25%, 100%), stroke: 1pt + rgb(1, 2, 3)))]"},
      {53, "tiling(size: (8pt, 8pt))[" + bg +
               "#place(curve(stroke: 0.75pt + rgb(1, 2, 3), fill: none, curve.move((0pt, 4pt)), curve.line((4pt, "
               "0pt)), curve.line((8pt, 4pt))))]"},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern(c.kind, fg), c.body) << int(c.kind);
  // Two codes share one drawing, the outlined diamond.
  EXPECT_EQ(pattern(44, fg), pattern(45, fg));
  // Codes without a drawing write nothing, and write_shape_fill depends on that to move on.
  EXPECT_EQ(pattern(54), "");
  EXPECT_EQ(pattern(255), "");
}

// One shape gathers a solid fill, then a gradient, then a pattern. Each stays set when the next is
// added, so the output shows which one wins.
TEST(WriteShapeFill, PatternBeforeGradientBeforeSolid) {
  model::Shape shape;
  shape.fill = kRed;
  shape.fill_opacity = 0.5;
  std::string out;
  write_shape_fill(out, shape);
  EXPECT_EQ(out, ", fill: rgb(255, 0, 0, 128)");

  shape.gradient = std::vector<model::GradientStop>{{0, kRed}, {1, kBlue}};
  out.clear();
  write_shape_fill(out, shape);
  EXPECT_EQ(out, ", fill: gradient.linear((rgb(255, 0, 0, 128), 0%), (rgb(0, 0, 255, 128), 100%), space: rgb)");

  // The fill opacity of 0.5 is still set, but the pattern's colours must come out without an
  // alpha.
  shape.pattern = model::PatternFill{12, kBlack, kWhite};
  out.clear();
  write_shape_fill(out, shape);
  EXPECT_EQ(out.rfind(", fill: tiling(size: (4pt, 4pt))[", 0), 0U) << out;
  EXPECT_EQ(out.find("128"), std::string::npos) << "a pattern carries no opacity";

  // Codes without a drawing, and a gradient without stops, hand the choice on.
  shape.pattern = model::PatternFill{255, kBlack, kWhite};
  shape.gradient = std::vector<model::GradientStop>{};
  out.clear();
  write_shape_fill(out, shape);
  EXPECT_EQ(out, ", fill: rgb(255, 0, 0, 128)");
}

}  // namespace
}  // namespace kestrevane::typst_gen::shapes
