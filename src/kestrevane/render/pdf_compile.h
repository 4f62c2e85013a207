// From a compilation environment to PDF bytes: layout, the post-passes, export.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/layout_passes.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_world.h"

namespace kestrevane::render {

struct CompiledPdf {
  std::vector<std::uint8_t> pdf;  // as the exporter wrote it
  std::uint32_t page_count = 0;
};

struct PdfStandards {
  bool pdf_a = false;   // PDF/A-2b
  bool tagged = false;
  bool pdf_ua = false;  // PDF/UA-1; implies tagging
};

// Whether the markup holds a mark that one of the layout post-passes acts on. Without
// one they change nothing, and the copy of the laid-out pages they work on, as large as
// the layout itself, need not be made.
bool markup_has_layout_marks(std::string_view markup);

// The laid-out pages after the post-passes in `passes`, the snapshot they work on holding
// only what those read.
qv::base::Result<LaidOutDocument> apply_layout_passes(const LaidOutDocument& document,
                                                      const LayoutPassSet& passes = {});

// The exporter's settings for the standards, with the creation time they require.
PdfExportOptions pdf_export_options(const PdfStandards& standards);

// The two halves of `compile_and_export_pdf` for a world compiled once, so that what
// export does not read goes before it: the world with its markup during layout, then
// whatever the caller frees in between. Layout is registered with `cache`; export reads
// only the laid-out pages.
qv::base::Result<LaidOutDocument> compile_for_export(TypstWorld world, TypstCacheState& cache,
                                                     const LayoutPassSet& passes);
qv::base::Result<LaidOutDocument> compile_for_export(TypstWorld world, TypstCacheState& cache,
                                                     bool layout_passes = true);
qv::base::Result<CompiledPdf> export_laid_out(const LaidOutDocument& document, const PdfStandards& standards);

// Registered with `cache` for its whole run. Errors carry the engine's texts:
// "Typst compilation failed: ...", "PDF standard configuration error: ...",
// "PDF export failed: ...".
qv::base::Result<CompiledPdf> compile_and_export_pdf(const TypstWorld& world, const PdfStandards& standards,
                                                     TypstCacheState& cache, bool layout_passes = true);
qv::base::Result<CompiledPdf> compile_and_export_pdf(const TypstWorld& world, const PdfStandards& standards,
                                                     bool layout_passes = true);

}  // namespace kestrevane::render
