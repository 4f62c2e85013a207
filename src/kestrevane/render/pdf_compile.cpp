/*
 * Takes a world through layout, the optional passes and PDF export, handing back the first error
 * met. The passes work on a snapshot of the laid-out document: its items move into a tree, the
 * passes edit them, and the changes are written back before a new document is made. Callers either
 * run everything in one call or lay out first and export later.
 */
#include "kestrevane/render/pdf_compile.h"

#include <chrono>
#include <utility>

#include "kestrevane/render/layout_passes.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_frames.h"

namespace kestrevane::render {
namespace {

std::int64_t now_unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 counts as 0.
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

qv::base::Result<LaidOutDocument> apply_layout_passes(const LaidOutDocument& document,
                                                      const LayoutPassSet& passes) {
  if (!passes.any()) return document;
  auto snapshot = LayoutSnapshot::take(document, snapshot_parts_for(passes));
  if (!snapshot) return std::move(snapshot).take_error();
  // The tree looks up glyph advances in this snapshot, so both must stay alive until the passes
  // are done.
  LayoutTree tree = layout_tree_from(*snapshot);
  run_layout_passes(tree, passes);
  // The edits exist only in the tree until this call; applying the snapshot without it would lose
  // them.
  if (auto written = write_back(tree, *snapshot); !written) return std::move(written).take_error();
  return snapshot->apply();
}

PdfExportOptions pdf_export_options(const PdfStandards& standards) {
  PdfExportOptions options;
  options.pdf_a = standards.pdf_a;
  options.pdf_ua = standards.pdf_ua;
  options.tagged = standards.tagged || standards.pdf_ua;
  // Without either standard the creation time stays unset here, so the clock does not enter the
  // options.
  if (standards.pdf_a || standards.pdf_ua) options.creation_time_unix = now_unix_seconds();
  return options;
}

bool markup_has_layout_marks(std::string_view markup) { return layout_passes_for(markup).any(); }

qv::base::Result<LaidOutDocument> compile_for_export(TypstWorld world, TypstCacheState& cache,
                                                     const LayoutPassSet& passes) {
  // Declared first, so it is released last, after the passes have finished.
  const CompilationGuard guard = cache.enter();
  auto compiled = compile_document_once(std::move(world));
  // A failed compilation leaves by the same return, its error unchanged.
  if (!compiled || !passes.any()) return compiled;
  return apply_layout_passes(*compiled, passes);
}

qv::base::Result<LaidOutDocument> compile_for_export(TypstWorld world, TypstCacheState& cache,
                                                     bool layout_passes) {
  // Each pass is switched off by position: a pass added to the set with a default of true would
  // stay on here until listed.
  const LayoutPassSet passes = layout_passes ? LayoutPassSet{} : LayoutPassSet{false, false, false, false};
  return compile_for_export(std::move(world), cache, passes);
}

qv::base::Result<CompiledPdf> export_laid_out(const LaidOutDocument& document, const PdfStandards& standards) {
  auto pdf = export_pdf(document, pdf_export_options(standards));
  if (!pdf) return std::move(pdf).take_error();
  return CompiledPdf{std::move(*pdf), static_cast<std::uint32_t>(document.page_count())};
}

qv::base::Result<CompiledPdf> compile_and_export_pdf(const TypstWorld& world, const PdfStandards& standards,
                                                     TypstCacheState& cache, bool layout_passes) {
  // Held through export as well, whereas compile_for_export releases its guard once layout and
  // passes are done.
  const CompilationGuard guard = cache.enter();
  auto compiled = compile_document(world);
  if (!compiled) return std::move(compiled).take_error();
  if (!layout_passes) return export_laid_out(*compiled, standards);
  // The default set turns every pass on without looking at the markup, so a snapshot is taken even
  // for a document without marks.
  auto document = apply_layout_passes(*compiled);
  if (!document) return std::move(document).take_error();
  return export_laid_out(*document, standards);
}

qv::base::Result<CompiledPdf> compile_and_export_pdf(const TypstWorld& world, const PdfStandards& standards,
                                                     bool layout_passes) {
  return compile_and_export_pdf(world, standards, process_typst_cache_state(), layout_passes);
}

}  // namespace kestrevane::render
