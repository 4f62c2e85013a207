#include "kestrevane/typst_gen/images/shared_pictures.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace kestrevane::typst_gen::images {
namespace {

// Every slide's copy of a master's picture is looked up here: the library's hash takes
// eight bytes a step, where one byte a step took a hundred slides' pictures 17 ms.
std::uint64_t picture_key(std::span<const std::uint8_t> source, std::string_view recipe) {
  const std::string_view bytes(reinterpret_cast<const char*>(source.data()), source.size());
  const std::uint64_t of_recipe = std::hash<std::string_view>{}(recipe);
  return std::hash<std::string_view>{}(bytes) ^ (of_recipe + 0x9e3779b97f4a7c15ULL + (of_recipe << 6) + (of_recipe >> 2));
}

}  // namespace

std::optional<std::string> shared_picture(const TypstGenContext& context, std::span<const std::uint8_t> source,
                                          std::string_view recipe) {
  const auto [begin, end] = context.shared_pictures.equal_range(picture_key(source, recipe));
  for (auto it = begin; it != end; ++it) {
    const SharedPicture& kept = it->second;
    const markup::GeneratedImageFile& file = context.image_files[kept.file];
    // A file that is its own source is not kept twice.
    const std::vector<std::uint8_t>& made_from = kept.source ? *kept.source : file.bytes;
    if (kept.recipe == recipe && std::ranges::equal(made_from, source)) return file.name;
  }
  return std::nullopt;
}

std::string add_shared_picture(TypstGenContext& context, std::span<const std::uint8_t> source,
                               std::string_view recipe, std::vector<std::uint8_t> bytes, std::string_view extension) {
  SharedPicture kept{.recipe = std::string(recipe), .source = std::nullopt, .file = context.image_files.size()};
  if (!std::ranges::equal(source, bytes)) kept.source.emplace(source.begin(), source.end());
  std::string name = "img-" + std::to_string(context.image_counter++) + "." + std::string(extension);
  context.image_files.push_back(markup::GeneratedImageFile{name, std::move(bytes)});
  context.shared_pictures.emplace(picture_key(source, recipe), std::move(kept));
  return name;
}

}  // namespace kestrevane::typst_gen::images
