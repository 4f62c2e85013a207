// Long flowing documents laid out piece after piece. A piece is a run of blocks written as
// a document of its own that starts on a fresh page. Once it is laid out, its pages are
// kept up to the last one that began with one of the blocks its markup marked (a block the
// writer writes the same whatever precedes it), and the next piece starts at that block on
// the next page number. The pages are those of one whole layout, while the engine holds
// one piece at a time however long the document.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/model/document.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::compile {

struct FlowPieceSettings {
  const fonts::FontSubstContext* font_context = nullptr;
  const std::vector<render::Font>* own_faces = nullptr;
  fonts::SharedFontCollection collection;
  render::PdfStandards standards;
  // What a piece holds, in characters of text with a line's worth for each paragraph and
  // cell: about 150 pages of ordinary text.
  std::size_t piece_weight = 600'000;
  // Documents below this many times a piece's weight lay out whole.
  std::size_t least_pieces = 4;
  // Past this many kept pages the pages are exported in parts, as long sheets are.
  std::size_t pages_per_export = 300;
};

// Whether the document lays out in pieces: long enough, every section on pages of its own
// in one column, and nothing whose layout reads another piece's pages: notes, page
// counts, contents, headings (the outline), links within the document, floating objects,
// line numbers; and an export that is neither tagged nor archival.
bool lays_out_in_flow_pieces(const model::Document& document, const FlowPieceSettings& settings);

// None when the document turns out to need one layout after all (right-to-left text):
// the caller then compiles it whole. The document's blocks are set aside while its
// pieces are written and are back in place on return.
ConvertOutcome<std::optional<render::CompiledPdf>> compile_flow_pieces(model::Document& document,
                                                                       const ConvertOptions& options,
                                                                       const markup::TypstPieceGenerator& generator,
                                                                       const FlowPieceSettings& settings);

}  // namespace kestrevane::compile
