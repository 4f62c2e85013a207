/*
 * Wraps the C bridge to the Typst engine, turning raw handles and buffers into owned C++ objects
 * and Results. A world goes through one of three bridge compile functions, the document handle
 * gets its owner at once, and export_pdf reads it to produce the file's bytes. On failure the
 * message the bridge leaves in a char* goes to take_bridge_error with a fallback text.
 */
#include "kestrevane/render/typst_engine.h"

#include <utility>

#include "kestrevane/render/typst_error.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

// Takes ownership: the last shared owner frees the handle through the bridge, so the caller must
// not free it.
LaidOutDocument LaidOutDocument::adopt(TbDocument* handle) {
  return LaidOutDocument(std::shared_ptr<const TbDocument>(handle, [](const TbDocument* doc) {
    tb_document_free(const_cast<TbDocument*>(doc));
  }));
}

std::size_t LaidOutDocument::page_count() const { return tb_document_page_count(handle_.get()); }

namespace {

using BridgeCompile = TbDocument* (*)(const TbWorld*, char**);

// A null document is the sign of failure; `error` is read only then.
qv::base::Result<LaidOutDocument> compile_with(BridgeCompile compile, const TypstWorld& world) {
  char* error = nullptr;
  TbDocument* document = compile(world.handle(), &error);
  if (document == nullptr) return take_bridge_error(error, "Typst compilation failed");
  return LaidOutDocument::adopt(document);
}

}  // namespace

qv::base::Result<LaidOutDocument> compile_document(const TypstWorld& world) { return compile_with(tb_compile, world); }

qv::base::Result<LaidOutDocument> compile_document_alone(const TypstWorld& world) {
  return compile_with(tb_compile_alone, world);
}

qv::base::Result<LaidOutDocument> compile_document_once(TypstWorld world) {
  return compile_with(tb_compile_once, world);
}

qv::base::Result<std::vector<std::uint8_t>> export_pdf(const LaidOutDocument& document,
                                                      const PdfExportOptions& options) {
  // The separate flag tells a missing creation time from a real timestamp of 0.
  const TbPdfOptions settings{
      .pdf_a = options.pdf_a,
      .pdf_ua = options.pdf_ua,
      .tagged = options.tagged,
      .has_timestamp = options.creation_time_unix.has_value(),
      .timestamp_unix = options.creation_time_unix.value_or(0),
  };
  TbBytes bytes{nullptr, 0};
  char* error = nullptr;
  if (!tb_export_pdf(document.handle(), &settings, &bytes, &error)) {
    return take_bridge_error(error, "PDF export failed");
  }
  // The bytes are copied out before the bridge's buffer is released, as the returned vector must
  // outlive it.
  std::vector<std::uint8_t> pdf(bytes.data, bytes.data + bytes.len);
  tb_bytes_free(bytes);
  return pdf;
}

void evict_engine_caches() { tb_evict_caches(); }

qv::base::Result<void> check_png_with_engine(std::span<const std::uint8_t> data) {
  char* error = nullptr;
  if (tb_check_png(data.data(), data.size(), &error)) return qv::base::ok();
  return take_bridge_error(error, "PNG check failed");
}

qv::base::Result<void> check_image_with_engine(std::span<const std::uint8_t> data, std::uint8_t kind) {
  char* error = nullptr;
  if (tb_check_image(data.data(), data.size(), kind, &error)) return qv::base::ok();
  return take_bridge_error(error, "picture check failed");
}

}  // namespace kestrevane::render
