#include "kestrevane/fonts/family_index.h"

#include <array>
#include <utility>

#include "kestrevane/fonts/family_names.h"

namespace kestrevane::fonts {
namespace {

constexpr std::array<std::pair<char32_t, unsigned>, 5> kProbes = {
    {{U'A', 0}, {U'\uAC00', 1}, {U'\u3042', 2}, {U'\u4E2D', 3}, {U'\u6F22', 3}}};

}  // namespace

FamilyIndex build_family_index(const std::vector<render::FontInfo>& infos) {
  std::map<std::string, std::vector<const render::FontInfo*>> families;
  for (const render::FontInfo& info : infos) families[fonts::family_key(info.family())].push_back(&info);
  FamilyIndex index;
  for (const auto& [key, faces] : families) {
    index.names.insert(key);
    std::uint8_t bits = 0;
    std::set<std::uint16_t> weights;
    for (const render::FontInfo* face : faces) {
      const render::FontVariant variant = face->variant();
      if (variant.style != render::FontStyle::Normal) index.styled.insert(key);
      // A probe a script lacks walks the face's whole coverage, for each of a thousand
      // system faces at every start: a bit one face of the family already set needs no look.
      for (const auto& [probe, bit] : kProbes) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        if ((bits & mask) == 0 && face->covers(probe)) bits = static_cast<std::uint8_t>(bits | mask);
      }
      weights.insert(variant.weight);
    }
    index.scripts[key] = bits;
    index.weights[key] = std::move(weights);
  }
  return index;
}

}  // namespace kestrevane::fonts
