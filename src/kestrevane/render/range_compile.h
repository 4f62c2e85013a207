// A long document compiled as separate engine documents, each a range of its pages, on
// several threads; their pages are joined and exported as one PDF. The engine's memory
// follows what it holds at once, so it stays near a round of pieces (one per worker)
// whatever the document's length.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/compile_workers.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_engine.h"

namespace kestrevane::render {

// One piece's world and the layout passes its marks call for.
struct PieceWorld {
  TypstWorld world;
  LayoutPassSet passes;
};

// Builds the world of one piece; called on a worker thread, several at once.
using PieceWorldBuilder = std::function<qv::base::Result<PieceWorld>(std::size_t piece)>;

// Pieces [0, count), up to `workers` at a time, each thread taking the next piece as its
// own ends; the engine's caches are emptied after every `workers` pieces that end. Each
// piece passes the layout post-passes on its own; without `keep_tags` (an untagged
// export) it then keeps only what it draws. On failure the error of the first failing
// piece in order.
qv::base::Result<std::vector<LaidOutDocument>> compile_pieces(std::size_t count, const PieceWorldBuilder& build,
                                                              PieceWorkers& workers, bool keep_tags,
                                                              TypstCacheState& cache);
// The same on `workers` threads of its own.
qv::base::Result<std::vector<LaidOutDocument>> compile_pieces(std::size_t count, const PieceWorldBuilder& build,
                                                              std::size_t workers, bool keep_tags,
                                                              TypstCacheState& cache);

// The pages of `pieces`, in order, exported as one PDF (fonts subset once).
qv::base::Result<CompiledPdf> export_joined_pdf(std::span<const LaidOutDocument> pieces,
                                                const PdfStandards& standards);

// Threads for pieces: the cores this process may use, at least one and at most six.
std::size_t piece_workers();

}  // namespace kestrevane::render
