// A minimal Word document of plain text: one paragraph per line, tabs as Word tabs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/pdf_word/docx_package.h"

namespace qv::convert::pdf_word {

base::Result<Bytes> text_to_docx(std::string_view text);

// The same document built a piece of text at a time, so that neither the text nor its
// XML is ever held whole: only the deflated package grows.
class TextDocxWriter {
 public:
  // Every empty line costs a paragraph of 56 bytes, every tab 63: a file of line feeds
  // or tabs would make a part of many gigabytes, more than a package without ZIP64
  // holds and more than a word processor opens.
  static constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{1} << 30;

  // `measure_only` writes no package: a first pass that finds, at the cost of reading
  // the text, a document too large before any of it is deflated.
  explicit TextDocxWriter(std::uint64_t max_document_bytes = kMaxDocumentBytes, bool measure_only = false)
      : max_document_bytes_(max_document_bytes), measure_only_(measure_only) {}

  // The next piece of the text; a line may run on into the next piece, a character may
  // not be split between two.
  base::Result<void> add(std::string_view text);
  base::Result<Bytes> finish();
  // Bytes of word/document.xml so far (after `finish`, all of them).
  std::uint64_t document_bytes() const { return written_ + pending_.size(); }

 private:
  base::Result<void> start();
  base::Result<void> flush();
  void open_paragraph();

  zip::Writer writer_;
  std::string pending_;
  std::uint64_t written_ = 0;
  std::uint64_t max_document_bytes_;
  bool measure_only_;
  bool started_ = false;
  bool any_paragraph_ = false;
  bool in_paragraph_ = false;
};

}  // namespace qv::convert::pdf_word
