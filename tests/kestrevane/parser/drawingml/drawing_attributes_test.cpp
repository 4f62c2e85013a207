#include "kestrevane/parser/drawingml/drawing_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {
namespace {

using model::Rgb;

// The first event of a one-element document; `xml` must outlive it.
xml::Event element(const std::string& xml) {
  // The reader ends with this function while the event is used afterwards, so the caller keeps the
  // string alive; the tests hold it in their case tables.
  xml::Reader reader(xml);
  auto event = reader.next();
  EXPECT_TRUE(event.ok());
  return *event;
}

// The whole text must be a number: surrounding spaces, a decimal comma, hex and a bare exponent
// are refused. Overflow is not a failure, as 1e999 becomes infinity, so a caller that needs a
// finite value must check for it.
TEST(ParseOptF64, WholeTextDecimalNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::optional<std::string_view> text;
    std::optional<double> value;
  } cases[] = {
      {"12700", 12700}, {"1e3", 1000}, {"-0.5", -0.5}, {".5", 0.5}, {"5.", 5}, {"+2.5E-1", 0.25},
      {"1e999", inf}, {"-INFINITY", -inf}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1,5", std::nullopt},
      {"", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt}, {"nan(1)", std::nullopt},
      {"0x10", std::nullopt}, {"+-1", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawingml::parse_opt_f64(c.text), c.value) << c.text.value_or("(absent)");
  }
  // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ could not confirm
  // it.
  const auto nan = drawingml::parse_opt_f64("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

// The largest 64-bit value is accepted and the next one up refused, not wrapped to 0. One leading
// plus is allowed, but a minus is refused even before valid digits.
TEST(ParseOptU64, DigitsWithOptionalPlus) {
  const struct {
    std::optional<std::string_view> text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"+7", 7}, {"007", 7}, {"18446744073709551615", 18446744073709551615u}, {"-7", std::nullopt},
      {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt}, {"7a", std::nullopt},
      {"18446744073709551616", std::nullopt}, {"+-7", std::nullopt}, {" 7", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawingml::parse_opt_u64(c.text), c.value) << c.text.value_or("(absent)");
  }
}

// A colour that did resolve is passed through untouched. Otherwise the bg and lt names give white
// and the tx and dk names black, while accents give none, since neither would be a fair guess. The
// element name counts too: bg1 on a srgbClr has no fallback.
TEST(SchemeColorFallbackGray, LightWhiteDarkBlack) {
  const struct {
    std::string xml;
    std::optional<Rgb> resolved;
    std::optional<Rgb> expected;
  } cases[] = {
      {R"(<a:schemeClr val="bg2"/>)", std::nullopt, Rgb{255, 255, 255}},
      {R"(<a:schemeClr val="lt1"/>)", std::nullopt, Rgb{255, 255, 255}},
      {R"(<a:schemeClr val="tx2"/>)", std::nullopt, Rgb{0, 0, 0}},
      {R"(<a:schemeClr val="dk1"/>)", std::nullopt, Rgb{0, 0, 0}},
      {R"(<a:schemeClr val="accent3"/>)", std::nullopt, std::nullopt},
      {R"(<a:schemeClr/>)", std::nullopt, std::nullopt},
      {R"(<a:srgbClr val="bg1"/>)", std::nullopt, std::nullopt},
      {R"(<a:schemeClr val="bg1"/>)", Rgb{1, 2, 3}, Rgb{1, 2, 3}},
  };
  for (const auto& c : cases) {
    const xml::Event e = element(c.xml);
    EXPECT_EQ(drawingml::scheme_color_fallback_gray(c.resolved, e.local_name(), e), c.expected) << c.xml;
  }
}

// Only the value "1" switches bold or italic on; "0" and "true" leave NotSet. Attribute prefixes
// are ignored, so x:b works like b. Sizes are in hundredths of a point: 1050 becomes 10.5. In the
// last case the character reference has to be decoded before parsing, giving 1000 and so 10.
TEST(ReadBasicRunProperties, BoldItalicAndSize) {
  const struct {
    std::string xml;
    model::TriState bold;
    model::TriState italic;
    std::optional<double> size;
  } cases[] = {
      {R"(<a:rPr b="1" i="0" sz="1050"/>)", model::TriState::On, model::TriState::NotSet, 10.5},
      {R"(<a:rPr x:b="1" x:i="1"/>)", model::TriState::On, model::TriState::On, 9.0},
      {R"(<a:rPr b="true" i="false"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      {R"(<a:rPr sz="abc"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      // Sizes that are not finite would reach markup; they leave the size as it was.
      {R"(<a:rPr sz="NaN"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      {R"(<a:rPr sz="inf"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      {R"(<a:rPr sz="-inf"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      {R"(<a:rPr sz="1e999"/>)", model::TriState::NotSet, model::TriState::NotSet, 9.0},
      {R"(<a:rPr sz="1&#48;00"/>)", model::TriState::NotSet, model::TriState::NotSet, 10.0},
  };
  for (const auto& c : cases) {
    model::TextStyle style;
    // Starting from 9 rather than an empty size shows whether a bad sz left the old value alone or
    // cleared it.
    style.size = 9.0;
    drawingml::read_basic_run_properties(style, element(c.xml));
    EXPECT_EQ(style.bold, c.bold) << c.xml;
    EXPECT_EQ(style.italic, c.italic) << c.xml;
    EXPECT_EQ(style.size, c.size) << c.xml;
  }
}

// The codes are 0 for round, 1 for bevel and 2 for miter, and only a miter carries a limit. The
// limit counts in 100000ths, so 150000 is 1.5; one that is missing, not positive or not finite
// becomes 8. An element that is not a join yields none, which lets a caller try it on each child
// of a line.
TEST(ReadChartLineJoin, CodesAndMiterLimit) {
  const struct {
    std::string xml;
    std::optional<drawingml::ChartLineJoin> join;
  } cases[] = {
      {R"(<a:miter lim="800000"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="150000"/>)", drawingml::ChartLineJoin{2, 1.5}},
      {R"(<a:miter/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="0"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="-5"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="abc"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="inf"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:miter lim="NaN"/>)", drawingml::ChartLineJoin{2, 8.0}},
      {R"(<a:round/>)", drawingml::ChartLineJoin{0, std::nullopt}},
      {R"(<a:bevel/>)", drawingml::ChartLineJoin{1, std::nullopt}},
      {R"(<a:prstDash val="dash"/>)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(drawingml::read_chart_line_join(element(c.xml)), c.join) << c.xml;
}

}  // namespace
}  // namespace kestrevane::parser
