#include "kestrevane/typst_gen/images/shared_pictures.h"

#include <algorithm>
#include <utility>

namespace kestrevane::typst_gen::images {
namespace {

std::uint64_t fnv1a(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

std::uint64_t picture_key(std::span<const std::uint8_t> source, std::string_view recipe) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(recipe.data());
  return fnv1a(fnv1a(0xcbf29ce484222325ULL, {text, recipe.size()}), source);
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
