// The mutable state of one generation, lent to every page, block and text writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::typst_gen {

class BlockRuns;

// 0 top, 1 horizon, 2 bottom.
using VerticalAlignCode = std::uint8_t;

struct Size2 {
  double width = 0.0;
  double height = 0.0;
};

struct Margins4 {
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
};

// The four header and footer slots of a section that follows the current one on its
// page, and the number that section will have.
struct HeaderFooterSet {
  std::optional<model::HeaderFooter> header;
  std::optional<model::HeaderFooter> footer;
  std::optional<model::HeaderFooter> first_header;
  std::optional<model::HeaderFooter> first_footer;
  std::uint64_t section_number = 0;
};

enum class FloatSide : std::uint8_t { Right = 0, Left = 1, Below = 2, Both = 3 };

struct ColumnSpan {
  double start = 0.0;
  double width = 0.0;
};

// A floating table or frame box that text flows beside.
struct FloatRecord {
  FloatSide side = FloatSide::Below;
  double inset = 0.0;
  std::uint64_t id = 0;
  double remaining_height = 0.0;
  bool pushes = false;
  // Text on both sides: the inset is where the right side's text starts, `left_end` where
  // the left side's ends, both from the column's start edge.
  double left_end = 0.0;
  // Placed down the page: its region's top and bottom from the page's top edge, known
  // before layout. Its labels' places lag a layout pass behind the text they narrow.
  std::optional<double> page_top;
  double page_bottom = 0.0;
  double x = 0.0;  // the float's offset from its column's start edge
  // One of the columns a float stands in whose page place is known: that column's width and
  // its start edge from the page's left. Absent, the float's column is the one its labels
  // stand in, `content_width` wide.
  double column_width = 0.0;
  std::optional<double> column_start;
  // Text goes below, yet a narrow column is left beside it: a line that holds nothing fits there.
  bool room_beside = false;
};

// A file of `image_files` kept for the copies of its picture to share.
struct SharedPicture {
  std::string recipe;  // how it was made from its source: format, crop
  std::optional<std::vector<std::uint8_t>> source;  // none: the file's bytes are the source
  std::size_t file = 0;  // index into image_files
};

struct TypstGenContext {
  // The export keeps the document's structure as tags.
  bool tagged = false;
  std::optional<double> line_grid;
  std::uint8_t line_grid_mode = 0;  // the grid's mode while `line_grid` is present; 0 no grid
  std::optional<double> default_tab_stop;
  std::optional<double> current_table_length;
  std::optional<double> container_width;
  std::optional<Size2> page_size_in_force;
  std::optional<Margins4> page_margins_in_force;
  std::optional<double> effective_top_margin;  // the top margin the last page rule wrote
  std::optional<double> effective_bottom_margin;
  // How much higher the section's first page, with a shorter header of its own, starts its
  // text than the top margin sized for the later pages' header.
  double first_page_lift = 0.0;
  // The top margin of the pages after the first that continuous sections fill.
  std::optional<double> later_pages_top;
  // The page rule's foot suits the first page's shorter footer of its own: the rule is set
  // again, for the later pages' taller one, at the section's first page break.
  bool later_pages_foot_pending = false;
  // How much lower the section's first page, with a footer of its own, ends its text than
  // the bottom margin sized for the later pages' footer (below zero: how much higher).
  double first_page_reach = 0.0;
  std::optional<double> page_top_gap;
  std::optional<double> content_width;
  double content_height = 0.0;
  std::optional<double> pending_space;
  std::optional<Size2> previous_area;
  std::optional<double> table_carry;
  std::optional<model::TextStyle> default_text_style;
  std::vector<HeaderFooterSet> continuous_header_sets;
  std::vector<VerticalAlignCode> section_alignments;
  std::vector<markup::GeneratedImageFile> image_files;
  std::unordered_multimap<std::uint64_t, SharedPicture> shared_pictures;  // by a hash of recipe and source
  double blurred_shadow_area = 0.0;  // pt², the pictures of blurred shadows written so far
  std::vector<FloatRecord> floats;
  // Floats that left no room below them and ended their column, written so far.
  std::uint64_t floats_ending_columns = 0;
  std::uint64_t section_index = 0;
  std::uint64_t page_in_section = 0;
  double previous_space_after = 0.0;
  std::uint64_t block_depth = 0;
  std::uint64_t image_counter = 0;
  std::uint64_t text_box_counter = 0;
  std::uint64_t sheet_drawing_counter = 0;
  // Rows of the sheet table being written that carry a label ("{prefix}{row}") at their top
  // edge, ascending: drawings anchored there follow them onto later pages.
  std::vector<std::size_t> sheet_row_marks;
  std::string sheet_row_label;
  // The sheet page being written fixes every row and column of its table: the table's
  // fills and border lines may go on a layer under it.
  bool sheet_layer_allowed = false;
  // How far past its next grid lines a sheet fill reaches: a dot of the printer.
  double sheet_fill_reach = 72.0 / 600.0;
  std::uint64_t table_counter = 0;
  std::uint64_t sheet_piece_counter = 0;
  std::uint64_t sheet_call_counter = 0;
  // Markup bytes past which a sheet table stops: the engine needs about a hundred times as
  // much memory, so this keeps a conversion near 20 GB while a 20,000-row sheet needs 80 MB.
  std::uint64_t sheet_markup_budget = model::budget::kMaxMarkupBytes;
  std::uint64_t table_depth = 0;
  double tab_stop = 36.0;
  double current_table_width = 0.0;
  std::uint64_t page_top_gap_counter = 0;
  std::uint64_t float_counter = 0;
  // Pictures placed on the page take ids of their own, known before they are written, so
  // the text before them on their page keeps clear of them too.
  std::uint64_t page_float_counter = std::uint64_t{1} << 40;
  std::optional<std::uint64_t> reserved_float_id;
  bool line_numbering_on = false;
  // The line-numbering rule in force, written again when a new page scope opens inside a
  // section that goes on.
  std::string line_numbering_rule;
  // A flow section's page rule holds inside "#[ … ]" up to the next page rule.
  bool page_scope_open = false;
  bool flow_section = false;
  // The section sets its text in columns of `content_width`: a float narrows only the text
  // of its own column.
  bool in_columns = false;
  // The section's columns from left to right: each one's start edge from the page's left and
  // its width. Empty outside columns.
  std::vector<ColumnSpan> column_spans;
  bool unequal_columns = false;
  bool frame_tracking = false;
  bool page_not_top_aligned = false;
  bool in_text_box = false;
  bool in_header_footer = false;
  bool header_footer_line_split = false;
  bool in_tracked_table = false;
  bool first_page = true;
  // A piece of a flowing document marks the top-level blocks a later piece may start at,
  // from this place of the window on.
  std::uint64_t flow_cuts_from = markup::kNoFlowCuts;
  std::span<const model::Block> flow_cut_blocks;
  // Collects the runs of top-level blocks the engine may read as parts; none when the
  // markup is read whole.
  BlockRuns* block_runs = nullptr;
  bool flow_page_mode = false;
  bool after_break = false;
  bool in_fixed_element = false;
  bool beside_floats = false;
  // The space before of the paragraph after the floats being written: a picture's
  // keep-with-anchor block standing first on a page would keep the engine from dropping it.
  std::optional<double> anchor_space_before;
  // Columns of unequal width are filled at layout: their paragraphs go as words that a
  // column can cut, `column_pieces` taking the words of the paragraph just written.
  bool column_words = false;
  bool column_words_pending = false;
  std::optional<std::string> column_pieces;
  // The body has shapes behind its text: each page's background draws those anchored on it.
  bool behind_layer = false;
  bool section_has_frame_boxes = false;
  bool next_block_is_generic_frame = false;
  bool wrote_right_to_left = false;
  // A slide's page rule set a fill, which later page rules would inherit.
  bool page_fill_in_force = false;
  // The last page rule gave that layer content: page-border lines or header objects.
  bool background_borders = false;
  bool foreground_borders = false;
  // The last page rule gave the page a header or footer. A later rule without one must
  // switch it off, or Typst keeps the earlier one.
  bool header_in_force = false;
  bool footer_in_force = false;
  VerticalAlignCode written_alignment = 0;
  std::uint8_t wrap_piece = 255;  // 255: the whole paragraph
  std::uint8_t number_format = 0;
  // Writers that keep further state of their own for one generation (table cells, page
  // set-up pairs, table flags) add it here, each starting at its initial value.
};

// How wide the lines of a block being written are: a top-level block of a section in
// columns of one width has its column's, every other block its container's.
inline std::optional<double> flow_line_width(const TypstGenContext& context) {
  if (context.block_depth == 1 && context.in_columns && !context.unequal_columns && context.content_width) {
    return context.content_width;
  }
  return context.container_width;
}

}  // namespace kestrevane::typst_gen
