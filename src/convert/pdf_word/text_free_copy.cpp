/*
 * Cuts text-painting operations out of page content and reopens the result as a document. For each
 * page the content parts are decoded and joined, qpdf's parser reports where each text-showing
 * operation starts and ends, and the content is rebuilt from the bytes between those ranges. The
 * new content replaces the page's old one, then the file is written to memory and opened as a
 * PdfDocument. A page that can't be parsed or changed is left alone, while a failure to read or
 * save the file ends the work with none.
 */
#include "convert/pdf_word/text_free_copy.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace qv::convert::pdf_word {
namespace {

bool shows_text(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// Collects the byte ranges of the operations to drop.
class TextShowingFinder final : public QPDFObjectHandle::ParserCallbacks {
 public:
  std::vector<std::pair<std::size_t, std::size_t>> drops;

  // Operands come before their operator, so the first object since the last operator marks where
  // an operation begins. With `(Hi)` at offset 10 and `Tj` at 15, the range is 10 up to, not
  // including, 17.
  void handleObject(QPDFObjectHandle object, std::size_t offset, std::size_t length) override {
    if (!start_) start_ = offset;
    if (object.isOperator()) {
      if (shows_text(object.getOperatorValue())) drops.emplace_back(*start_, offset + length);
      // Reset after kept operators too, or the next drop would swallow them.
      start_.reset();
    }
  }
  void handleEOF() override {}

 private:
  std::optional<std::size_t> start_;  // of the current operation's first operand
};

std::string joined_contents(QPDFObjectHandle contents) {
  std::string data;
  auto append = [&data](QPDFObjectHandle stream) {
    if (!stream.isStream()) return;
    const std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_generalized);
    // Tokens at the end of one part must not fuse with those at the start of the next.
    if (!data.empty()) data += '\n';
    data.append(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  };
  if (contents.isArray()) {
    for (int i = 0; i < contents.getArrayNItems(); ++i) append(contents.getArrayItem(i));
  } else {
    append(contents);
  }
  return data;
}

void filter_page(QPDF& pdf, QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::string content;
  try {
    content = joined_contents(contents);
  } catch (const std::exception&) {
    content.clear();  // unreadable content counts as none
  }
  const std::optional<std::string> kept = drop_text_showing(content);
  if (!kept) return;
  if (contents.isStream()) {
    // The data is already decoded, so the old filter and its parameters must go.
    contents.replaceStreamData(*kept, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  } else if (contents.isArray() && contents.getArrayNItems() == 1 && contents.getArrayItem(0).isStream()) {
    contents.getArrayItem(0).replaceStreamData(*kept, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  } else if (contents.isArray() && contents.getArrayNItems() > 1) {
    // Joined content no longer matches the separate parts, so one new stream takes the array's
    // place.
    page.replaceKey("/Contents", pdf.newStream(*kept));
  }
}

}  // namespace

std::optional<std::string> drop_text_showing(std::string_view content) {
  try {
    QPDF scratch;
    scratch.emptyPDF();
    scratch.setSuppressWarnings(true);
    QPDFObjectHandle stream = scratch.newStream(std::string(content));
    TextShowingFinder finder;
    QPDFObjectHandle::parseContentStream(stream, &finder);
    std::string out;
    std::size_t from = 0;
    // In `BT (Hi) Tj ET` the drop is 3 to 10, which leaves `BT `, the added space and ` ET`.
    for (const auto& [start, end] : finder.drops) {
      // Overlapping or out-of-range offsets give none, as the slices below rely on ordered ranges.
      if (start < from || end > content.size()) return std::nullopt;
      out.append(content.substr(from, start - from));
      out += ' ';  // keeps the neighbouring tokens apart
      from = end;
    }
    out.append(content.substr(from));
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PdfDocument> make_text_free_copy(std::span<const std::uint8_t> pdf) {
  std::vector<std::uint8_t> saved;
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so `pdf` must stay valid until the write is
    // done.
    document.processMemoryFile("source.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
      try {
        filter_page(document, page.getObjectHandle());
      } catch (const std::exception&) {
        // A page whose streams can't be changed stays as it was.
      }
    }
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    saved.assign(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return PdfDocument::open_owned(std::move(saved));
}

}  // namespace qv::convert::pdf_word
