#include "kestrevane/compile/long_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <variant>

#include "kestrevane/model/budget.h"
#include "kestrevane/compile/office_world.h"
#include "kestrevane/render/page_marks.h"
#include "kestrevane/render/range_compile.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/markup/right_to_left_markup.h"
#include "kestrevane/compile/split_compile.h"

namespace kestrevane::compile {
namespace {

// A paragraph or a cell counts as a line of text besides its characters.
constexpr std::size_t kLineWeight = 80;
// Table nesting the reader already bounds; deeper content is not looked into.
constexpr int kMaxNesting = 64;
// A mark at its section's text top, within rounding.
constexpr double kTopTolerance = 0.01;

const model::FlowPage* flow_of(const model::Page& page) {
  const auto* flow = std::get_if<model::page::Flow>(&page.kind);
  return flow ? &flow->section : nullptr;
}

model::FlowPage* flow_of(model::Page& page) {
  auto* flow = std::get_if<model::page::Flow>(&page.kind);
  return flow ? &flow->section : nullptr;
}

// Text whose layout reads nothing but its own piece: no notes, boxes, page counts or
// links within the document.
bool local_run(const model::Run& run) {
  if (run.footnote || run.text_box) return false;
  if (run.link && std::holds_alternative<model::link_target::Internal>(*run.link)) return false;
  return run.text.find('\x12') == std::string::npos;
}

class Scan {
 public:
  bool blocks(std::span<const model::Block> blocks, int depth) {
    if (depth > kMaxNesting) return false;
    return std::all_of(blocks.begin(), blocks.end(), [&](const model::Block& block) { return this->block(block, depth); });
  }

  bool header_footer(const std::optional<model::HeaderFooter>& part) {
    if (!part) return true;
    for (const model::ParagraphFragment& paragraph : part->paragraphs) {
      for (const model::InlineItem& item : paragraph.items) {
        if (std::holds_alternative<model::inline_item::PageCount>(item)) return false;
        if (const auto* run = std::get_if<model::Run>(&item); run && !local_run(*run)) return false;
      }
    }
    for (const model::AnchoredObject& object : part->anchored) {
      if (std::holds_alternative<model::Shape>(object.object)) return false;
      if (const auto* table = std::get_if<model::Table>(&object.object); table && !this->table(*table, 1)) return false;
    }
    return true;
  }

  std::size_t weight() const { return weight_; }

 private:
  bool paragraph(const model::Paragraph& paragraph) {
    if (paragraph.style.outline_level) return false;
    weight_ += kLineWeight;
    for (const model::Run& run : paragraph.runs) {
      if (!local_run(run)) return false;
      weight_ += run.text.size();
    }
    return true;
  }

  bool table(const model::Table& table, int depth) {
    for (const model::TableRow& row : table.rows) {
      for (const model::TableCell& cell : row.cells) {
        weight_ += kLineWeight;
        if (!blocks(cell.blocks, depth + 1)) return false;
      }
    }
    return true;
  }

  bool block(const model::Block& block, int depth) {
    return std::visit(
        [&](const auto& kind) -> bool {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, model::Paragraph>) {
            return paragraph(kind);
          } else if constexpr (std::is_same_v<K, model::Table>) {
            return table(kind, depth);
          } else if constexpr (std::is_same_v<K, model::List>) {
            for (const model::ListItem& item : kind.items) {
              for (const model::Paragraph& p : item.paragraphs) {
                if (!paragraph(p)) return false;
              }
            }
            return true;
          } else if constexpr (std::is_same_v<K, model::Image> || std::is_same_v<K, model::block::ImageGroup> ||
                               std::is_same_v<K, model::block::PageBreak>) {
            weight_ += kLineWeight;
            return true;
          } else {
            return false;
          }
        },
        block.kind);
  }

  std::size_t weight_ = 0;
};

bool plain_section(const model::FlowPage& section, bool first) {
  if (!std::holds_alternative<model::column_layout::Single>(section.columns) || section.line_numbering ||
      section.vertical_alignment == 1 || section.vertical_alignment == 2) {
    return false;
  }
  const auto& sides = section.page_borders.sides;
  if (std::any_of(sides.begin(), sides.end(), [](const auto& side) { return side.has_value(); })) return false;
  // Later sections number on from the pages before them, which a piece counts.
  return first || !section.page_numbering || section.page_numbering->restart == 0;
}

std::size_t block_weight(const model::Block& block) {
  Scan scan;
  scan.blocks(std::span(&block, 1), 0);
  return scan.weight();
}

struct Place {
  std::size_t section = 0;
  std::size_t block = 0;
  bool operator==(const Place&) const = default;
};

// Blocks [start, end) of the document; `end` at a section's first block ends with the
// section before it. The next piece starts in its last quarter, from `cuts_from` on.
struct Extent {
  Place start;
  Place end;
  Place cuts_from;
};

// The place within the piece's own sections, as its markup counts them.
std::uint64_t local_place(const Extent& extent, Place place) {
  const std::size_t section = place.section - extent.start.section;
  return markup::flow_place(section, place.block - (section == 0 ? extent.start.block : 0));
}

// The document's blocks held apart from its sections while it lays out in pieces, so that
// a piece copies only the blocks it writes; put back on every way out.
class BlocksAside {
 public:
  explicit BlocksAside(model::Document& document) : document_(document) {
    for (model::Page& page : document_.pages) {
      blocks_.push_back(std::move(flow_of(page)->blocks));
      flow_of(page)->blocks.clear();
    }
  }
  BlocksAside(const BlocksAside&) = delete;
  BlocksAside& operator=(const BlocksAside&) = delete;
  ~BlocksAside() {
    for (std::size_t s = 0; s < blocks_.size(); ++s) flow_of(document_.pages[s])->blocks = std::move(blocks_[s]);
  }

  const std::vector<model::Block>& of(std::size_t section) const { return blocks_[section]; }
  std::size_t sections() const { return blocks_.size(); }

 private:
  model::Document& document_;
  std::vector<std::vector<model::Block>> blocks_;
};

// The blocks from `start` that hold about `budget`: whole sections while they fit, else up
// to the block that passes it.
Extent plan_extent(const BlocksAside& blocks, Place start, std::size_t budget) {
  std::size_t held = 0;
  std::optional<Place> tail;
  for (Place at = start; at.section < blocks.sections(); at = Place{at.section + 1, 0}) {
    const std::vector<model::Block>& section = blocks.of(at.section);
    for (std::size_t b = at.block; b < section.size(); ++b) {
      if (!tail && held >= budget - budget / 4) tail = Place{at.section, b};
      held += block_weight(section[b]);
      // A block that alone passes the budget is where the next piece may start.
      if (held >= budget && b + 1 < section.size()) {
        return Extent{start, Place{at.section, b + 1}, tail.value_or(Place{at.section, b})};
      }
    }
    if (held >= budget) return Extent{start, Place{at.section + 1, 0}, tail.value_or(start)};
  }
  return Extent{start, Place{blocks.sections(), 0}, tail.value_or(start)};
}

// A copy of the document but its pages, which stay where they are.
model::Document without_pages(model::Document& document) {
  struct PutBack {
    model::Document& document;
    std::vector<model::Page> pages;
    ~PutBack() { document.pages = std::move(pages); }
  } put_back{document, std::move(document.pages)};
  document.pages.clear();
  return document;
}

// `base` is the document without its pages, `shell` with its sections but not their blocks.
model::Document piece_document(const model::Document& base, const model::Document& shell, const BlocksAside& blocks,
                               const Extent& extent) {
  model::Document piece = base;
  const std::size_t last = extent.end.block == 0 ? extent.end.section : extent.end.section + 1;
  for (std::size_t s = extent.start.section; s < last; ++s) {
    model::Page page = shell.pages[s];
    model::FlowPage& section = *flow_of(page);
    const std::vector<model::Block>& all = blocks.of(s);
    const std::size_t from = s == extent.start.section ? extent.start.block : 0;
    const std::size_t to = s == extent.end.section ? extent.end.block : all.size();
    section.blocks.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
    if (from > 0) {
      // The piece begins inside the section: its first page is none of the section's own.
      section.first_header.reset();
      section.first_footer.reset();
      if (section.page_numbering) section.page_numbering->restart = 0;
    }
    piece.pages.push_back(std::move(page));
  }
  return piece;
}

struct Cut {
  std::size_t kept_pages = 0;
  Place next;
};

// The last page past the first and before the last whose first marked block stands at its
// section's text top: the pages before it are final, and the next piece starts there.
std::optional<Cut> find_cut(const render::LaidOutDocument& laid_out, const Extent& extent) {
  const std::size_t pages = laid_out.page_count();
  std::map<std::int64_t, double> tops;
  for (const render::PageMark& top : render::page_marks(laid_out, markup::kFlowTopLabel)) tops.emplace(top.value,
                                                                                                       top.y);
  std::optional<Cut> cut;
  std::size_t seen_page = 0;
  for (const render::PageMark& mark : render::page_marks(laid_out, markup::kFlowCutLabel)) {
    if (mark.page == seen_page || mark.value < 0) continue;
    seen_page = mark.page;
    if (mark.page < 2 || mark.page + 1 > pages) continue;
    const auto local_section = static_cast<std::size_t>(static_cast<std::uint64_t>(mark.value) >> 32);
    const auto local_block = static_cast<std::size_t>(static_cast<std::uint64_t>(mark.value) & 0xffff'ffffu);
    // Marks stand only in the piece's last quarter, so a page there can start with a block
    // that has none: such a page offers no cut.
    const auto top = tops.find(static_cast<std::int64_t>(local_section));
    if (top == tops.end() || std::abs(mark.y - top->second) > kTopTolerance) continue;
    const std::size_t section = extent.start.section + local_section;
    const std::size_t block = local_block + (local_section == 0 ? extent.start.block : 0);
    cut = Cut{mark.page - 1, Place{section, block}};
  }
  return cut;
}

// The shown number of the first page minus one: section 0 may start at another number.
std::uint64_t number_offset(const model::Document& document) {
  const model::FlowPage& first = *flow_of(document.pages.front());
  if (!first.page_numbering || first.page_numbering->restart == 0) return 0;
  return first.page_numbering->start > 0 ? first.page_numbering->start - 1 : 0;
}

// Kept pages waiting for their export, exported part by part past the limit.
class PageParts {
 public:
  explicit PageParts(const FlowPieceSettings& settings) : settings_(settings), exported_(settings.standards) {}

  ConvertOutcome<void> add(render::LaidOutDocument pages) {
    held_pages_ += pages.page_count();
    held_.push_back(std::move(pages));
    if (held_pages_ < settings_.pages_per_export) return {};
    parted_ = true;
    held_pages_ = 0;
    return exported_.add(std::exchange(held_, {}));
  }

  ConvertOutcome<render::CompiledPdf> finish() {
    if (!parted_) {
      auto pdf = render::export_joined_pdf(held_, settings_.standards);
      if (!pdf) return ConvertError::render(pdf.error());
      return std::move(*pdf);
    }
    if (!held_.empty()) {
      if (auto added = exported_.add(std::exchange(held_, {})); !added) return added.error();
    }
    return exported_.join();
  }

 private:
  const FlowPieceSettings& settings_;
  PdfParts exported_;
  std::vector<render::LaidOutDocument> held_;
  std::size_t held_pages_ = 0;
  bool parted_ = false;
};

// None for a piece with right-to-left text, which sets the whole document in that mode.
using LaidOutPiece = std::optional<render::LaidOutDocument>;

ConvertOutcome<LaidOutPiece> lay_out_piece(const model::Document& piece, const ConvertOptions& options,
                                           const markup::PageWindow& window,
                                           const markup::TypstPieceGenerator& generator,
                                           const FlowPieceSettings& settings) {
  auto generated = generate_window(piece, options, window, generator, settings.font_context, false);
  if (!generated) return generated.error();
  if (generated->wrote_right_to_left || markup::has_right_to_left_char(generated->markup)) {
    return LaidOutPiece{};
  }
  if (generated->markup.size() > model::budget::kMaxMarkupBytes) {
    return ConvertError::render(markup_too_large_message());
  }
  auto world = build_office_world(generated->markup, generated->image_files, *settings.own_faces, settings.collection);
  if (!world) return ConvertError::render(world.error());
  const bool passes = render::markup_has_layout_marks(generated->markup);
  generated.value() = markup::GeneratedTypst{};
  auto laid_out = render::compile_for_export(std::move(world).value(), render::process_typst_cache_state(), passes);
  if (!laid_out) return ConvertError::render(laid_out.error());
  return LaidOutPiece{std::move(*laid_out)};
}

}  // namespace

bool lays_out_in_flow_pieces(const model::Document& document, const FlowPieceSettings& settings) {
  // A tagged or archival file describes the whole document at once: its structure would
  // have to be joined from pieces whose elements were numbered apart.
  if (document.pages.empty() || keeps_tags(settings.standards) || settings.standards.pdf_a) return false;
  Scan scan;
  for (std::size_t s = 0; s < document.pages.size(); ++s) {
    const model::FlowPage* section = flow_of(document.pages[s]);
    if (!section || !plain_section(*section, s == 0)) return false;
    for (const auto* part : {&section->header, &section->footer, &section->first_header, &section->first_footer,
                             &section->even_header, &section->even_footer}) {
      if (!scan.header_footer(*part)) return false;
    }
    if (!scan.blocks(section->blocks, 0)) return false;
  }
  return scan.weight() >= settings.piece_weight * std::max<std::size_t>(settings.least_pieces, 1);
}

ConvertOutcome<std::optional<render::CompiledPdf>> compile_flow_pieces(model::Document& document,
                                                                       const ConvertOptions& options,
                                                                       const markup::TypstPieceGenerator& generator,
                                                                       const FlowPieceSettings& settings) {
  // The document without its blocks, which the pieces take from `blocks`, and without
  // its pages, which each piece copies only where it has blocks.
  const model::Document base = without_pages(document);
  const model::Document& shell = document;
  const BlocksAside blocks(document);
  const std::uint64_t offset = number_offset(document);
  PageParts parts(settings);
  std::uint64_t kept_pages = 0;
  Place start;
  std::size_t budget = settings.piece_weight;
  while (start.section < blocks.sections()) {
    const Extent extent = plan_extent(blocks, start, budget);
    const bool to_the_end = extent.end.block == 0;
    const model::Document piece = piece_document(base, shell, blocks, extent);
    const markup::PageWindow window{0, piece.pages.size(), kept_pages + 1 + (start == Place{} ? 0 : offset), 0,
                            start != Place{}, to_the_end ? markup::kNoFlowCuts : local_place(extent, extent.cuts_from)};
    auto laid_out = lay_out_piece(piece, options, window, generator, settings);
    if (!laid_out) return laid_out.error();
    if (!laid_out.value()) return std::optional<render::CompiledPdf>{};
    const render::LaidOutDocument& piece_pages = *laid_out.value();
    // Nothing the piece memoised is read again.
    render::process_typst_cache_state().evict_when_idle();
    const std::size_t pages = piece_pages.page_count();
    const std::optional<Cut> cut = to_the_end ? std::optional<Cut>{} : find_cut(piece_pages, extent);
    if (!to_the_end && !cut) {
      // No page of the piece began at a place to go on from: a larger piece finds one.
      budget *= 2;
      continue;
    }
    const std::size_t keep = cut ? cut->kept_pages : pages;
    if (keep > 0) {
      auto range = render::page_range(piece_pages, 0, keep, true);
      if (!range) return ConvertError::render(range.error());
      if (auto added = parts.add(std::move(*range)); !added) return added.error();
    }
    kept_pages += keep;
    start = cut ? cut->next : Place{blocks.sections(), 0};
    budget = settings.piece_weight;
  }
  auto pdf = parts.finish();
  if (!pdf) return pdf.error();
  return std::optional<render::CompiledPdf>{std::move(pdf).value()};
}

}  // namespace kestrevane::compile
