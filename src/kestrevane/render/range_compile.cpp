#include "kestrevane/render/range_compile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "base/usable_cpus.h"
#include "kestrevane/render/typst_error.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {
namespace {

// Pieces compiled at once, whatever the cores. The engine memoises into caches shared by
// every thread, one lock each: past about six pieces at once the threads spend more on
// those locks (spinning, then sleeping on them) and on the memory they hold than they
// gain, and a 100-slide deck took more CPU, twice the kernel time and no less wall time
// on 15 cores than on 6 (bench/office_cores/RESULTS.md).
constexpr std::size_t kMaxPieceWorkers = 6;

// Below this the process keeps what the engine memoised from one round of pieces to the
// next: each emptying makes the next round load fonts, shape words and lay out the
// slides' shared parts again, a twentieth of a deck's work, while a short deck's caches
// stay well within it. Past it a round's caches go, so that a long document holds about
// one round of them.
constexpr std::uint64_t kKeepCachesBelowBytes = 256ull << 20;

// Resident bytes of this process; none where they cannot be read.
std::optional<std::uint64_t> resident_bytes() {
#if defined(__linux__)
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return std::nullopt;
  unsigned long long size = 0, resident = 0;
  const int fields = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (fields != 2 || page <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(page);
#else
  return std::nullopt;
#endif
}

bool caches_outgrew_their_budget() {
  const std::optional<std::uint64_t> resident = resident_bytes();
  return !resident || *resident >= kKeepCachesBelowBytes;
}

qv::base::Result<LaidOutDocument> without_tags(const LaidOutDocument& document) {
  char* error = nullptr;
  TbDocument* stripped = tb_document_without_tags(document.handle(), &error);
  if (stripped == nullptr) return take_bridge_error(error, "Typst compilation failed");
  return LaidOutDocument::adopt(stripped);
}

qv::base::Result<LaidOutDocument> compile_piece(std::size_t piece, const PieceWorldBuilder& build, bool keep_tags,
                                                TypstCacheState& cache) {
  try {
    auto built = build(piece);
    if (!built) return std::move(built).take_error();
    const CompilationGuard guard = cache.enter();
    auto compiled = compile_document_alone(built->world);
    if (!compiled) return std::move(compiled).take_error();
    auto passed = apply_layout_passes(*compiled, built->passes);
    if (!passed || keep_tags) return passed;
    return without_tags(*passed);
  } catch (const std::exception& e) {
    return qv::base::fail(std::string("unexpected internal failure: ") + e.what());
  } catch (...) {
    return qv::base::fail("unexpected internal failure");
  }
}

qv::base::Result<LaidOutDocument> join(std::span<const LaidOutDocument> pieces) {
  std::vector<const TbDocument*> handles;
  handles.reserve(pieces.size());
  for (const LaidOutDocument& piece : pieces) handles.push_back(piece.handle());
  char* error = nullptr;
  TbDocument* joined = tb_document_concat(handles.data(), handles.size(), &error);
  if (joined == nullptr) return take_bridge_error(error, "PDF export failed");
  return LaidOutDocument::adopt(joined);
}

}  // namespace

std::size_t piece_workers() { return std::clamp<std::size_t>(qv::base::usable_cpus(), 1, kMaxPieceWorkers); }

qv::base::Result<std::vector<LaidOutDocument>> compile_pieces(std::size_t count, const PieceWorldBuilder& build,
                                                              PieceWorkers& workers, bool keep_tags,
                                                              TypstCacheState& cache) {
  const std::size_t round = std::clamp<std::size_t>(workers.size(), 1, std::max<std::size_t>(count, 1));
  std::vector<std::optional<qv::base::Result<LaidOutDocument>>> results(count);
  std::atomic<std::size_t> next = 0;
  std::atomic<std::size_t> finished = 0;
  std::atomic<bool> failed = false;
  // A thread takes the next piece as soon as its own is done rather than waiting for the
  // slowest piece of a batch.
  workers.run([&](std::size_t worker) {
    if (worker >= round) return;
    for (std::size_t piece = next++; piece < count && !failed; piece = next++) {
      results[piece].emplace(compile_piece(piece, build, keep_tags, cache));
      if (!*results[piece]) failed = true;
      // After a round of pieces (one a worker) what they memoised goes once the process
      // has grown past its budget. The pieces in flight lose theirs too, which costs them
      // little: the engine's caches take eviction under their own locks, and a result
      // evicted is only computed again.
      if (++finished % round == 0 && caches_outgrew_their_budget()) evict_engine_caches();
    }
  });
  // What the pieces memoised goes by the same budget as after each round: letting it go
  // takes long (every frame and syntax tree the engine kept), and a conversion that stays
  // within the budget exports and ends without it.
  if (caches_outgrew_their_budget()) evict_engine_caches();
  for (auto& result : results) {
    if (result && !*result) return std::move(*result).take_error();
  }
  std::vector<LaidOutDocument> documents;
  documents.reserve(count);
  for (auto& result : results) documents.push_back(std::move(**result));
  return documents;
}

qv::base::Result<std::vector<LaidOutDocument>> compile_pieces(std::size_t count, const PieceWorldBuilder& build,
                                                              std::size_t workers, bool keep_tags,
                                                              TypstCacheState& cache) {
  PieceWorkers threads(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1)));
  return compile_pieces(count, build, threads, keep_tags, cache);
}

qv::base::Result<CompiledPdf> export_joined_pdf(std::span<const LaidOutDocument> pieces,
                                                const PdfStandards& standards) {
  auto document = join(pieces);
  if (!document) return std::move(document).take_error();
  auto pdf = export_pdf(*document, pdf_export_options(standards));
  if (!pdf) return std::move(pdf).take_error();
  return CompiledPdf{std::move(*pdf), static_cast<std::uint32_t>(document->page_count())};
}

}  // namespace kestrevane::render
