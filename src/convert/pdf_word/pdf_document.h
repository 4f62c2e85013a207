// A PDF opened by the page interpreter, with the bytes it reads from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class PDFDoc;

namespace qv::convert::pdf_word {

class FontProgramText;

struct PageSize {
  double width = 0;  // points, after the page's rotation
  double height = 0;
};

class PdfDocument {
 public:
  // `bytes` must outlive the document. None when the file is damaged or encrypted.
  static std::optional<PdfDocument> open_borrowed(std::span<const std::uint8_t> bytes);
  static std::optional<PdfDocument> open_owned(std::vector<std::uint8_t> bytes);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  int page_count() const;
  // `index` from 0. The visible box as the interpreter reports it (single precision).
  PageSize page_size(int index) const;
  PDFDoc& doc() const { return *doc_; }
  // The document's embedded font programs, as its pages come to need them.
  FontProgramText& font_programs() const { return *font_programs_; }

 private:
  PdfDocument() = default;
  static std::optional<PdfDocument> open(PdfDocument document, std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> owned_;
  std::unique_ptr<PDFDoc> doc_;
  std::unique_ptr<FontProgramText> font_programs_;
};

}  // namespace qv::convert::pdf_word
