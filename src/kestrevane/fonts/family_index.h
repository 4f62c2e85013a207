// What a set of faces offers by family: the names, which have slanted faces, the scripts
// they cover and their weights, for checking the families a document asks for.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// Keyed by family names trimmed and ASCII-lowered.
struct FamilyIndex {
  std::set<std::string> names;
  std::set<std::string> styled;  // with an italic or oblique face
  std::map<std::string, std::uint8_t> scripts;  // bit 0 Latin, 1 Korean, 2 Japanese, 3 Chinese
  std::map<std::string, std::set<std::uint16_t>> weights;
};

FamilyIndex build_family_index(const std::vector<render::FontInfo>& infos);

}  // namespace kestrevane::fonts
