// Font benchmarks: discovery over the machine's system fonts, cold (every folder scanned
// and every file read again) and warm (the shared collection served from the cache), and
// the nominal advances of a 10,000-character text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/fonts/discovery.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/font_cache.h"

namespace {

namespace fonts = kestrevane::fonts;

void set_face_counter(benchmark::State& state, const fonts::FontCollection& collection) {
  state.counters["faces"] = static_cast<double>(collection.infos.size());
}

// The discovery the cache runs on a miss, without the cache.
void BM_DiscoverSystemFonts(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    const fonts::FontCollection collection = fonts::discover_fonts({}, true);
    faces = collection.infos.size();
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_DiscoverSystemFonts)->Unit(benchmark::kMillisecond);

// A miss of the shared cache every time: each iteration asks for a folder list no one
// asked for before (one missing folder, which adds no face), so the system folders are
// scanned again behind the cache's own entry point.
void BM_CollectionColdMiss(benchmark::State& state) {
  // Counts on across repetitions, which would otherwise ask for the same lists again.
  static std::uint64_t n = 0;
  fonts::SharedFontCollection collection;
  for (auto _ : state) {
    const std::vector<fonts::FontSource> sources{{"/nonexistent/qv-fonts-bench/" + std::to_string(n++)}};
    collection = fonts::font_collection_for_sources(sources);
    benchmark::DoNotOptimize(collection.get());
  }
  set_face_counter(state, *collection);
}
BENCHMARK(BM_CollectionColdMiss)->Unit(benchmark::kMillisecond);

// The process's first request for the system collection. Only meaningful as the first
// benchmark a process runs: run it alone, in a fresh process each time
// (--benchmark_filter=BM_SystemCollectionFirstCall).
void BM_SystemCollectionFirstCall(benchmark::State& state) {
  fonts::SharedFontCollection collection;
  for (auto _ : state) {
    collection = fonts::system_font_collection();
    benchmark::DoNotOptimize(collection.get());
  }
  set_face_counter(state, *collection);
}
BENCHMARK(BM_SystemCollectionFirstCall)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every request after the first: the cache hit.
void BM_SystemCollectionWarm(benchmark::State& state) {
  fonts::SharedFontCollection collection = fonts::system_font_collection();
  for (auto _ : state) {
    collection = fonts::system_font_collection();
    benchmark::DoNotOptimize(collection.get());
  }
  set_face_counter(state, *collection);
}
BENCHMARK(BM_SystemCollectionWarm);

// 10,000 characters (code points) of words, spaces and punctuation; with `accented`,
// every seventh word carries Latin-1 letters.
std::string ten_thousand_characters(bool accented) {
  static constexpr const char* kWords[] = {"conversion", "document", "table", "paragraph", "layout",
                                           "the",        "of",       "and",   "with",      "page"};
  static constexpr const char* kAccented[] = {"café", "naïve", "Übung", "señor", "façade"};
  std::string text;
  std::size_t characters = 0;
  std::uint32_t seed = 12345;
  auto append = [&](std::string_view piece) {
    for (const char c : piece) {
      if (characters == 10000 && (static_cast<unsigned char>(c) & 0xC0) != 0x80) return;
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
      text += c;
    }
  };
  for (std::uint32_t word = 0; characters < 10000; ++word) {
    seed = seed * 1103515245u + 12345u;
    if (accented && word % 7 == 6) {
      append(kAccented[(seed >> 16) % 5]);
    } else {
      append(kWords[(seed >> 16) % 10]);
    }
    append(word % 12 == 11 ? ". " : " ");
  }
  return text;
}

void check_advances(benchmark::State& state, const std::optional<std::vector<double>>& advances) {
  if (!advances || advances->size() != 10000) state.SkipWithError("advances missing or of the wrong length");
}

// Advances in a face held in the program (Selawik Regular): the cmap and hmtx reads.
void BM_AdvancesBuiltinFace(benchmark::State& state) {
  const auto faces = fonts::builtin_selawik_faces();
  if (!faces || faces->empty()) {
    state.SkipWithError("no built-in face");
    return;
  }
  const std::string text = ten_thousand_characters(false);
  check_advances(state, fonts::char_advances_em(faces->front(), text));
  for (auto _ : state) {
    auto advances = fonts::char_advances_em(faces->front(), text);
    benchmark::DoNotOptimize(advances);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_AdvancesBuiltinFace)->Unit(benchmark::kMicrosecond);

// Advances by family name outside a conversion: candidate families, the resolved-face
// cache, then the face's tables. The collection and the face are resolved before timing.
void BM_AdvancesForSystemFamily(benchmark::State& state) {
  const std::string text = ten_thousand_characters(true);
  check_advances(state, fonts::text_advances_for_family("Noto Sans", false, text));
  for (auto _ : state) {
    auto advances = fonts::text_advances_for_family("Noto Sans", false, text);
    benchmark::DoNotOptimize(advances);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_AdvancesForSystemFamily)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
