// Compilation of a world into laid-out pages, and PDF export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_world.h"

struct TbDocument;

namespace kestrevane::render {

// A laid-out document. Immutable: edits make a new one (see LayoutSnapshot), so
// copies share the engine's document.
class LaidOutDocument {
 public:
  std::size_t page_count() const;
  const TbDocument* handle() const { return handle_.get(); }
  static LaidOutDocument adopt(TbDocument* handle);

 private:
  explicit LaidOutDocument(std::shared_ptr<const TbDocument> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<const TbDocument> handle_;
};

// Errors: "Typst compilation failed: " and the engine's messages joined with "; ".
// An engine panic is an error too.
qv::base::Result<LaidOutDocument> compile_document(const TypstWorld& world);
// The same, with the engine's parallel steps kept on a worker of this compile alone: for
// compiles that already run one per core, where the shared pool would make them wait.
qv::base::Result<LaidOutDocument> compile_document_alone(const TypstWorld& world);
// The same for a world compiled once: its markup's syntax tree is freed as soon as it is
// evaluated, the rest of the world once laid out.
qv::base::Result<LaidOutDocument> compile_document_once(TypstWorld world);

struct PdfExportOptions {
  bool pdf_a = false;   // PDF/A-2b
  bool pdf_ua = false;  // PDF/UA-1
  bool tagged = false;  // passed as given: the caller decides what implies tagging
  std::optional<std::int64_t> creation_time_unix;  // UTC seconds; none: no timestamp
};

// Errors: "PDF standard configuration error: {}" or "PDF export failed: {}".
qv::base::Result<std::vector<std::uint8_t>> export_pdf(const LaidOutDocument& document,
                                                      const PdfExportOptions& options);

// Empties every memoisation cache of the engine.
void evict_engine_caches();

// Whether the engine's own (memoised) PNG loader accepts the bytes; its message if not.
qv::base::Result<void> check_png_with_engine(std::span<const std::uint8_t> data);
// Kind 0 PNG, 1 JPEG, 2 GIF, 5 SVG.
qv::base::Result<void> check_image_with_engine(std::span<const std::uint8_t> data, std::uint8_t kind);

}  // namespace kestrevane::render
