/*
 * Turns the blocks held by a table cell into Typst markup. The general entry clears bold where
 * needed and hands the blocks to a list writer, which picks a writer by block kind and calls
 * itself for frames and for tables nested too deep. A second entry handles a cell of one plain
 * paragraph and declines the rest, and both build the paragraph's context with the same function.
 * Some floating pictures are held back until the next block shows where they belong. The first
 * failed write ends the work and is passed up, leaving the output written so far in the string.
 */
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/lists/list_writer.h"
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"

namespace kestrevane::typst_gen {
namespace {

// Covers Hangul Jamo, compatibility Jamo and the precomposed syllables.
bool cell_is_hangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3);
}

bool text_has_hangul(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = qv::base::decode_utf8_char(text);
    if (cell_is_hangul(decoded.code_point)) return true;
    // Steps at least one byte, so a decoded length of 0 cannot keep the loop running for ever.
    text.remove_prefix(std::max<std::size_t>(decoded.length, 1));
  }
  return false;
}

// These kinds write nothing of their own in a cell, and the list writer leaves them out when it
// counts whether the cell holds several blocks.
bool is_break_like(const model::Block& block) {
  return std::holds_alternative<model::block::TableOfContents>(block.kind) ||
         std::holds_alternative<model::block::PageBreak>(block.kind) ||
         std::holds_alternative<model::block::ColumnBreak>(block.kind);
}

// Blocks that do not count as content following a paragraph. Ordinary tables, lists and inline
// images are absent here, so they do count.
bool is_floating_kind(const model::Block& block) {
  return std::holds_alternative<model::Box<model::FloatingTable>>(block.kind) ||
         std::holds_alternative<model::FloatingImage>(block.kind) ||
         std::holds_alternative<model::FloatingTextBox>(block.kind) ||
         std::holds_alternative<model::PlacedShape>(block.kind) || is_break_like(block);
}

CellParagraphContext build_cell_paragraph_context(const TableCellState& state, const TypstGenContext& context,
                                                  std::span<const model::Block> blocks, std::size_t index,
                                                  const model::Paragraph& paragraph, bool several) {
  CellParagraphContext cell;
  cell.grid_line_pitch = context.line_grid;
  cell.pixel_snapped = state.pixel_snapped;
  cell.pixel_size = state.pixel_snapped ? state.pixel_size.value_or(1.0) : 1.0;
  cell.content_width = state.content_width;
  cell.cell_font = state.cell_font;
  // An empty paragraph has no text to take a size from, so runs are borrowed from around it. For
  // the neighbour, the previous paragraph wins and the next is tried when there is none before.
  if (paragraph.runs.empty()) {
    cell.nearest_runs = empty_cell_paragraph_runs(blocks, index, paragraph.style.mark_style, context.in_header_footer);
    cell.neighbour_runs = previous_paragraph_runs(blocks, index);
    if (!cell.neighbour_runs) cell.neighbour_runs = next_paragraph_runs(blocks, index);
  }
  cell.cell_width = state.cell_width;
  cell.left_inset = state.left_inset;
  cell.right_inset = state.right_inset;
  cell.centring_parity = state.centring_parity;
  cell.pixel_metrics = state.pixel_metrics;
  cell.default_tab_interval = state.default_tab_interval;
  cell.cjk_text_row = state.cjk_text_row;
  cell.cjk_line_factor = state.cjk_line_factor;
  cell.bottom_in_fixed_row = state.bottom_in_fixed_row;
  cell.in_text_frame = context.in_text_box;
  cell.spill_content = state.spill_content;
  cell.several_paragraphs = several;
  // The search starts after `index`, which must be a valid position in `blocks`. A paragraph
  // followed by just a floating image and a page break gets false; with a list after those it gets
  // true.
  cell.content_follows = std::any_of(blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1, blocks.end(),
                                     [](const model::Block& block) { return !is_floating_kind(block); });
  cell.line_boxes_allowed = state.line_boxes_allowed;
  cell.slide_table = state.slide_table;
  cell.vertical_alignment = state.vertical_alignment;
  return cell;
}

// Gives the distance by which a waiting picture is shifted for the paragraph it precedes. Space
// before 6, a bottom of -0.25 and size 12 give 6 + 3 = 9. An empty paragraph is measured with its
// neighbour's runs, then with the nearest ones; if measuring yields nothing, the space before is
// used alone.
double cell_paragraph_float_offset(const model::Paragraph& paragraph, const CellParagraphContext& cell) {
  std::span<const model::Run> runs = paragraph.runs;
  if (runs.empty() && cell.neighbour_runs) runs = *cell.neighbour_runs;
  if (runs.empty()) runs = nearest_runs_view(cell.nearest_runs);
  const double before = finite_or(paragraph.style.space_before.value_or(0.0), 0.0);
  const auto metrics = measure_cell_text(runs, paragraph.style, measure_settings(cell));
  return metrics ? before - metrics->bottom * metrics->size : before;
}

ConvertOutcome<void> flush_pending_floats(std::string& out, std::vector<const model::FloatingImage*>& pending,
                                          TypstGenContext& context, double offset) {
  // Each picture goes into a box of no size, so it takes no room from the text around it. The
  // shift is made on a copy because the model is const, and a sum that is not finite falls back to
  // the picture's own offset.
  for (const model::FloatingImage* picture : pending) {
    out += "#box(width: 0pt, height: 0pt)[\n";
    model::FloatingImage shifted = *picture;
    shifted.offset_y = finite_or(picture->offset_y + offset, picture->offset_y);
    auto written = write_floating_image(out, shifted, context);
    if (!written) return written;
    out += "]\n";
  }
  // Reached after every picture has been written; a failure returns earlier with the list still
  // filled.
  pending.clear();
  return {};
}

// `whole_cell`: the blocks are all the cell holds.
ConvertOutcome<void> write_cell_block_list(std::string& out, std::span<const model::Block> blocks,
                                           TableCellState& state, TypstGenContext& context, bool whole_cell = false);

// A list or picture in a Word cell keeps to its paragraphs' spacing: their own space
// before and after, kept at the cell's top and foot as a paragraph's is, and none from
// the engine's block spacing, which would otherwise stand below it.
void open_spaced_block(std::string& out, const std::optional<double>& before) {
  // Leaves a content bracket open, so each call must be matched by `close_spaced_block` once the
  // content is written.
  out += "#block(width: 100%, above: 0pt, below: 0pt)[\n";
  if (before && std::isfinite(*before) && *before > 0) out += "#v(" + pt(*before) + ")\n";
}

void close_spaced_block(std::string& out, const std::optional<double>& after) {
  // The space goes in ahead of the bracket to stay part of the block. Missing, zero, negative and
  // non-finite values add none.
  if (after && std::isfinite(*after) && *after > 0) out += "#v(" + pt(*after) + ")\n";
  out += "]";
}

// A table too deep to nest keeps its text: each cell's content in reading order.
ConvertOutcome<void> write_table_as_cell_text(std::string& out, const model::Table& table, TableCellState& state,
                                              TypstGenContext& context) {
  bool first = true;
  for (const model::TableRow& row : table.rows) {
    for (const model::TableCell& cell : row.cells) {
      // Skipped cells leave `first` untouched, so they add no line break either.
      if (cell.colspan == 0 || cell.blocks.empty()) continue;
      if (!first) out += "\n";
      first = false;
      if (auto written = write_cell_block_list(out, cell.blocks, state, context); !written) return written;
    }
  }
  return {};
}

ConvertOutcome<void> write_nested_table(std::string& out, const model::Table& table, TableCellState& state,
                                        TypstGenContext& context) {
  // The depth is read here but not changed. While text is being flattened it stays at the limit,
  // so tables inside those cells are flattened too.
  if (context.table_depth < kMaxCellTableDepth) return write_table_block(out, table, context);
  return write_table_as_cell_text(out, table, state, context);
}

ConvertOutcome<void> write_cell_block_list(std::string& out, std::span<const model::Block> blocks,
                                           TableCellState& state, TypstGenContext& context, bool whole_cell) {
  // A paragraph with a page break counts as one block, two paragraphs as several. Floating
  // pictures do count here.
  const bool several =
      std::count_if(blocks.begin(), blocks.end(), [](const model::Block& block) { return !is_break_like(block); }) >= 2;
  // Turns on the page's treatment of spacing and shared borders, which slide tables and
  // pixel-snapped cells do without.
  const bool word_cell = context.flow_section && !state.slide_table && !state.pixel_snapped;
  std::vector<const model::FloatingImage*> pending;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const model::Block& block = blocks[i];
    const model::Paragraph* paragraph = block_paragraph(block);
    // Waiting pictures are placed with no shift when a block other than a paragraph or floating
    // image comes next. For two pictures and then a paragraph, both wait and take that paragraph's
    // offset.
    if (!pending.empty() && !paragraph && !std::holds_alternative<model::FloatingImage>(block.kind)) {
      if (auto flushed = flush_pending_floats(out, pending, context, 0); !flushed) return flushed;
    }
    if (i > 0) out += "\n";
    if (paragraph) {
      CellParagraphContext cell = build_cell_paragraph_context(state, context, blocks, i, *paragraph, several);
      // Blocks from a frame or a flattened table come in with `whole_cell` false, so a single
      // paragraph there is not taken for the cell's whole content.
      cell.alone_in_cell = whole_cell && blocks.size() == 1;
      if (!pending.empty()) {
        auto flushed = flush_pending_floats(out, pending, context, cell_paragraph_float_offset(*paragraph, cell));
        if (!flushed) return flushed;
      }
      // Neighbours of the same border share it, as on the page.
      const bool strip_top = word_cell && i > 0 && paragraphs_share_borders(blocks[i - 1], block);
      // Checked against both neighbours: of three paragraphs that share borders, the middle one
      // loses its top and bottom sides, the first its bottom and the last its top.
      const bool strip_bottom = word_cell && i + 1 < blocks.size() && paragraphs_share_borders(block, blocks[i + 1]);
      if (strip_top || strip_bottom) {
        // The sides are removed from a copy, which must outlive the write because `stripped`
        // points into it.
        model::Block shared = block;
        strip_paragraph_border_sides(shared, strip_top, strip_bottom);
        const model::Paragraph* stripped = block_paragraph(shared);
        if (auto written = write_cell_paragraph(out, *stripped, cell, context); !written) return written;
        continue;
      }
      if (auto written = write_cell_paragraph(out, *paragraph, cell, context); !written) return written;
      continue;
    }
    // Starts as success, which is what kinds that write nothing, or whose writer reports no
    // outcome, pass to the check below.
    ConvertOutcome<void> written;
    if (const auto* table = std::get_if<model::Table>(&block.kind)) {
      written = write_nested_table(out, *table, state, context);
    } else if (const auto* floating = std::get_if<model::Box<model::FloatingTable>>(&block.kind)) {
      written = write_nested_table(out, (*floating)->table, state, context);
    } else if (const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind)) {
      // The frame's blocks get a waiting list of their own, so pictures inside it are placed
      // before it ends.
      written = write_cell_block_list(out, (*frame)->blocks, state, context);
    } else if (const auto* image = std::get_if<model::Image>(&block.kind)) {
      const std::optional<model::ImageSpacing>& spacing = image->spacing;
      if (word_cell) {
        // As on the page: the paragraph's indents and its line spacing's excess too.
        open_spaced_block(out, spacing ? spacing->before : std::nullopt);
        written = write_flow_image(out, *image, context);
        close_spaced_block(out, spacing ? spacing->after : std::nullopt);
      } else {
        // A picture alone in a centred or right-aligned paragraph stands there in the cell too.
        const char* align = image->alignment == 1 ? "center" : image->alignment == 2 ? "right" : nullptr;
        if (align) out += std::string("#align(") + align + ")[";
        written = write_image_block(out, *image, context);
        if (align) out += "]";
      }
    } else if (const auto* group = std::get_if<model::block::ImageGroup>(&block.kind)) {
      for (const model::Image& picture : group->images) {
        written = write_image_block(out, picture, context);
        // Leaves just the inner loop; the shared check after the chain returns the failure.
        if (!written) break;
      }
    } else if (const auto* floating_image = std::get_if<model::FloatingImage>(&block.kind)) {
      // The picture is kept as a pointer into `blocks`, which must stay alive until the flush.
      if (floating_image->anchor == 6) pending.push_back(floating_image);
      else written = write_floating_image(out, *floating_image, context);
    } else if (const auto* list = std::get_if<model::List>(&block.kind)) {
      // The cell's own line settings are a paragraph's: a list sets the edges of its lines.
      if (state.slide_table && list_items_share_paragraph_style(*list)) {
        write_list(out, *list, false, 0.0, true, 0);
      } else {
        // The first and last items must both have a paragraph, since `front()` and `back()` are
        // read from them below and are undefined on an empty vector.
        const bool spaced = word_cell && !list->items.empty() &&
                            !list->items.front().paragraphs.empty() && !list->items.back().paragraphs.empty();
        if (spaced) open_spaced_block(out, list->items.front().paragraphs.front().style.space_before);
        written = write_list_in_width(out, *list, state.content_width, context);
        if (spaced) close_spaced_block(out, list->items.back().paragraphs.back().style.space_after);
      }
    } else if (const auto* chart = std::get_if<model::Box<model::Chart>>(&block.kind)) {
      write_chart_block(out, **chart, std::nullopt, std::nullopt);
    } else if (!is_break_like(block)) {
      // Text boxes, shapes, drawing groups and math go through the page's own writers.
      ++context.block_depth;
      written = write_block(out, block, context);
      --context.block_depth;
    }
    if (!written) return written;
  }
  // Pictures with no block after them are placed here without a shift; otherwise they would be
  // lost.
  if (!pending.empty()) return flush_pending_floats(out, pending, context, 0);
  return {};
}

}  // namespace

// Every condition must hold: a pacing step is set, bold is explicitly on, a font family is named,
// the text has Hangul, and that family is not available.
bool hangul_bold_needs_clearing(const model::Run& run) {
  if (!markup::glyph_pacing_step()) return false;
  if (run.style.bold != model::TriState::On) return false;
  if (!run.style.font_family || !text_has_hangul(run.text)) return false;
  return !fonts::is_family_available(*run.style.font_family);
}

ConvertOutcome<void> write_cell_blocks(std::string& out, std::span<const model::Block> blocks,
                                       TableCellState& state, TypstGenContext& context, double overhang) {
  // A zero, negative, NaN or infinite overhang writes no `#move`, and the same flag decides the
  // closing bracket.
  const bool moved = overhang > 0 && std::isfinite(overhang);
  if (moved) out += "#move(dx: 0pt, dy: " + r3(overhang) + "pt)[";
  // Looks first, so that the blocks are copied just when some run needs it. Paragraphs inside
  // frames or lists are not looked at.
  const bool clear_bold = std::any_of(blocks.begin(), blocks.end(), [](const model::Block& block) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    return paragraph && std::any_of(paragraph->runs.begin(), paragraph->runs.end(), hangul_bold_needs_clearing);
  });
  ConvertOutcome<void> written;
  if (clear_bold) {
    std::vector<model::Block> copy(blocks.begin(), blocks.end());
    for (model::Block& block : copy) {
      auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (!paragraph) continue;
      for (model::Run& run : paragraph->runs) {
        if (hangul_bold_needs_clearing(run)) run.style.bold = model::TriState::Off;
      }
    }
    // The copy lives until this call returns, which the list writer relies on for the pointers it
    // holds meanwhile.
    written = write_cell_block_list(out, copy, state, context, true);
  } else {
    written = write_cell_block_list(out, blocks, state, context, true);
  }
  if (moved) out += "]";
  return written;
}

// Returns false, with nothing written, unless the cell is one paragraph that has runs, no drop cap
// and no Hangul bold to clear. In that case the cell can still go through `write_cell_blocks`,
// which handles all of these.
ConvertOutcome<bool> write_placed_cell(std::string& out, std::span<const model::Block> blocks,
                                       const PlacedCellBox& box, double overhang, const TableCellState& state,
                                       TypstGenContext& context, std::optional<PlacedLine>* line) {
  if (blocks.size() != 1) return false;
  const auto* paragraph = std::get_if<model::Paragraph>(&blocks.front().kind);
  if (!paragraph || paragraph->drop_cap || paragraph->runs.empty() ||
      std::any_of(paragraph->runs.begin(), paragraph->runs.end(), hangul_bold_needs_clearing)) {
    return false;
  }
  const CellParagraphContext cell = build_cell_paragraph_context(state, context, blocks, 0, *paragraph, false);
  return write_placed_cell_line(out, *paragraph, box, overhang, cell, context, line);
}

// Carries the measuring fields over one by one. A new context field that affects text measurement
// must be added here too, or the measurer will not see it and float offsets may drift from the
// written paragraph.
MeasureSettings measure_settings(const CellParagraphContext& cell) {
  MeasureSettings settings;
  settings.grid_line_pitch = cell.grid_line_pitch;
  settings.cjk_text_row = cell.cjk_text_row;
  settings.cjk_line_factor = cell.cjk_line_factor;
  settings.vertical_alignment = cell.vertical_alignment;
  settings.bottom_in_fixed_row = cell.bottom_in_fixed_row;
  settings.cell_font = cell.cell_font;
  settings.pixel_metrics = cell.pixel_metrics;
  settings.pixel_snapped = cell.pixel_snapped;
  settings.pixel_size = cell.pixel_size;
  settings.in_text_frame = cell.in_text_frame;
  settings.slide_table = cell.slide_table;
  return settings;
}

}  // namespace kestrevane::typst_gen
