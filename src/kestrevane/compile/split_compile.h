// Long documents of fixed pages (slides, sheet pages cut to one printed page each) are
// compiled in pieces: ranges of pages written and compiled as documents of their own,
// in parallel, each numbered and counted as the whole, then exported as one PDF. The
// engine then holds about a round of pieces (one a thread), however long the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/model/document.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::compile {

// The pieces of a document whose every page prints as exactly one page, in order and
// covering every page, about `workers` of them or more where pages hold many cells; none
// for a document with a page whose printed pages are known only after layout, and for
// one too short to gain from pieces.
std::optional<std::vector<markup::PageWindow>> plan_page_pieces(const std::vector<model::Page>& pages,
                                                                std::size_t workers);

// Markup that the sheet pages' cells take at the least, to refuse a document compiled
// whole before its markup is written.
std::uint64_t estimated_sheet_markup_bytes(const std::vector<model::Page>& pages);

// The refusal of a document, or of one of its pieces, past the markup budget.
std::string markup_too_large_message();

// A window's markup, written under the conversion's font, style and direction settings on
// this (worker) thread.
ConvertOutcome<markup::GeneratedTypst> generate_window(const model::Document& document, const ConvertOptions& options,
                                               const markup::PageWindow& window,
                                               const markup::TypstPieceGenerator& generator,
                                               const fonts::FontSubstContext* font_context, bool right_to_left);

using PartPdf = ConvertOutcome<render::CompiledPdf>;

// A document's pages exported part by part, each part on a thread of its own while the
// next one lays out (one export at a time), and the parts joined at the end.
class PdfParts {
 public:
  explicit PdfParts(const render::PdfStandards& standards) : standards_(standards) {}

  // Exports `documents`, the next part's pages, once the part before is done.
  ConvertOutcome<void> add(std::vector<render::LaidOutDocument> documents);
  // Drops every part.
  void discard();
  // The parts' PDFs joined in order.
  ConvertOutcome<render::CompiledPdf> join();

 private:
  ConvertOutcome<void> take_export();

  render::PdfStandards standards_;
  std::future<PartPdf> exporting_;
  std::vector<std::vector<std::uint8_t>> pdfs_;
  std::uint32_t pages_ = 0;
};

// Whether the export keeps the introspection tags: a tagged one, PDF/UA among them.
inline bool keeps_tags(const render::PdfStandards& standards) { return standards.tagged || standards.pdf_ua; }

struct PieceSettings {
  const fonts::FontSubstContext* font_context = nullptr;
  const std::vector<render::Font>* own_faces = nullptr;
  fonts::SharedFontCollection collection;
  render::PdfStandards standards;
  std::size_t workers = 1;
  // Past this many pages the pages are exported in parts and the parts' PDFs joined: a page
  // waiting for the export holds about 0.3 MB of frames in the engine, its PDF a few KB.
  std::size_t pages_per_export = 300;
};

// The document's pages compiled piece by piece and exported as one PDF (in parts past
// `pages_per_export`, unless the export is tagged or PDF/A). Every piece's
// markup is written first and the document is let go before the engine runs. When a
// piece lays out another number of pages than planned, the pieces are numbered again
// from what they laid out and compiled once more, so that page numbers and counts hold.
ConvertOutcome<render::CompiledPdf> compile_in_pieces(model::Document document, const ConvertOptions& options,
                                                      std::vector<markup::PageWindow> windows,
                                                      const markup::TypstPieceGenerator& generator,
                                                      const PieceSettings& settings);

}  // namespace kestrevane::compile
