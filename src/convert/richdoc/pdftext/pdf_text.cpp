/*
 * Extracts the plain text of a PDF, page by page in order. extract_pdf_text opens the document and
 * checks the page count, then page_text joins a page's content streams, sets up its font lookup
 * and passes both to content_text. Decoders for indirect fonts sit in a cache that lives for the
 * whole extraction. Exceptions from opening the document or reading a page become error results,
 * and one failing page fails the document.
 */
#include "convert/richdoc/pdftext/pdf_text.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "convert/common/message.h"
#include "convert/pdf/pdf_nested_streams.h"
#include "convert/richdoc/pdftext/font_decoder.h"
#include "convert/richdoc/pdftext/page_text.h"
#include "convert/pdf/pdf_stream_data.h"

namespace qv::convert::richdoc {
namespace {

// Fonts shared by pages are read once.
using FontCache = std::map<QPDFObjGen, std::unique_ptr<FontDecoder>>;

class PageFonts {
 public:
  PageFonts(QPDFObjectHandle fonts, std::size_t page_number, FontCache& shared)
      : fonts_(fonts), page_number_(page_number), shared_(shared) {}

  base::Result<const FontDecoder*> find(const std::string& name) {
    if (!fonts_.isDictionary()) return nullptr;
    QPDFObjectHandle font = fonts_.getKey("/" + name);
    if (!font.isDictionary()) return nullptr;
    const QPDFObjGen id = font.getObjGen();
    // Direct objects have no number of their own and would all share one key, so they are cached
    // by name for this page only. The returned pointer stays owned by the cache: a shared decoder
    // lasts for the extraction, a direct one only as long as this PageFonts.
    auto& slot = id.isIndirect() ? shared_[id] : direct_[name];
    if (!slot) {
      // On failure the slot stays null, so a later lookup would try again. The label carries the
      // page that first asks for the font.
      auto decoder = FontDecoder::read(font, message("font {} of page {}", name, page_number_));
      if (!decoder) return std::move(decoder).take_error();
      slot = std::make_unique<FontDecoder>(std::move(*decoder));
    }
    return slot.get();
  }

 private:
  QPDFObjectHandle fonts_;
  std::size_t page_number_;
  FontCache& shared_;
  std::map<std::string, std::unique_ptr<FontDecoder>> direct_;
};

base::Result<std::string> page_content(QPDFObjectHandle contents, std::size_t page_number) {
  std::vector<QPDFObjectHandle> streams;
  // Contents may be one stream or an array of them; other items are skipped, and a page with
  // neither gives empty content.
  if (contents.isArray()) {
    for (QPDFObjectHandle item : contents.aitems()) {
      if (item.isStream()) streams.push_back(item);
    }
  } else if (contents.isStream()) {
    streams.push_back(contents);
  }
  std::string content;
  // One budget is passed along for the whole page, not a fresh one for each stream.
  std::uint64_t budget = kMaxPageContentBytes;
  const std::string what = message("the content of page {}", page_number);
  for (QPDFObjectHandle stream : streams) {
    // Otherwise a stream ending in "Tj" followed by one starting with "ET" would read as the
    // single word "TjET".
    if (!content.empty()) content += '\n';  // streams join at a token boundary
    if (auto read = pdf::append_stream_data(stream, budget, content, what, kMaxPageContentBytes); !read) {
      return std::move(read).take_error();
    }
  }
  return content;
}

base::Result<std::string> page_text(QPDFPageObjectHelper& page, std::size_t page_number, FontCache& fonts) {
  auto content = page_content(page.getObjectHandle().getKey("/Contents"), page_number);
  if (!content) return content;
  // Resources may be inherited from a parent in the page tree, which getAttribute takes into
  // account; false asks it not to make a copy for this page.
  QPDFObjectHandle resources = page.getAttribute("/Resources", false);
  PageFonts page_fonts(resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull(),
                       page_number, fonts);
  // Captures page_fonts by reference, which holds because content_text finishes the walk before
  // returning.
  const FontLookup lookup = [&page_fonts](const std::string& name) { return page_fonts.find(name); };
  return content_text(std::move(*content), lookup, page_number);
}

base::Error extraction_failed(std::string_view reason) {
  return base::fail(message("PDF text extraction failed: {}", reason));
}

}  // namespace

base::Result<std::string> extract_pdf_text(std::span<const std::uint8_t> pdf) {
  if (std::optional<std::vector<std::uint8_t>> lifted = convert::pdf::lift_nested_object_streams(pdf)) {
    // Starts over on the rewritten bytes, which `lifted` keeps alive for the length of the call.
    return extract_pdf_text(*lifted);
  }
  QPDF document;
  document.setSuppressWarnings(true);
  std::vector<QPDFPageObjectHelper> pages;
  try {
    // qpdf reads from the caller's buffer without copying it and loads objects as they are needed,
    // so the bytes must stay valid until the last page is done.
    document.processMemoryFile("input.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    pages = QPDFPageDocumentHelper(document).getAllPages();
  } catch (const std::exception& e) {
    return base::fail(message("PDF parse failed: {}", e.what()));
  }
  if (pages.size() > kMaxTextPages) {
    return base::fail(message("This PDF has {} pages, exceeding the limit of {} pages for document conversion. "
                              "Please convert a smaller document or split it first.",
                              pages.size(), kMaxTextPages));
  }
  std::string text;
  FontCache fonts;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A placeholder, replaced by the page's own result before it is looked at.
    base::Result<std::string> page = base::fail("");
    // Because objects are loaded late, damage in the file can surface here and not only when the
    // document is opened.
    try {
      page = page_text(pages[i], i + 1, fonts);
    } catch (const std::exception& e) {
      return extraction_failed(e.what());
    }
    if (!page) return extraction_failed(page.error());
    text += *page;
  }
  return text;
}

}  // namespace qv::convert::richdoc
