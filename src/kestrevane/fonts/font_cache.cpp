#include "kestrevane/fonts/font_cache.h"

#include <exception>
#include <future>
#include <map>
#include <mutex>

#include "kestrevane/fonts/discovery.h"

namespace kestrevane::fonts {
namespace {

using SourcesKey = std::vector<std::vector<std::string>>;

SourcesKey cache_key_of(const std::vector<FontSource>& sources) {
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

// A list's entry exists from its first request on; later requests wait for that
// discovery rather than making their own.
struct FontCache {
  std::mutex mutex;
  std::map<SourcesKey, std::shared_future<SharedFontCollection>> entries;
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
  const SourcesKey key = cache_key_of(sources);
  FontCache& cache = font_cache();
  std::promise<SharedFontCollection> promise;
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) {
      const std::shared_future<SharedFontCollection> pending = found->second;
      return pending.get();
    }
    cache.entries.emplace(key, promise.get_future().share());
  }
  // Discovery can take seconds: no lock is held meanwhile.
  SystemDiscovery discovered;
  try {
    if (sources.empty()) {
      discovered = discover_system_collection();
    } else {
      discovered.collection = indexed_collection(discover_fonts(sources, true));
    }
    promise.set_value(discovered.collection);
  } catch (...) {
    // Those waiting fail with this request; the next one discovers again.
    {
      const std::lock_guard lock(cache.mutex);
      cache.entries.erase(key);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
  // Written once those waiting have the fonts; a failure to write is met again next time.
  if (discovered.keep) {
    try {
      discovered.keep();
    } catch (...) {
    }
  }
  return discovered.collection;
}

SharedFontCollection system_font_collection() { return font_collection_for_sources(default_font_sources()); }

qv::base::KeptThreadJob discover_system_fonts_ahead() {
  FontCache& cache = font_cache();
  {
    const std::lock_guard lock(cache.mutex);
    if (cache.entries.contains(cache_key_of(default_font_sources()))) return {};
  }
  return qv::base::KeptThreadJob([] {
    // A failure here is met again, and reported, by the request that needs the fonts.
    try {
      (void)system_font_collection();
    } catch (...) {
    }
  });
}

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
