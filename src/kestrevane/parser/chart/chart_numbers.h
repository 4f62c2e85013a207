// The number grammars of chart parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::parser::chart {

// A decimal literal as a whole: optional sign, digits with an optional point (at least one
// digit), optional exponent. Infinite and not-a-number results count as unparsable.
// `trim` first cuts Unicode white space at both ends.
std::optional<double> parse_chart_decimal(std::string_view text, bool trim);
std::optional<double> parse_chart_decimal(const std::optional<std::string>& text, bool trim);

// An optional "+" then ASCII digits, fitting 64 bits; not trimmed.
std::optional<std::uint64_t> parse_chart_unsigned(std::string_view text);
std::optional<std::uint64_t> parse_chart_unsigned(const std::optional<std::string>& text);

// An optional "+" or "-" then ASCII digits, fitting 64 bits signed; not trimmed.
std::optional<std::int64_t> parse_chart_signed(std::string_view text);

}  // namespace kestrevane::parser::chart
