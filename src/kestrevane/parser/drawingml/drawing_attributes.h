// Small readers of DrawingML attribute values and elements, shared by the chart, drawing,
// sheet text-box and shape readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::drawingml {

// The whole text as a decimal number ("+" and "-", ".5", "1e3", "inf", "nan" in any
// case); a value past the range of doubles is infinite. White space, separators and
// empty text give none.
std::optional<double> parse_opt_f64(std::optional<std::string_view> text);

// Decimal digits with an optional leading "+", leading zeros allowed; none on overflow.
std::optional<std::uint64_t> parse_opt_u64(std::optional<std::string_view> text);

// A colour that did not resolve: white for the light and background scheme slots, black
// for the dark and text ones; none otherwise. A resolved colour stays as it is.
std::optional<model::Rgb> scheme_color_fallback_gray(std::optional<model::Rgb> color, std::string_view local_name,
                                                     const xml::Event& element);

// "b" and "i" set bold and italic only when exactly "1"; "sz" in hundredths of a point.
void read_basic_run_properties(model::TextStyle& style, const xml::Event& element);

struct ChartLineJoin {
  std::uint8_t join = 0;  // 0 round, 1 bevel, 2 miter
  std::optional<double> miter_limit;
  bool operator==(const ChartLineJoin&) const = default;
};

// "round", "bevel" or "miter" (its limit from "lim", 8 when that is unusable); none for
// any other element.
std::optional<ChartLineJoin> read_chart_line_join(const xml::Event& element);

}  // namespace kestrevane::parser::drawingml
