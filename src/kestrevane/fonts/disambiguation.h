// Faces that the engine files under one family with the same variant cannot be told
// apart by its selection; they are moved to the families their own name tables give.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// The face's own first family name; none when it cannot be read.
using OwnFamilyName = std::function<std::optional<std::string>(std::size_t position)>;

// What the grouping looks at of a face: the engine's family and variant.
struct FaceFamily {
  std::string family;
  render::FontVariant variant;
};

// The new family of each face that moves, by position; own names are read only for
// the faces of ambiguous groups.
std::vector<std::optional<std::string>> disambiguated_families(const std::vector<FaceFamily>& faces,
                                                               const OwnFamilyName& own_name);

// Applies disambiguated_families to the infos.
void disambiguate_families(std::vector<render::FontInfo>& infos, const OwnFamilyName& own_name);

}  // namespace kestrevane::fonts
