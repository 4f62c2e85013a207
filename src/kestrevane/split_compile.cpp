/*
 * Compiles a long document as windows of pages, each generated and laid out by itself, and joins
 * them into one PDF. `plan_page_pieces` decides whether this is possible and cuts the windows, and
 * `compile_in_pieces` sends them through `run_pieces`. Two facts are known only after a run:
 * whether right-to-left text was written and how many pages each piece took. Either can call for
 * another run over all windows with corrected settings.
 */
#include "kestrevane/split_compile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <variant>

#include "kestrevane/markup/text_state.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/office_world.h"
#include "kestrevane/render/range_compile.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/right_to_left_markup.h"

namespace kestrevane {
namespace {

// What a piece may hold: about two printed pages of a ten-column sheet, a few slides.
// A wave of pieces then holds a few hundred megabytes in the engine; pieces of one page
// spend a sixth more time on each piece's set-up.
constexpr std::size_t kPieceCells = 1'000;
constexpr std::size_t kPieceSlides = 6;
// The table writer's markup for a cell with no text, no fill and no border.
constexpr std::uint64_t kLeastMarkupPerCell = 40;
// Below this many pages the whole document compiles at once.
constexpr std::size_t kMinPiecedPages = 8;

// None for a fixed page, which has no cell count, and for a sheet not bound to one printed page.
// An empty row counts as one cell, since it still adds a row to the table.
std::optional<std::size_t> cells_of(const model::Page& page) {
  if (std::holds_alternative<model::FixedPage>(page.kind)) return std::nullopt;
  const auto* sheet = std::get_if<model::SheetPage>(&page.kind);
  if (!sheet || !sheet->one_printed_page) return std::nullopt;
  std::size_t cells = 0;
  for (const model::TableRow& row : sheet->table.rows) cells += std::max<std::size_t>(row.cells.size(), 1);
  return cells;
}

// The planned page numbers rest on this: they take one printed page for each model page.
bool prints_one_page(const model::Page& page) {
  if (std::holds_alternative<model::FixedPage>(page.kind)) return true;
  const auto* sheet = std::get_if<model::SheetPage>(&page.kind);
  return sheet && sheet->one_printed_page;
}

// Generation under the conversion's settings on this (worker) thread.
ConvertOutcome<GeneratedTypst> generate_piece(const model::Document& document, const ConvertOptions& options,
                                              const PageWindow& window, const TypstPieceGenerator& generator,
                                              const fonts::FontSubstContext* font_context, bool right_to_left) {
  // These scopes set state for the current thread, so they must be opened here, on the thread that
  // generates, and stay open until the generator returns.
  const fonts::GenericClassScope classes(document.style_map);
  const fonts::FontSubstScope font_state(font_context);
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  const markup::RtlModeScope rtl(right_to_left);
  try {
    return generator(document, options, window);
  } catch (const std::exception& e) {
    return ConvertError::render(std::string("Typst generation failed: ") + e.what());
  } catch (...) {
    return ConvertError::render("Typst generation failed: unexpected internal failure");
  }
}

bool keeps_tags(const render::PdfStandards& standards) { return standards.tagged || standards.pdf_ua; }

// `documents[k]` is read as the layout of window k.
struct PieceRun {
  std::vector<render::LaidOutDocument> documents;
  bool wrote_right_to_left = false;
};

ConvertOutcome<PieceRun> run_pieces(const model::Document& document, const ConvertOptions& options,
                                    const std::vector<PageWindow>& windows, const TypstPieceGenerator& generator,
                                    const PieceSettings& settings, bool right_to_left) {
  // Atomic because pieces built on different workers may set it at the same time.
  std::atomic<bool> wrote_right_to_left = false;
  const render::PieceWorldBuilder build = [&](std::size_t piece) -> qv::base::Result<render::TypstWorld> {
    auto generated = generate_piece(document, options, windows[piece], generator, settings.font_context, right_to_left);
    if (!generated) return qv::base::fail(generated.error().detail());
    // Recorded only in a left-to-right run; in a right-to-left run the flag stays false.
    if (!right_to_left && (generated->wrote_right_to_left || has_right_to_left_char(generated->markup))) {
      wrote_right_to_left = true;
    }
    // The limit applies to each piece's markup by itself, before a world is built from it.
    if (generated->markup.size() > model::budget::kMaxMarkupBytes) return qv::base::fail(markup_too_large_message());
    return build_office_world(generated->markup, generated->image_files, *settings.own_faces, settings.collection);
  };
  auto documents = render::compile_pieces(windows.size(), build, settings.workers, keeps_tags(settings.standards),
                                          render::process_typst_cache_state());
  if (!documents) return ConvertError::render(documents.error());
  return PieceRun{std::move(*documents), wrote_right_to_left.load()};
}

// Windows numbered from the pages each piece laid out; none when they all match.
std::optional<std::vector<PageWindow>> renumbered(std::vector<PageWindow> windows,
                                                  const std::vector<render::LaidOutDocument>& laid_out) {
  // Each window starts after the pages really laid out before it. If three windows planned at 4
  // pages each give 4, 5 and 4, they start at 1, 5 and 10, and the total becomes 13 in all of
  // them.
  bool changed = false;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const std::size_t pages = laid_out[k].page_count();
    changed = changed || pages != windows[k].end_page - windows[k].first_page;
    windows[k].first_page_number = total + 1;
    total += pages;
  }
  if (!changed) return std::nullopt;
  for (PageWindow& window : windows) window.total_pages = total;
  return windows;
}

}  // namespace

// A low estimate from the cell count alone: a million cells give 40,000,000 bytes. Empty rows and
// pages other than sheets add nothing.
std::uint64_t estimated_sheet_markup_bytes(const std::vector<model::Page>& pages) {
  std::uint64_t cells = 0;
  for (const model::Page& page : pages) {
    if (const auto* sheet = std::get_if<model::SheetPage>(&page.kind)) {
      for (const model::TableRow& row : sheet->table.rows) cells += row.cells.size();
    }
  }
  return cells * kLeastMarkupPerCell;
}

// None means the document is not to be split: it is too short, or a page may print as more or less
// than one.
std::optional<std::vector<PageWindow>> plan_page_pieces(const std::vector<model::Page>& pages, std::size_t workers) {
  if (pages.size() < kMinPiecedPages) return std::nullopt;
  if (!std::all_of(pages.begin(), pages.end(), prints_one_page)) return std::nullopt;
  workers = std::max<std::size_t>(workers, 1);
  // Every worker gets a piece, and no piece holds more than its share of cells.
  const std::size_t per_worker = (pages.size() + workers - 1) / workers;
  std::vector<PageWindow> windows;
  std::size_t first = 0;
  while (first < pages.size()) {
    std::size_t end = first;
    std::size_t cells = 0;
    // The share is rounded up: 10 pages on 4 workers give at most 3 a window, so 3, 3, 3 and 1 if
    // the cell limit does not cut sooner.
    while (end < pages.size() && end - first < per_worker) {
      const std::optional<std::size_t> page_cells = cells_of(pages[end]);
      // Slides are weighed in cells so that one limit serves both kinds: 1000 / 6 gives 166, six
      // slides weigh 996, and a seventh would pass 1000.
      const std::size_t weight = page_cells ? *page_cells : kPieceCells / kPieceSlides;
      // The first page of a window is taken whatever its weight; otherwise a sheet above the limit
      // would leave an empty window and the outer loop would not advance.
      if (end > first && cells + weight > kPieceCells) break;
      cells += weight;
      ++end;
    }
    windows.push_back(PageWindow{first, end, first + 1, pages.size()});
    first = end;
  }
  return windows;
}

std::string markup_too_large_message() {
  return "Document is too large to print: its pages exceed the safety limit of " +
         std::to_string(model::budget::kMaxMarkupBytes >> 20) + " MB of page markup.";
}

// Makes one to three runs over the windows. The direction is settled before the page counts are
// compared, because it can change the layout and with it the counts.
ConvertOutcome<render::CompiledPdf> compile_in_pieces(const model::Document& document, const ConvertOptions& options,
                                                      std::vector<PageWindow> windows,
                                                      const TypstPieceGenerator& generator,
                                                      const PieceSettings& settings) {
  auto run = run_pieces(document, options, windows, generator, settings, false);
  if (!run) return run.error();
  // Right-to-left text anywhere sets the whole document in that mode, as a whole compile does.
  bool right_to_left = run->wrote_right_to_left;
  if (right_to_left) {
    // The direction was copied out of the first run because this one replaces it and reports
    // false.
    run = run_pieces(document, options, windows, generator, settings, true);
    if (!run) return run.error();
  }
  // Page numbers and totals are part of the generated pages, so a changed count means generating
  // all pieces again. This is done once, and the result is exported with the page counts it has.
  if (auto again = renumbered(windows, run->documents)) {
    windows = std::move(*again);
    run = run_pieces(document, options, windows, generator, settings, right_to_left);
    if (!run) return run.error();
  }
  auto pdf = render::export_joined_pdf(run->documents, settings.standards);
  if (!pdf) return ConvertError::render(pdf.error());
  return std::move(*pdf);
}

}  // namespace kestrevane
