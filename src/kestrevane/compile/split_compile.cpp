#include "kestrevane/compile/split_compile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "kestrevane/compile/failures.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/model/held_text.h"
#include "kestrevane/compile/office_world.h"
#include "kestrevane/compile/packed_markup.h"
#include "kestrevane/render/pdf_join.h"
#include "kestrevane/render/range_compile.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/markup/right_to_left_markup.h"
#include "platform/memory_reuse.h"

namespace kestrevane::compile {
namespace {

// What a piece may hold: about two printed pages of a ten-column sheet, a few slides.
// A round of pieces then holds a few hundred megabytes in the engine; pieces of one page
// spend a sixth more time on each piece's set-up.
constexpr std::size_t kPieceCells = 1'000;
constexpr std::size_t kPieceSlides = 6;
// The table writer's markup for a cell with no text, no fill and no border.
constexpr std::uint64_t kLeastMarkupPerCell = 40;
// Below this many pages the whole document compiles at once.
constexpr std::size_t kMinPiecedPages = 8;

std::optional<std::size_t> cells_of(const model::Page& page) {
  if (std::holds_alternative<model::FixedPage>(page.kind)) return std::nullopt;
  const auto* sheet = std::get_if<model::SheetPage>(&page.kind);
  if (!sheet || !sheet->one_printed_page) return std::nullopt;
  std::size_t cells = 0;
  for (const model::TableRow& row : sheet->table.rows) cells += std::max<std::size_t>(row.cells.size(), 1);
  return cells;
}

bool prints_one_page(const model::Page& page) {
  if (std::holds_alternative<model::FixedPage>(page.kind)) return true;
  const auto* sheet = std::get_if<model::SheetPage>(&page.kind);
  return sheet && sheet->one_printed_page;
}

struct KeptPiece {
  PackedMarkup markup;
  std::vector<markup::GeneratedImageFile> image_files;
};

struct WrittenPiece {
  KeptPiece kept;
  bool wrote_right_to_left = false;
  bool links_to_pages = false;
};

struct WrittenPieces {
  std::vector<KeptPiece> pieces;
  bool wrote_right_to_left = false;
  bool links_to_pages = false;
};

// A link to a page by number (a slide's jump to another slide) names the page within the
// PDF exported, so a document holding one is exported whole. Text that merely reads so
// sends it that way too, which costs only memory.
bool links_to_pages(std::string_view markup) { return markup.find("(page: ") != std::string_view::npos; }

// Pieces are written side by side, each changing only the held cells of its own pages.
ConvertOutcome<WrittenPiece> write_piece(model::Document& document, const ConvertOptions& options,
                                         const markup::PageWindow& window, const markup::TypstPieceGenerator& generator,
                                         const PieceSettings& settings, bool right_to_left) {
  const std::size_t end = std::min(window.end_page, document.pages.size());
  const std::span<model::Page> pages = std::span(document.pages).subspan(std::min(window.first_page, end));
  const std::span<model::Page> own = pages.first(end - std::min(window.first_page, end));
  model::expand_held_text(own);
  auto generated = generate_window(document, options, window, generator, settings.font_context, right_to_left);
  model::fold_held_text(own);
  if (!generated) return generated.error();
  if (generated->markup.size() > model::budget::kMaxMarkupBytes) {
    return ConvertError::render(markup_too_large_message());
  }
  const bool wrote_right_to_left =
      generated->wrote_right_to_left || (!right_to_left && markup::has_right_to_left_char(generated->markup));
  auto packed = PackedMarkup::pack(generated->markup);
  if (!packed) return ConvertError::render(packed.error());
  return WrittenPiece{KeptPiece{std::move(*packed), std::move(generated->image_files)}, wrote_right_to_left,
                      links_to_pages(generated->markup)};
}

// Every piece's markup, written on up to `workers` threads; the first failure in order.
ConvertOutcome<WrittenPieces> write_pieces(model::Document& document, const ConvertOptions& options,
                                           const std::vector<markup::PageWindow>& windows,
                                           const markup::TypstPieceGenerator& generator, const PieceSettings& settings,
                                           bool right_to_left, render::PieceWorkers& workers) {
  std::vector<std::optional<ConvertOutcome<WrittenPiece>>> results(windows.size());
  std::atomic<std::size_t> next = 0;
  workers.run([&](std::size_t) {
    for (std::size_t k = next++; k < windows.size(); k = next++) {
      // A failure on this thread would end the program: it ends this piece instead.
      try {
        results[k].emplace(write_piece(document, options, windows[k], generator, settings, right_to_left));
      } catch (...) {
        results[k].emplace(ConvertError::render("Typst generation failed: unexpected internal failure"));
      }
    }
  });
  WrittenPieces written;
  written.pieces.reserve(windows.size());
  for (auto& result : results) {
    if (!*result) return result->error();
    written.wrote_right_to_left = written.wrote_right_to_left || result->value().wrote_right_to_left;
    written.links_to_pages = written.links_to_pages || result->value().links_to_pages;
    written.pieces.push_back(std::move(result->value().kept));
  }
  return written;
}

ConvertOutcome<std::vector<render::LaidOutDocument>> compile_written(std::span<const KeptPiece> pieces,
                                                                     const PieceSettings& settings,
                                                                     render::PieceWorkers& workers) {
  const render::PieceWorldBuilder build = [&](std::size_t piece) -> qv::base::Result<render::PieceWorld> {
    auto markup = pieces[piece].markup.unpack();
    if (!markup) return std::move(markup).take_error();
    auto world = build_office_world(*markup, pieces[piece].image_files, *settings.own_faces, settings.collection);
    if (!world) return std::move(world).take_error();
    return render::PieceWorld{std::move(*world), render::layout_passes_for(*markup)};
  };
  auto documents = render::compile_pieces(pieces.size(), build, workers, keeps_tags(settings.standards),
                                          render::process_typst_cache_state());
  if (!documents) return ConvertError::render(documents.error());
  return std::move(*documents);
}

std::vector<std::size_t> page_counts(const std::vector<render::LaidOutDocument>& laid_out) {
  std::vector<std::size_t> counts;
  counts.reserve(laid_out.size());
  for (const render::LaidOutDocument& document : laid_out) counts.push_back(document.page_count());
  return counts;
}

// Windows numbered from the pages each piece laid out; none when they all match.
std::optional<std::vector<markup::PageWindow>> renumbered(std::vector<markup::PageWindow> windows,
                                                  std::span<const std::size_t> laid_out) {
  bool changed = false;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const std::size_t pages = laid_out[k];
    changed = changed || pages != windows[k].end_page - windows[k].first_page;
    windows[k].first_page_number = total + 1;
    total += pages;
  }
  if (!changed) return std::nullopt;
  for (markup::PageWindow& window : windows) window.total_pages = total;
  return windows;
}

// The window's numbers are all a piece's markup takes from its place in the document.
ConvertOutcome<void> renumber(KeptPiece& piece, const markup::PageWindow& before, const markup::PageWindow& after) {
  auto markup = piece.markup.unpack();
  if (!markup) return ConvertError::render(markup.error());
  const std::string old_line = markup::page_window_start_markup(before.first_page_number, before.total_pages);
  const std::size_t at = markup->find(old_line);
  if (at == std::string::npos) return ConvertError::render("a piece's markup does not state its page numbers");
  markup->replace(at, old_line.size(), markup::page_window_start_markup(after.first_page_number, after.total_pages));
  auto packed = PackedMarkup::pack(*markup);
  if (!packed) return ConvertError::render(packed.error());
  piece.markup = std::move(*packed);
  return {};
}

struct PartRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::size_t planned_pages(const std::vector<markup::PageWindow>& windows, std::size_t piece) {
  return windows[piece].end_page - windows[piece].first_page;
}

// Consecutive pieces whose planned pages stay within `pages` together, at least one each.
// The last part is exported once every page is laid out, with no compile beside it: its
// pieces beyond an eighth of `pages` go into a part of their own before it.
std::vector<PartRange> plan_export_parts(const std::vector<markup::PageWindow>& windows, std::size_t pages) {
  std::vector<PartRange> parts;
  std::size_t held = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const std::size_t planned = planned_pages(windows, k);
    if (parts.empty() || held + planned > pages) {
      parts.push_back({k, k});
      held = 0;
    }
    parts.back().end = k + 1;
    held += planned;
  }
  if (parts.empty()) return parts;
  const std::size_t tail_pages = pages / 8;
  PartRange& last = parts.back();
  std::size_t tail_begin = last.end;
  for (std::size_t tail = 0; tail_begin > last.begin + 1;) {
    tail += planned_pages(windows, tail_begin - 1);
    if (tail > tail_pages) break;
    --tail_begin;
  }
  if (tail_begin < last.end && tail_begin > last.begin) {
    const PartRange tail{tail_begin, last.end};
    last.end = tail_begin;
    parts.push_back(tail);
  }
  return parts;
}

bool exports_in_parts(const std::vector<markup::PageWindow>& windows, const PieceSettings& settings) {
  // A tagged export needs one structure tree, and a PDF/A file one description of itself.
  if (keeps_tags(settings.standards) || settings.standards.pdf_a || windows.empty()) return false;
  return windows.back().end_page - windows.front().first_page > settings.pages_per_export;
}

// What one pass over the parts ends with: the PDF, or the page count of every piece when
// a piece laid out another number of pages than its window planned.
using PartedPass = std::variant<render::CompiledPdf, std::vector<std::size_t>>;

// Each part's pieces compiled, then exported while the next part compiles. With
// `check_plan` the pass only counts pages from the first piece off its plan onwards.
ConvertOutcome<PartedPass> pass_in_parts(std::span<const KeptPiece> pieces,
                                         const std::vector<markup::PageWindow>& windows,
                                         const std::vector<PartRange>& parts, const PieceSettings& settings,
                                         bool check_plan, render::PieceWorkers& workers) {
  PdfParts exported(settings.standards);
  std::vector<std::size_t> counts;
  counts.reserve(pieces.size());
  bool as_planned = true;
  for (const PartRange& part : parts) {
    auto documents = compile_written(pieces.subspan(part.begin, part.end - part.begin), settings, workers);
    if (!documents) return documents.error();
    for (std::size_t k = part.begin; k < part.end; ++k) {
      counts.push_back(documents.value()[k - part.begin].page_count());
      as_planned = as_planned && counts.back() == windows[k].end_page - windows[k].first_page;
    }
    if (check_plan && !as_planned) {
      exported.discard();
      continue;
    }
    if (auto added = exported.add(std::move(documents.value())); !added) return added.error();
  }
  if (check_plan && !as_planned) return PartedPass{std::move(counts)};
  auto joined = exported.join();
  if (!joined) return joined.error();
  return PartedPass{std::move(joined).value()};
}

// A long document's pages exported part by part, so that the frames of two parts at most
// are held at once, one part's in export and the next's in compile; each part subsets the
// fonts it uses.
ConvertOutcome<render::CompiledPdf> compile_in_parts(std::vector<KeptPiece>& pieces,
                                                     const std::vector<markup::PageWindow>& windows,
                                                     const PieceSettings& settings, render::PieceWorkers& workers) {
  const std::vector<PartRange> parts = plan_export_parts(windows, settings.pages_per_export);
  auto planned = pass_in_parts(pieces, windows, parts, settings, true, workers);
  if (!planned) return planned.error();
  if (auto* pdf = std::get_if<render::CompiledPdf>(&planned.value())) return std::move(*pdf);
  const auto again = renumbered(windows, std::get<std::vector<std::size_t>>(planned.value()));
  if (!again) return ConvertError::render("a piece laid out other pages than planned");
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (auto done = renumber(pieces[k], windows[k], (*again)[k]); !done) return done.error();
  }
  auto numbered = pass_in_parts(pieces, *again, parts, settings, false, workers);
  if (!numbered) return numbered.error();
  return std::move(std::get<render::CompiledPdf>(numbered.value()));
}

}  // namespace

ConvertOutcome<markup::GeneratedTypst> generate_window(const model::Document& document, const ConvertOptions& options,
                                               const markup::PageWindow& window,
                                               const markup::TypstPieceGenerator& generator,
                                               const fonts::FontSubstContext* font_context, bool right_to_left) {
  const fonts::GenericClassScope classes(document.style_map);
  const fonts::FamilyFallbackScope fallback(document.fallback_family);
  const fonts::FontSubstScope font_state(font_context);
  // The fonts stay the same through the piece: each family's face is read once.
  const fonts::FaceMemoScope faces;
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  const markup::PunctuationSqueezeScope squeeze(document.compress_punctuation != 0);
  const markup::RtlModeScope rtl(right_to_left);
  try {
    return generator(document, options, window);
  } catch (...) {
    return generation_failure(std::current_exception());
  }
}

namespace {

// A part's pages exported on a thread of their own while the next part compiles. Its
// frames lie scattered through every thread's heap: once they go, what they held is given
// back, or the next parts would take fresh pages beside the holes.
std::future<PartPdf> export_part(std::vector<render::LaidOutDocument> documents, const render::PdfStandards& standards) {
  return std::async(std::launch::async, [documents = std::move(documents), standards]() mutable -> PartPdf {
    try {
      auto pdf = render::export_joined_pdf(documents, standards);
      documents.clear();
      qv::platform::return_freed_memory();
      if (!pdf) return ConvertError::render(pdf.error());
      return std::move(*pdf);
    } catch (const std::exception& e) {
      return ConvertError::render(std::string("PDF export failed: ") + e.what());
    } catch (...) {
      return ConvertError::render("PDF export failed: unexpected internal failure");
    }
  });
}

}  // namespace

ConvertOutcome<void> PdfParts::take_export() {
  if (!exporting_.valid()) return {};
  PartPdf pdf = exporting_.get();
  if (!pdf) return pdf.error();
  pages_ += pdf->page_count;
  pdfs_.push_back(std::move(pdf->pdf));
  return {};
}

ConvertOutcome<void> PdfParts::add(std::vector<render::LaidOutDocument> documents) {
  if (auto taken = take_export(); !taken) return taken;
  exporting_ = export_part(std::move(documents), standards_);
  return {};
}

void PdfParts::discard() {
  if (exporting_.valid()) exporting_.wait();
  exporting_ = {};
  pdfs_.clear();
  pages_ = 0;
}

ConvertOutcome<render::CompiledPdf> PdfParts::join() {
  if (auto taken = take_export(); !taken) return taken.error();
  auto joined = render::join_pdf_parts(pdfs_);
  if (!joined) return ConvertError::render(joined.error());
  return render::CompiledPdf{std::move(*joined), pages_};
}

std::uint64_t estimated_sheet_markup_bytes(const std::vector<model::Page>& pages) {
  std::uint64_t cells = 0;
  for (const model::Page& page : pages) {
    if (const auto* sheet = std::get_if<model::SheetPage>(&page.kind)) {
      for (const model::TableRow& row : sheet->table.rows) cells += row.cells.size();
    }
  }
  return cells * kLeastMarkupPerCell;
}

std::optional<std::vector<markup::PageWindow>> plan_page_pieces(const std::vector<model::Page>& pages,
                                                                std::size_t workers) {
  if (pages.size() < kMinPiecedPages) return std::nullopt;
  if (!std::all_of(pages.begin(), pages.end(), prints_one_page)) return std::nullopt;
  workers = std::max<std::size_t>(workers, 1);
  // Every worker gets a piece, and no piece holds more than its share of cells.
  const std::size_t per_worker = (pages.size() + workers - 1) / workers;
  std::vector<markup::PageWindow> windows;
  std::size_t first = 0;
  while (first < pages.size()) {
    std::size_t end = first;
    std::size_t cells = 0;
    while (end < pages.size() && end - first < per_worker) {
      const std::optional<std::size_t> page_cells = cells_of(pages[end]);
      const std::size_t weight = page_cells ? *page_cells : kPieceCells / kPieceSlides;
      if (end > first && cells + weight > kPieceCells) break;
      cells += weight;
      ++end;
    }
    windows.push_back(markup::PageWindow{first, end, first + 1, pages.size()});
    first = end;
  }
  return windows;
}

std::string markup_too_large_message() {
  return "Document is too large to print: its pages exceed the safety limit of " +
         std::to_string(model::budget::kMaxMarkupBytes >> 20) + " MB of page markup.";
}

ConvertOutcome<render::CompiledPdf> compile_in_pieces(model::Document document, const ConvertOptions& options,
                                                      std::vector<markup::PageWindow> windows,
                                                      const markup::TypstPieceGenerator& generator,
                                                      const PieceSettings& settings) {
  render::PieceWorkers workers(std::clamp<std::size_t>(settings.workers, 1, std::max<std::size_t>(windows.size(), 1)));
  auto written = write_pieces(document, options, windows, generator, settings, false, workers);
  if (!written) return written.error();
  // Right-to-left text anywhere sets the whole document in that mode, as a whole compile does.
  if (written->wrote_right_to_left) {
    written = write_pieces(document, options, windows, generator, settings, true, workers);
    if (!written) return written.error();
  }
  // The model of a long sheet is larger than all its markup; nothing below reads it.
  document = model::Document{};
  qv::platform::return_freed_memory();
  std::vector<KeptPiece>& pieces = written->pieces;
  if (!written->links_to_pages && exports_in_parts(windows, settings)) {
    return compile_in_parts(pieces, windows, settings, workers);
  }
  auto documents = compile_written(pieces, settings, workers);
  if (!documents) return documents.error();
  if (auto again = renumbered(windows, page_counts(documents.value()))) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (auto done = renumber(pieces[k], windows[k], (*again)[k]); !done) return done.error();
    }
    documents.value().clear();
    documents = compile_written(pieces, settings, workers);
    if (!documents) return documents.error();
  }
  pieces.clear();
  auto pdf = render::export_joined_pdf(documents.value(), settings.standards);
  if (!pdf) return ConvertError::render(pdf.error());
  return std::move(*pdf);
}

}  // namespace kestrevane::compile
