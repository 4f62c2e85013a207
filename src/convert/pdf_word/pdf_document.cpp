/*
 * Opens a PDF from memory and answers questions about its pages. Both public ways of opening end
 * in open, which starts the renderer, builds a PDFDoc over the bytes and then hands its
 * cross-reference table to the font program reader. The bytes are either the caller's or held in
 * the document itself, and PDFDoc reads from them for as long as it lives.
 */
#include "convert/pdf_word/pdf_document.h"

#include <PDFDoc.h>
#include <Stream.h>

#include <utility>

#include "convert/pdf/pdf_nested_streams.h"
#include "convert/pdf/pdf_pages.h"
#include "convert/pdf_word/font_program_text.h"

namespace qv::convert::pdf_word {

PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
// Members go in reverse order of declaration: the font programs, then the PDFDoc, and last the
// owned bytes it reads from.
PdfDocument::~PdfDocument() = default;

std::optional<PdfDocument> PdfDocument::open(PdfDocument document, std::span<const std::uint8_t> bytes) {
  pdf::init_pdf_renderer();
  // The stream only reads the buffer; PDFDoc owns the stream object.
  auto* stream = new MemStream(reinterpret_cast<const char*>(bytes.data()), 0,  // NOLINT
                               static_cast<Goffset>(bytes.size()), Object(objNull));
  document.doc_ = std::make_unique<PDFDoc>(stream);
  if (!document.doc_->isOk()) return std::nullopt;
  document.font_programs_ = std::make_unique<FontProgramText>(document.doc_->getXRef());
  return document;
}

std::optional<PdfDocument> PdfDocument::open_borrowed(std::span<const std::uint8_t> bytes) {
  // When the lift yields a rewritten file, the document has to own those new bytes, since no
  // caller holds them.
  if (std::optional<std::vector<std::uint8_t>> lifted = pdf::lift_nested_object_streams(bytes)) {
    return open_owned(std::move(*lifted));
  }
  return open(PdfDocument(), bytes);
}

std::optional<PdfDocument> PdfDocument::open_owned(std::vector<std::uint8_t> bytes) {
  PdfDocument document;
  document.owned_ = std::move(bytes);
  // The vector's buffer stays where it is when the document is moved.
  const std::span<const std::uint8_t> view(document.owned_);
  return open(std::move(document), view);
}

int PdfDocument::page_count() const { return doc_->getNumPages(); }

PageSize PdfDocument::page_size(int index) const {
  // PDFDoc counts pages from 1.
  const int page = index + 1;
  double width = static_cast<float>(doc_->getPageCropWidth(page));
  double height = static_cast<float>(doc_->getPageCropHeight(page));
  const int rotate = doc_->getPageRotate(page);
  // A quarter turn swaps the sides: 612 by 792 with a rotation of 90 is reported as 792 by 612.
  if (rotate % 180 != 0) std::swap(width, height);
  return {width, height};
}

}  // namespace qv::convert::pdf_word
