#include "kestrevane/fonts/font_cache.h"

#include <map>
#include <mutex>

#include "kestrevane/fonts/discovery.h"

namespace kestrevane::fonts {
namespace {

using SourcesKey = std::vector<std::vector<std::string>>;

SourcesKey key_of(const std::vector<FontSource>& sources) {
  SourcesKey key;
  for (const FontSource& source : sources) {
    std::vector<std::string> components;
    for (const auto& part : source.path) {
      if (!part.empty()) components.push_back(part.string());
    }
    key.push_back(std::move(components));
  }
  return key;
}

struct FontCache {
  std::mutex mutex;
  std::map<SourcesKey, SharedFontCollection> entries;
};

FontCache& font_cache() {
  static FontCache cache;
  return cache;
}

struct ResolvedFaceCache {
  std::mutex mutex;
  std::map<ResolvedFaceKey, std::optional<render::Font>> entries;
};

ResolvedFaceCache& resolved_face_cache() {
  static ResolvedFaceCache cache;
  return cache;
}

}  // namespace

const std::vector<FontSource>& default_font_sources() {
  static const std::vector<FontSource> sources;
  return sources;
}

SharedFontCollection font_collection_for_sources(const std::vector<FontSource>& sources) {
  SourcesKey key = key_of(sources);
  FontCache& cache = font_cache();
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
  }
  // Discovery can take seconds: no lock is held meanwhile, and the first insert wins.
  auto discovered = std::make_shared<const FontCollection>(discover_fonts(sources, true));
  const std::lock_guard lock(cache.mutex);
  return cache.entries.try_emplace(std::move(key), std::move(discovered)).first->second;
}

SharedFontCollection system_font_collection() { return font_collection_for_sources(default_font_sources()); }

std::optional<std::optional<render::Font>> lookup_resolved_face(const ResolvedFaceKey& key) {
  ResolvedFaceCache& cache = resolved_face_cache();
  const std::lock_guard lock(cache.mutex);
  const auto found = cache.entries.find(key);
  if (found == cache.entries.end()) return std::nullopt;
  return found->second;
}

void store_resolved_face(ResolvedFaceKey key, std::optional<render::Font> face) {
  ResolvedFaceCache& cache = resolved_face_cache();
  const std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign(std::move(key), std::move(face));
}

}  // namespace kestrevane::fonts
