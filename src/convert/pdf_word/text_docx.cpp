/*
 * Writes plain text as a Word document, one paragraph per line. TextDocxWriter takes text in
 * pieces through add, gathers XML in a pending buffer and passes it to the package entry in
 * blocks; finish closes the open elements and returns the package. The same class can measure
 * only, building and counting the XML without writing it. text_file_to_docx uses that to read the
 * file twice, first for the size and then for the document.
 */
#include "convert/pdf_word/text_docx.h"

#include <string>

#include "base/utf8.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/common/output.h"
#include "convert/text_file.h"

namespace qv::convert::pdf_word {
namespace {

constexpr std::string_view kDocumentOpen =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
constexpr std::string_view kParagraphOpen = R"(<w:p><w:r><w:t xml:space="preserve">)";
constexpr std::string_view kParagraphClose = "</w:t></w:r></w:p>";
// Ends the text element and opens another in the same run, because a tab is an element of its own
// in Word.
constexpr std::string_view kTab = R"(</w:t><w:tab/><w:t xml:space="preserve">)";
constexpr std::size_t kFlushBytes = 256 * 1024;

// Control characters (C0 and C1) are left out, and so are U+FFFE and U+FFFF, which XML
// can't carry: a word processor refuses the whole part for one of them.
bool dropped(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF; }

// ASCII that stands in the part as it is.
bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>'; }

}  // namespace

// The opening XML is queued before the measuring exit, so a measured size includes it. In a real
// write, the package frame goes in first and the document entry stays open until finish.
base::Result<void> TextDocxWriter::start() {
  started_ = true;
  pending_ = std::string(kXmlDeclaration);
  pending_ += kDocumentOpen;
  if (measure_only_) return base::ok();
  if (auto r = add_package_frame(writer_, PackageMedia::none); !r) return r;
  zip::WriteOptions options;
  options.level = 6;
  return writer_.begin_entry("word/document.xml", options);
}

base::Result<void> TextDocxWriter::flush() {
  // Tested before the block is written, and in measuring mode too, where this error is the whole
  // point of the run.
  if (document_bytes() > max_document_bytes_) {
    return base::fail(message("The Word document of this text would pass {} MB, exceeding the safety limit.",
                              max_document_bytes_ >> 20));
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
  if (!measure_only_) {
    if (auto r = writer_.write(std::span<const std::uint8_t>(data, pending_.size())); !r) return r;
  }
  written_ += pending_.size();
  pending_.clear();
  return base::ok();
}

void TextDocxWriter::open_paragraph() {
  // The body is opened with the first paragraph, which lets finish write an empty body element for
  // a text without any.
  if (!any_paragraph_) pending_ += "<w:body>";
  any_paragraph_ = true;
  in_paragraph_ = true;
  pending_ += kParagraphOpen;
}

// Whether a paragraph is open is remembered between calls, so a line may be spread over several
// pieces. A multi-byte character may not, since decoding sees only the current piece.
base::Result<void> TextDocxWriter::add(std::string_view text) {
  if (!started_) {
    if (auto r = start(); !r) return r;
  }
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte == '\n') {
      // A line break with no open paragraph makes an empty one, which keeps blank lines: "a\n\nb"
      // gives three paragraphs. "a\n" gives only one, as nothing opens after the last break.
      if (!in_paragraph_) open_paragraph();
      pending_ += kParagraphClose;
      in_paragraph_ = false;
      text.remove_prefix(1);
    } else {
      if (!in_paragraph_) open_paragraph();
      // Plain ASCII goes over in runs: most text is nothing else.
      std::size_t run = 0;
      while (run < text.size() && is_plain(static_cast<unsigned char>(text[run]))) ++run;
      if (run > 0) {
        pending_.append(text.substr(0, run));
        text.remove_prefix(run);
      } else if (byte == '\t') {
        pending_ += kTab;
        text.remove_prefix(1);
      } else if (byte < 0x80) {
        if (byte == '&') {
          pending_ += "&amp;";
        } else if (byte == '<') {
          pending_ += "&lt;";
        } else if (byte == '>') {
          pending_ += "&gt;";
        }
        // Other ASCII characters reaching this point are controls, such as a carriage return, and
        // are skipped without output.
        text.remove_prefix(1);
      } else {
        const base::DecodedChar decoded = base::decode_utf8_char(text);
        if (!dropped(decoded.code_point)) base::append_utf8(pending_, decoded.code_point);
        text.remove_prefix(decoded.length);
      }
    }
    // Keeps the buffer small for long texts and lets an oversized one fail early.
    if (pending_.size() >= kFlushBytes) {
      if (auto r = flush(); !r) return r;
    }
  }
  return base::ok();
}

base::Result<Bytes> TextDocxWriter::finish() {
  if (!started_) {
    if (auto r = start(); !r) return std::move(r).take_error();
  }
  if (in_paragraph_) pending_ += kParagraphClose;
  in_paragraph_ = false;
  // Chosen to match open_paragraph: the closing tag is valid only if a paragraph opened the body.
  pending_ += any_paragraph_ ? "</w:body>" : "<w:body/>";
  pending_ += "</w:document>";
  if (auto r = flush(); !r) return std::move(r).take_error();
  // The last flush has already checked the total, so a measuring run ends here with no bytes.
  if (measure_only_) return Bytes{};
  if (auto r = writer_.end_entry(); !r) return std::move(r).take_error();
  return finish_package(writer_);
}

base::Result<Bytes> text_to_docx(std::string_view text) {
  TextDocxWriter writer;
  if (auto r = writer.add(text); !r) return std::move(r).take_error();
  return writer.finish();
}

}  // namespace qv::convert::pdf_word

namespace qv::convert {

base::Result<void> text_file_to_docx(const path& source, const path& staging) {
  // Deflating is most of the cost, so a text whose document would be too large is
  // measured first rather than deflated up to the bound.
  pdf_word::TextDocxWriter measure(pdf_word::TextDocxWriter::kMaxDocumentBytes, true);
  // Pieces are handled as they are read, so an error from add stops this pass before anything is
  // compressed.
  auto measured = read_text_file_lossy(source, [&](std::string_view piece) { return measure.add(piece); });
  if (!measured) return measured;
  if (auto r = measure.finish(); !r) return std::move(r).take_error();
  pdf_word::TextDocxWriter writer;
  auto read = read_text_file_lossy(source, [&](std::string_view piece) { return writer.add(piece); });
  if (!read) return read;
  auto docx = writer.finish();
  if (!docx) return std::move(docx).take_error();
  // The staging file is written only once the whole package has been built.
  return write_staging_bytes(staging, *docx);
}

}  // namespace qv::convert
