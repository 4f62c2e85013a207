// The process-wide font caches: one shared collection per list of font folders, and
// the faces that family names resolved to in the system fonts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/kept_threads.h"
#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// The folder list of the system-only collection (empty).
const std::vector<FontSource>& default_font_sources();

// The collection for a folder list with the system fonts added, discovered on the
// first request for that list; requests meanwhile wait for that discovery. Paths
// compare component by component, so "a/b/" and "a/b" are one folder; a different
// order is a different list.
SharedFontCollection font_collection_for_sources(const std::vector<FontSource>& sources);

// The collection of the system folders alone (the entry for the default list).
SharedFontCollection system_font_collection();

// Discovers the system collection on a thread of its own, unless it is known or being
// discovered already, so that a conversion reads its document meanwhile; whoever asks
// for the collection then waits for this discovery. Waited for when the job goes.
qv::base::KeptThreadJob discover_system_fonts_ahead();

// What a family resolved to in the system fonts, and the inputs that decided it: the
// family, the bold flag and the candidate families tried. Keying on the candidates
// keeps an answer that one conversion's fonts shaped (its usable families, ranking and
// default family) from serving a conversion that would try other families.
struct ResolvedFaceKey {
  std::string family;  // lower-cased, not trimmed
  bool bold = false;
  std::vector<std::string> candidates;  // lower-cased, in order
  auto operator<=>(const ResolvedFaceKey&) const = default;
};

// None: not cached yet. A cached absent face comes back as an engaged empty optional.
std::optional<std::optional<render::Font>> lookup_resolved_face(const ResolvedFaceKey& key);
void store_resolved_face(ResolvedFaceKey key, std::optional<render::Font> face);

}  // namespace kestrevane::fonts
