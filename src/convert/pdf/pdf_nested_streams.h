// Object streams kept inside other object streams. PDF does not allow a stream there and
// the page renderer will not read one, so the objects such a stream holds (the fonts, most
// often) went missing and the pages rendered white.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::convert::pdf {

// The PDF with an update appended that gives each nested object stream a place of its own;
// none when it has no nested one, is encrypted or cannot be read.
std::optional<std::vector<std::uint8_t>> lift_nested_object_streams(std::span<const std::uint8_t> pdf);

}  // namespace qv::convert::pdf
