// Cheap checks that keep a conversion from starting on input that would need too much
// memory or time. Every refusal names "safety limit", "exceeding the limit" or "too
// large to convert", by which converters with a fallback tell a limit from a failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace qv::convert::guards {

inline constexpr std::uint64_t kMaxSourceBytes = 262'144'000;  // 250 MiB
inline constexpr std::uint64_t kMaxPdfImagePixels = 50'000'000;
inline constexpr std::uint64_t kMaxPageSide = 16'384;
inline constexpr std::uint64_t kMaxPagePixels = 40'000'000;

// Whole mebibytes, rounded down.
constexpr std::uint64_t whole_mb(std::uint64_t bytes) { return bytes >> 20; }

// Refuses a file larger than `limit` bytes, naming it by `label` ("PDF", "File", ...).
base::Result<void> check_file_size(const std::filesystem::path& path, std::uint64_t limit, std::string_view label);

// Refuses a PDF that embeds a picture of more than 50 megapixels. A PDF that cannot be
// read passes: opening it later reports that in its own words.
base::Result<void> check_pdf_image_sizes(std::span<const std::uint8_t> pdf);

// The pixel count of a page of `width` x `height` points rendered at `scale`, or the
// refusal when a side or the page is too large. `page` is 1-based.
base::Result<std::uint64_t> check_page_render_size(float width, float height, float scale, std::uint64_t page);

}  // namespace qv::convert::guards
