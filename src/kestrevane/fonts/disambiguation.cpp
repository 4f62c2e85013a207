/*
 * Finds families in which two or more faces share style, weight and stretch, and gives some of
 * those faces the family name from their own tables. Faces are grouped by trimmed, lower-case
 * family, and a group with such a clash goes to visit_group, which records new names by face
 * position. All moves are worked out before disambiguate_families renames anything, so positions
 * in the infos, the moves and own_name must mean the same face.
 */
#include "kestrevane/fonts/disambiguation.h"

#include <map>
#include <set>
#include <tuple>

#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/fonts/family_style.h"

namespace kestrevane::fonts {
namespace {

using VariantKey = std::tuple<std::uint8_t, std::uint16_t, std::uint16_t>;

VariantKey key_of(const render::FontVariant& v) {
  return {static_cast<std::uint8_t>(v.style), v.weight, v.stretch};
}

bool has_equal_variants(const std::vector<std::size_t>& group, const std::vector<FaceFamily>& faces) {
  std::set<VariantKey> seen;
  for (const std::size_t i : group) {
    if (!seen.insert(key_of(faces[i].variant)).second) return true;
  }
  return false;
}

struct SubFamily {
  std::string display;
  std::vector<std::size_t> faces;
};

// Sorts the group by own name. A name equal to the key marks a base face, and one that shortens to
// the key once style suffixes are stripped joins a sub-family. Other faces, including those whose
// name cannot be read, stay where they are.
void visit_group(const std::string& key, const std::vector<std::size_t>& group,
                 const std::vector<FaceFamily>& faces, const OwnFamilyName& own_name,
                 std::vector<std::optional<std::string>>& moves) {
  std::set<VariantKey> base_variants;
  std::map<std::string, SubFamily> subs;
  for (const std::size_t i : group) {
    const auto name = own_name(i);
    if (!name) continue;
    const std::string lower = qv::base::to_lower(*name);
    if (lower == key) {
      base_variants.insert(key_of(faces[i].variant));
      continue;
    }
    if (qv::base::to_lower(strip_family_style_suffixes(*name)) != key) continue;
    SubFamily& sub = subs[lower];
    if (sub.faces.empty()) sub.display = *name;
    sub.faces.push_back(i);
  }
  for (const auto& [sub_key, sub] : subs) {
    // A sub-family moves as a whole, either because no base face exists or because one of its
    // variants equals a base face's. With a base face at weight 400 and a sub-family at 300 and
    // 400, style and stretch being equal, both sub-family faces move.
    bool split = base_variants.empty();
    for (const std::size_t i : sub.faces) {
      split = split || base_variants.contains(key_of(faces[i].variant));
    }
    if (!split) continue;
    for (const std::size_t i : sub.faces) moves[i] = sub.display;
  }
}

}  // namespace

std::vector<std::optional<std::string>> disambiguated_families(const std::vector<FaceFamily>& faces,
                                                               const OwnFamilyName& own_name) {
  std::map<std::string, std::vector<std::size_t>> groups;  // ascending key, byte order
  for (std::size_t i = 0; i < faces.size(); ++i) {
    groups[qv::base::to_lower(qv::base::trim_white_space(faces[i].family))].push_back(i);
  }
  std::vector<std::optional<std::string>> moves(faces.size());
  for (const auto& [key, group] : groups) {
    if (group.size() < 2 || !has_equal_variants(group, faces)) continue;
    visit_group(key, group, faces, own_name, moves);
  }
  return moves;
}

void disambiguate_families(std::vector<render::FontInfo>& infos, const OwnFamilyName& own_name) {
  std::vector<FaceFamily> faces;
  for (const render::FontInfo& info : infos) faces.push_back({std::string(info.family()), info.variant()});
  const auto moves = disambiguated_families(faces, own_name);
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (moves[i]) infos[i] = infos[i].with_family(*moves[i]);
  }
}

}  // namespace kestrevane::fonts
