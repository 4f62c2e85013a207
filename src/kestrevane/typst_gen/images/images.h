// Pictures as files of the engine: cropped, named "img-N.ext" and registered in the
// context, and the image call with its rotation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/image.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen::images {

// At most this many bytes of decoded pixels for one crop; a larger picture stays uncropped.
inline constexpr std::uint64_t kMaxCropPixelBytes = 512ull * 1024 * 1024;

// Registers the picture (cropped where it asks) and returns its file name; none, with
// nothing registered, when the engine could not read it safely.
std::optional<std::string> write_image(TypstGenContext& context, const model::Image& image);
void write_transformed_image(std::string& out, const model::Image& image, std::string_view name);
// Numbers separated by white space or commas; none when a piece is not a number.
std::optional<std::vector<double>> parse_number_list(std::string_view text);
// The root tag's attribute value replaced, its unit kept; the text unchanged when the
// root tag has no such attribute.
std::string replace_root_attribute(std::string_view svg, std::string_view attribute, double value);

}  // namespace kestrevane::typst_gen::images
