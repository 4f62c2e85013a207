// Pictures handed to the engine once per generation, whatever the number of copies: a
// shape copied a thousand times keeps one shadow picture, a picture one crop. Each copy
// cost the work again (a crop's decode and encode, the engine's rasterising of a blur)
// and a file of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen::images {

// The file already made from `source` the way `recipe` names (crop, format), if any.
std::optional<std::string> shared_picture(const TypstGenContext& context, std::span<const std::uint8_t> source,
                                          std::string_view recipe);

// Registers `bytes` as a new file made from `source` by `recipe` and returns its name,
// "img-N.extension".
std::string add_shared_picture(TypstGenContext& context, std::span<const std::uint8_t> source,
                               std::string_view recipe, std::vector<std::uint8_t> bytes, std::string_view extension);

}  // namespace kestrevane::typst_gen::images
