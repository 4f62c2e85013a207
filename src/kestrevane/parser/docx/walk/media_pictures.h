// The pictures of a part's media made ready for the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/image.h"

namespace kestrevane::parser::docx::inline walk {

// A picture of the media list in a form the engine reads; a damaged PNG through the PNG
// fallback. None, with a warning naming the part, when it cannot be shown.
std::optional<model::Image> decode_media_picture(std::span<const std::uint8_t> data, std::string_view part,
                                                 std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::docx::walk
