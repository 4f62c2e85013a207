// Filter effects whose cost grows with the square of the picture are drawn as their input.
#include "kestrevane/pictures/svg_filter_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrevane::testing {
namespace {

// The picture is huge on paper but a short text, and these tests compare text without drawing
// anything.
const std::string kSvgOpen = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000">)";

// Input and expected output go through this same wrapper, so a change anywhere outside the
// primitives also breaks the comparison.
std::string filter(const std::string& primitives) {
  return kSvgOpen + R"(<defs><filter id="f">)" + primitives +
         R"x(</filter></defs><rect width="18000" height="18000" filter="url(#f)"/></svg>)x";
}

// A primitive over its bound is renamed to feOffset with its attributes kept. With no dx or dy an
// feOffset shifts by zero, which hands its input on unchanged, and names such as result="m" still
// resolve.
TEST(SvgFilterBounds, CostlyPrimitivesPassTheirInputOn) {
  struct Case {
    std::string primitives;
    std::string bounded;  // the same when empty
  };
  // The rows bracket the bounds: order 5 stays and "5 6" goes, while 4 octaves stay and 1e9 is cut
  // to 8 within its own quotes. A namespace prefix has to survive in both the opening and the
  // closing tag.
  const Case cases[] = {
      {R"(<feGaussianBlur stdDeviation="500"/><feMorphology operator="dilate" radius="5000" result="m"/>)",
       R"(<feGaussianBlur stdDeviation="500"/><feOffset operator="dilate" radius="5000" result="m"/>)"},
      {R"(<svg:feMorphology in="SourceAlpha" radius="1"><set attributeName="radius" to="2"/></svg:feMorphology>)",
       R"(<svg:feOffset in="SourceAlpha" radius="1"><set attributeName="radius" to="2"/></svg:feOffset>)"},
      {R"(<feConvolveMatrix kernelMatrix="0 -1 0 -1 5 -1 0 -1 0"/>)", ""},
      {R"(<feConvolveMatrix order="5" kernelMatrix="1"/>)", ""},
      {R"(<feConvolveMatrix order="5 6" kernelMatrix="1"/>)", R"(<feOffset order="5 6" kernelMatrix="1"/>)"},
      {R"(<feConvolveMatrix order="99" kernelMatrix="1"/>)", R"(<feOffset order="99" kernelMatrix="1"/>)"},
      {R"(<feTurbulence baseFrequency="0.05" numOctaves="4"/>)", ""},
      {R"(<feTurbulence baseFrequency="0.05" numOctaves='1e9' seed="2"/>)",
       R"(<feTurbulence baseFrequency="0.05" numOctaves='8' seed="2"/>)"},
  };
  for (const Case& c : cases) {
    const std::string svg = filter(c.primitives);
    EXPECT_EQ(pictures::bounded_svg_filters(svg), c.bounded.empty() ? svg : filter(c.bounded)) << c.primitives;
  }
  // Nothing to bound, or nothing that reads: the bytes as they were.
  for (const std::string& svg : {kSvgOpen + "<rect width=\"9\" height=\"9\"/></svg>", kSvgOpen + "<feMorphology"}) {
    // The second text names a costly primitive in a tag that never closes, so finding the name
    // must not be enough to rewrite it.
    EXPECT_EQ(pictures::bounded_svg_filters(svg), svg);
  }
}

}  // namespace
}  // namespace kestrevane::testing
