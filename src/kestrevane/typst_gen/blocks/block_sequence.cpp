/*
 * Writes a slice of blocks as Typst markup in order and settles what each block's neighbours
 * change about it. write_block_sequence first gathers facts on the whole slice (border groups,
 * nearest flow blocks, ids of page-placed pictures), then walks it once, edits a copy of each
 * block and passes that to write_block_spaced. The helpers that change a block work on that copy,
 * so tests on neighbours keep reading the unedited styles. What one block leaves for the next
 * travels in `carry`, `in_group` and fields of the context, which have to be set before the block
 * they concern is written.
 */
#include "kestrevane/typst_gen/blocks/block_sequence.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "kestrevane/typst_gen/blocks/block_runs.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/flow_cuts.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen {
namespace {

template <class T>
bool sequence_holds(const model::Block& block) {
  return std::holds_alternative<T>(block.kind);
}

// Floats and placed drawings do count as flow here. One standing between two bordered paragraphs
// therefore parts them, while a page or column break is looked through.
bool is_flow_block(const model::Block& block) {
  return !sequence_holds<model::block::PageBreak>(block) && !sequence_holds<model::block::ColumnBreak>(block);
}

// A list gives null, so callers that accept lists ask list_first_paragraph as well.
const model::Paragraph* paragraph_of(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (const auto* caption = model::caption_of(block)) return &caption->paragraph;
  return nullptr;
}

model::Paragraph* paragraph_of(model::Block& block) {
  // The cast gives back the mutability that the caller's own block already has; the lookup itself
  // stays in one place.
  return const_cast<model::Paragraph*>(paragraph_of(static_cast<const model::Block&>(block)));
}

// Looks at the first item alone: if that one has no paragraphs the answer is null, even when later
// items have some.
const model::Paragraph* list_first_paragraph(const model::Block& block) {
  const auto* list = std::get_if<model::List>(&block.kind);
  if (!list || list->items.empty() || list->items.front().paragraphs.empty()) return nullptr;
  return &list->items.front().paragraphs.front();
}

// A paragraph's style, or that of a list's first paragraph.
model::ParagraphStyle* leading_style(model::Block& block) {
  if (auto* paragraph = paragraph_of(block)) return &paragraph->style;
  if (const auto* first = list_first_paragraph(block)) return &const_cast<model::Paragraph*>(first)->style;
  return nullptr;
}

// A missing spacing becomes the default one, so paragraphs_share_borders treats the two as equal.
model::Insets spacing_of(const model::ParagraphStyle& style) {
  return style.border_spacing.value_or(model::Insets{});
}

// How far a line reaches beyond the padding: half its width for a single stroke, three widths for
// a double one. A width of 1 gives 0.5 or 3.
double side_extent(const model::LineStyle& side) {
  return side.width * (side.dash == model::DashStyle::Double ? 3.0 : 0.5);
}

double round_hundredths(double value) { return std::round(value * 100.0) / 100.0; }

void write_outsets(std::string& out, const model::ParagraphStyle& style) {
  const model::Insets spacing = spacing_of(style);
  // The spacings go in right before left, but the pair comes back as (left, right).
  const auto [left, right] =
      border_group_horizontal_outsets(style.borders ? &*style.borders : nullptr, spacing.right, spacing.left);
  if (std::abs(left - right) < 0.0001) {
    out += ", outset: (x: " + pt(left) + ")";
  } else {
    out += ", outset: (left: " + pt(left) + ", right: " + pt(right) + ")";
  }
}

// The named left and right strokes, joined; empty when neither side is drawn.
std::string group_strokes(const model::ParagraphBorders& borders) {
  std::string joined;
  for (const auto& stroke : {format_named_border_stroke("left", borders.left),
                             format_named_border_stroke("right", borders.right)}) {
    // An undrawn or double side gives no text here, and must not leave a stray comma behind.
    if (!stroke) continue;
    if (!joined.empty()) joined += ", ";
    joined += *stroke;
  }
  return joined;
}

// Shapes and text boxes with a wrap of 2 or less are not gathered into the shared box; they take
// the ordinary path through write_block_spaced.
bool is_placed_drawing(const model::Block& block) {
  if (const auto* shape = std::get_if<model::PlacedShape>(&block.kind)) return shape->wrap > 2;
  if (const auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) return box->wrap > 2;
  return false;
}

bool table_lacks_room(const model::Block& block, bool wrap_ok, const TypstGenContext& context) {
  const auto* table = std::get_if<model::Box<model::FloatingTable>>(&block.kind);
  return table && float_table_lacks_wrap_room(**table, wrap_ok, context.content_width);
}

// Picks the floats that get context.pending_space. A table needs `from_paragraph` of exactly 1 and
// room beside it for text; a frame needs a wrap of exactly 2.
bool is_wrapped_float(const model::Block& block, bool wrap_ok, const TypstGenContext& context) {
  if (const auto* table = std::get_if<model::Box<model::FloatingTable>>(&block.kind)) {
    return (*table)->from_paragraph == 1 && !table_lacks_room(block, wrap_ok, context);
  }
  if (const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind)) return (*frame)->wrap == 2;
  return false;
}

// Finds the space after of the block that stands above the float at `i`, stepping back over other
// floats. Empty means a break or the start of the slice came first; 0.0 means there is a block
// above that has no spacing. Callers rely on the difference.
std::optional<double> float_preceding_space_after(std::span<const model::Block> blocks, std::size_t i,
                                                  bool wrap_ok, const TypstGenContext& context) {
  for (std::size_t j = i; j-- > 0;) {
    const model::Block& block = blocks[j];
    if (!is_flow_block(block)) return std::nullopt;
    const bool skipped = sequence_holds<model::Box<model::FloatingTable>>(block) || sequence_holds<model::Box<model::FrameBox>>(block) ||
                         sequence_holds<model::FloatingImage>(block) || sequence_holds<model::FloatingTextBox>(block) ||
                         sequence_holds<model::PlacedShape>(block);
    // A floating table without room beside it is not stepped over: it counts as the block above,
    // with its own spacing.
    if (skipped && !table_lacks_room(block, wrap_ok, context)) continue;
    const auto spacing = model::block_spacing(block);
    return spacing ? spacing->after : 0.0;
  }
  return std::nullopt;
}

// Group spans for every index in one pass, so that long runs of bordered paragraphs
// stay linear.
std::vector<std::optional<BorderGroup>> all_border_groups(std::span<const model::Block> blocks) {
  std::vector<std::optional<BorderGroup>> groups(blocks.size());
  std::size_t start = 0;
  while (start < blocks.size()) {
    const std::optional<BorderGroup> group = find_shared_border_group(blocks, start);
    if (!group) {
      ++start;
      continue;
    }
    // Every member gets the whole span, and the search resumes behind it. Five joined paragraphs
    // at 0 to 4 store {0, 5} five times, and the next lookup starts at 5.
    for (std::size_t k = group->start; k < group->end; ++k) groups[k] = group;
    start = group->end;
  }
  return groups;
}

// A `between` line alone does not count as a side.
bool has_border_side(const model::ParagraphStyle& style) {
  return style.borders && (style.borders->top || style.borders->bottom || style.borders->left || style.borders->right);
}

}  // namespace

// For a list the first paragraph of the first item decides. Kinds that hold neither a paragraph
// nor a list have no runs in this sense.
bool block_has_runs(const model::Block& block) {
  if (const auto* paragraph = paragraph_of(block)) return !paragraph->runs.empty();
  const auto* first = list_first_paragraph(block);
  return first && !first->runs.empty();
}

bool first_paragraph_style_flag(const model::Block& block) {
  if (const auto* paragraph = paragraph_of(block)) return paragraph->style.starts_after_break != 0;
  const auto* first = list_first_paragraph(block);
  return first && first->style.starts_after_break != 0;
}

// The block at `index` itself is not considered. An index past the end is clamped, so passing the
// size searches the whole slice.
std::optional<std::size_t> find_last_flow_block(std::span<const model::Block> blocks, std::size_t index) {
  for (std::size_t j = std::min(index, blocks.size()); j-- > 0;) {
    if (is_flow_block(blocks[j])) return j;
  }
  return std::nullopt;
}

// Both blocks need runs, so an empty paragraph ends a group even if its borders match. A list
// never joins one, as paragraph_of gives null for it.
bool paragraphs_share_borders(const model::Block& first, const model::Block& second) {
  if (!block_has_runs(first) || !block_has_runs(second)) return false;
  const model::Paragraph* a = paragraph_of(first);
  const model::Paragraph* b = paragraph_of(second);
  if (!a || !b || !a->style.borders || !b->style.borders) return false;
  // Exact comparison: a NaN width never equals itself, which the defaulted == gives.
  return *a->style.borders == *b->style.borders && spacing_of(a->style) == spacing_of(b->style);
}

// `index` may be any member of the group, as the span grows both ways from it: with blocks 2, 3
// and 4 joined, index 3 gives {2, 5}. A bordered paragraph on its own is no group.
std::optional<BorderGroup> find_shared_border_group(std::span<const model::Block> blocks, std::size_t index) {
  if (index >= blocks.size()) return std::nullopt;
  const model::Paragraph* paragraph = paragraph_of(blocks[index]);
  if (!paragraph || !paragraph->style.borders) return std::nullopt;
  std::size_t start = index;
  while (start > 0 && paragraphs_share_borders(blocks[start - 1], blocks[start])) --start;
  std::size_t end = index + 1;
  while (end < blocks.size() && paragraphs_share_borders(blocks[end - 1], blocks[end])) ++end;
  if (end - start < 2) return std::nullopt;
  return BorderGroup{start, end};
}

// Removes the edges that become inner ones when a neighbour shares the borders, and moves the room
// they took into the paragraph's spacing. It changes the block in place, so it must not run on a
// block that is still to be compared with its neighbours.
void strip_paragraph_border_sides(model::Block& block, bool strip_top, bool strip_bottom) {
  model::Paragraph* paragraph = paragraph_of(block);
  if (!paragraph || !paragraph->style.borders) return;
  model::ParagraphStyle& style = paragraph->style;
  model::Insets spacing = spacing_of(style);
  const std::optional<model::LineStyle> between = style.borders->between;
  // A negative or non-finite distance counts as 0, so it can't pull the line into the text or
  // spoil the sums below.
  const double between_space =
      std::isfinite(style.borders->between_space) ? std::max(0.0, style.borders->between_space) : 0.0;
  if (strip_top && between) {
    // Word draws the line between neighbours as the lower one's top, its space on both sides.
    style.borders->top = between;
    spacing.top = between_space;
    // The last step writes `spacing` back only where a spacing already exists; without this the
    // distance under the line would be lost.
    if (!style.border_spacing) style.border_spacing = model::Insets{};
  } else if (strip_top) {
    if (style.borders->top) {
      const double extra = spacing.top + side_extent(*style.borders->top);
      const std::optional<double> before = style.space_before_override ? style.space_before_override
                                                                       : style.space_before;
      if (extra > 0 && before && *before > 0) style.space_before_override = *before + extra;
    }
    style.borders->top.reset();
    spacing.top = 0;
  }
  if (strip_bottom) {
    style.borders->bottom.reset();
    spacing.bottom = 0;
    // A single line is stroked inside the lower one; a double one stands in this gap.
    const double below =
        between ? between_space + (between->dash == model::DashStyle::Double ? side_extent(*between) : 0.0) : 0.0;
    if (below > 0 && std::isfinite(below)) style.space_after = style.space_after.value_or(0.0) + below;
  }
  // Once no side is left, borders and spacing both go, so a paragraph that had just top and bottom
  // edges is written as an unbordered one.
  const model::ParagraphBorders& sides = *style.borders;
  if (!sides.top && !sides.bottom && !sides.left && !sides.right) {
    style.borders.reset();
    style.border_spacing.reset();
  } else if (style.border_spacing) {
    style.border_spacing = spacing;
  }
}

// Each side starts from 1.44 and grows by its spacing if a line other than a double one is drawn
// there: a left spacing of 4 gives 5.44. A missing or double side keeps 1.44, which fits
// format_named_border_stroke giving such a side no stroke.
std::pair<double, double> border_group_horizontal_outsets(const model::ParagraphBorders* borders,
                                                          double right_spacing, double left_spacing) {
  double left = 1.44;
  double right = 1.44;
  if (!borders) return {left, right};
  if (borders->left && borders->left->dash != model::DashStyle::Double) left = left_spacing + 1.44;
  if (borders->right && borders->right->dash != model::DashStyle::Double) right = right_spacing + 1.44;
  return {round_hundredths(left), round_hundredths(right)};
}

std::string format_border_stroke(const model::LineStyle& side) {
  const std::string color = shapes::rgb_text(side.color);
  // Solid, double and the alternative solid share the short form of width and colour; a double
  // line is thus not drawn as two here. Other styles need the dictionary form, which can name a
  // dash.
  switch (side.dash) {
    case model::DashStyle::Solid:
    case model::DashStyle::Double:
    case model::DashStyle::SolidAlt: return pt(side.width) + " + " + color;
    default:
      return "(paint: " + color + ", thickness: " + pt(side.width) + ", dash: \"" +
             std::string(shapes::dash_style_name(side.dash)) + "\")";
  }
}

std::optional<std::string> format_named_border_stroke(const char* name, const std::optional<model::LineStyle>& side) {
  if (!side || side->dash == model::DashStyle::Double) return std::nullopt;
  return std::string(name) + ": " + format_border_stroke(*side);
}

// Fills the space between two shaded paragraphs with a strip of the same fill, side strokes and
// outsets, so the colour runs on without a white band. Callers pass a finite height above 0.
// Without shading nothing is written and the space is not made up for.
void write_shaded_gap(std::string& out, const model::ParagraphStyle& style, double height) {
  if (!style.shading) return;
  out += "#block(width: 100%, height: " + pt(height) + ", above: 0pt, below: 0pt, fill: " +
         shapes::rgb_text(*style.shading);
  if (style.borders) {
    const std::string strokes = group_strokes(*style.borders);
    if (!strokes.empty()) out += ", stroke: (" + strokes + ")";
  }
  write_outsets(out, style);
  out += ")[#box(width: 0pt, height: 0pt)]";
}

// Lifts the space before out of the block so that the caller can write it as a fixed space after a
// break. It serves blocks with runs and shaded paragraphs, empty or not; in a list the first
// item's first paragraph gives it up.
std::pair<bool, double> take_block_space_before(model::Block& block, bool reduce) {
  const model::Paragraph* paragraph = paragraph_of(block);
  if (!block_has_runs(block) && !(paragraph && paragraph->style.shading)) return {false, 0.0};
  model::ParagraphStyle* style = leading_style(block);
  if (!style || !style->space_before) return {false, 0.0};
  double value = *style->space_before;
  style->space_before.reset();
  // A NaN is no space at all; it stays where it was, as a value not above 0 does.
  if (!(value > 0)) {
    style->space_before = value;
    return {false, 0.0};
  }
  // A space of 12 before and 8 after leaves 4. With 14 after, 0 is left: the block has still lost
  // its space before, and the flag tells the caller to write none.
  if (reduce) value = std::max(value - style->space_after.value_or(0.0), 0.0);
  return {value > 0 && std::isfinite(value), value};
}

// `continues_above` and `continues_below` say that a border group at that end of the slice goes on
// outside it, so its outer edge is stripped too. `more_follows` says that content comes after the
// slice. A failed write returns at once, with `out` holding what came before it.
ConvertOutcome<void> write_block_sequence(std::string& out, std::span<const model::Block> blocks,
                                          TypstGenContext& context, PendingSpace pending_space,
                                          bool continues_above, bool continues_below, bool more_follows) {
  const std::size_t count = blocks.size();
  std::optional<std::size_t> first_flow;
  std::optional<std::size_t> last_flow;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_flow_block(blocks[i])) continue;
    if (!first_flow) first_flow = i;
    last_flow = i;
  }
  const std::vector<std::optional<BorderGroup>> groups = all_border_groups(blocks);
  // The nearest flow block before and after each index, found once.
  std::vector<std::optional<std::size_t>> previous_flow(count);
  std::vector<std::optional<std::size_t>> next_flow(count);
  // Each entry builds on the one before it: for paragraph, page break, paragraph, entry 2 is 0, as
  // the break at 1 is passed over. Entry 0 stays empty.
  for (std::size_t i = 1; i < count; ++i) {
    previous_flow[i] = is_flow_block(blocks[i - 1]) ? std::optional<std::size_t>(i - 1) : previous_flow[i - 1];
  }
  // Filled from the back, as each entry depends on the one after it. The last entry stays empty,
  // and an empty slice never enters the loop.
  for (std::size_t i = count; i-- > 1;) {
    next_flow[i - 1] = is_flow_block(blocks[i]) ? std::optional<std::size_t>(i) : next_flow[i];
  }
  // Whether some block before each index has runs.
  std::vector<bool> runs_before(count + 1, false);
  for (std::size_t i = 0; i < count; ++i) runs_before[i + 1] = runs_before[i] || block_has_runs(blocks[i]);

  // Read once, before any block is written: write_block_spaced raises the depth while it writes,
  // so a sequence nested in a block gets false here.
  const bool wrap_ok = context.block_depth == 0 && context.flow_section;
  // Pictures placed down the page take their ids now: the text before them on their page
  // keeps clear of them as the text after them does.
  std::vector<std::optional<std::uint64_t>> page_float_ids(count);
  if (wrap_ok && !context.in_header_footer && !context.in_text_box) {
    for (std::size_t k = 0; k < count; ++k) {
      if (sequence_holds<model::FloatingImage>(blocks[k]) && is_page_placed_float(blocks[k])) {
        page_float_ids[k] = context.page_float_counter++;
      }
    }
  }
  // Lends `floats` the records of such pictures a little further on, up to a page break.
  const auto lend_page_floats = [&](std::size_t from) {
    std::vector<std::uint64_t> lent;
    constexpr std::size_t kLookahead = 40;
    // The fixed reach bounds the work per block, so a long slice does not rescan itself for every
    // paragraph.
    for (std::size_t k = from + 1; k < count && k <= from + kLookahead; ++k) {
      if (sequence_holds<model::block::PageBreak>(blocks[k])) break;
      if (!page_float_ids[k]) continue;
      const std::vector<FloatRecord> records = page_placed_picture_records(blocks[k], *page_float_ids[k], context);
      context.floats.insert(context.floats.end(), records.begin(), records.end());
      if (!records.empty()) lent.push_back(*page_float_ids[k]);
    }
    return lent;
  };
  const auto take_back = [&](const std::vector<std::uint64_t>& lent) {
    if (lent.empty()) return;
    // Each text block lends afresh, so records left in place would pile up as duplicates for the
    // blocks after it.
    std::erase_if(context.floats, [&](const FloatRecord& record) {
      return std::find(lent.begin(), lent.end(), record.id) != lent.end();
    });
  };
  BlockRuns::Sequence runs(context.block_runs, wrap_ok && !context.in_header_footer && !context.in_text_box);
  bool in_group = false;
  std::size_t group_end = 0;
  // Space already standing above the next block, to be taken off its own space before.
  double carry = 0.0;

  std::size_t i = 0;
  while (i < count) {
    // Taken before the separating line feed: the earlier block ends here and the next one starts
    // behind the line feed, so the separator belongs to neither.
    const std::size_t block_end = out.size();
    if (i > 0) out += "\n";
    runs.between(block_end, out.size(), in_group);
    if (pending_space.present && pending_space.index == i) write_space_after(out, pending_space.points);

    // Neighbouring placed drawings share one box without size, so they take no room in the flow.
    // The inner loop moves `i` itself, hence the `continue` without a step; `carry` stays as it is
    // for the block after them.
    if (is_placed_drawing(blocks[i])) {
      out += "#box(width: 0pt, height: 0pt)[\n";
      for (; i < count && is_placed_drawing(blocks[i]); ++i) {
        if (const auto* shape = std::get_if<model::PlacedShape>(&blocks[i].kind)) {
          if (!write_behind_text_shape(out, *shape, context)) write_placed_shape(out, *shape, context);
        } else {
          const auto& box = std::get<model::FloatingTextBox>(blocks[i].kind);
          auto written = write_floating_text_box_at_anchor(out, box, context, false, box.offset_y);
          if (!written) return written;
        }
      }
      out += "]\n";
      continue;
    }

    // Floats placed on the page by their anchor stand on the page where the paragraph after
    // them starts: a sticky block takes them there with it. The paragraph's space before
    // then counts from the block above, as it would with nothing between them.
    if (wrap_ok && !context.in_header_footer && !context.in_text_box && !in_group && is_page_placed_float(blocks[i])) {
      std::size_t end = i;
      while (end < count && is_page_placed_float(blocks[end])) ++end;
      const std::optional<double> above = float_preceding_space_after(blocks, i, wrap_ok, context);
      // The shared sticky block needs a block above whose space is known and a paragraph or
      // caption to stick to. Otherwise the floats go one at a time through the ordinary path
      // below.
      if (above && end < count && paragraph_of(blocks[end])) {
        std::string staged;
        // The floats are staged aside because this counter shows only afterwards whether one of
        // them ended a column. If it moved, the text goes out unwrapped and the next paragraph
        // keeps its full space before.
        const std::uint64_t column_ends = context.floats_ending_columns;
        for (std::size_t k = i; k < end; ++k) {
          if (k > i) staged += "\n";
          context.reserved_float_id = page_float_ids[k];
          auto written = write_block_spaced(staged, blocks[k], context);
          context.reserved_float_id.reset();
          if (!written) return written;
        }
        if (context.floats_ending_columns == column_ends) {
          out += "#block(sticky: true, above: 0pt, below: 0pt)[\n" + staged + "]\n";
          carry = *above;
        } else {
          out += staged;
          carry = 0.0;
        }
        i = end;
        continue;
      }
    }

    const model::Block& source = blocks[i];
    // One frame around the whole group draws the side lines without gaps between its paragraphs.
    // It carries left and right strokes alone; top and bottom stay with the first and last
    // paragraph. Indented paragraphs, or a group with no side to draw, get no such frame.
    if (!in_group && groups[i] && groups[i]->start == i) {
      const model::Paragraph* paragraph = paragraph_of(source);
      const auto nonzero = [](const std::optional<double>& v) { return v && *v != 0; };
      if (paragraph && !nonzero(paragraph->style.indent_left) && !nonzero(paragraph->style.indent_right) &&
          paragraph->style.borders) {
        const std::string strokes = group_strokes(*paragraph->style.borders);
        if (!strokes.empty()) {
          out += "#block(width: 100%, above: 0pt, below: 0pt, stroke: (" + strokes + ")";
          write_outsets(out, paragraph->style);
          out += ")[\n";
          group_end = groups[i]->end;
          in_group = true;
        }
      }
    }

    // All edits go to the copy, since the next block is still compared with the original.
    model::Block copy = source;
    // The nearest flow blocks are asked, so paragraphs joined across a page break lose their inner
    // edges too. Of three joined paragraphs the first loses its bottom, the middle one both edges
    // and the last its top.
    const bool strip_top = (continues_above && first_flow && i == *first_flow && groups[i] && groups[i]->start == i) ||
                           (previous_flow[i] && paragraphs_share_borders(blocks[*previous_flow[i]], source));
    const bool strip_bottom =
        (continues_below && last_flow && i == *last_flow && groups[i] && groups[i]->end == i + 1) ||
        (next_flow[i] && paragraphs_share_borders(source, blocks[*next_flow[i]]));
    strip_paragraph_border_sides(copy, strip_top, strip_bottom);

    model::Paragraph* copy_paragraph = paragraph_of(copy);
    if (carry > 0 && copy_paragraph && copy_paragraph->style.space_before) {
      // With 8 already standing above and 12 asked for, 4 remain, so the larger of the two counts
      // rather than their sum.
      copy_paragraph->style.space_before = std::max(*copy_paragraph->style.space_before - carry, 0.0);
    }
    double next_carry = 0.0;

    std::optional<double> gap;
    // Between joined shaded paragraphs the space after would show as a white band. It is taken out
    // of the style here and drawn as a shaded strip once the paragraph is written.
    if (strip_bottom && copy_paragraph && copy_paragraph->style.shading && copy_paragraph->style.space_after) {
      const double taken = *copy_paragraph->style.space_after;
      copy_paragraph->style.space_after.reset();
      if (taken > 0 && std::isfinite(taken)) gap = taken;
    }

    // Set for every block that gets this far, also to empty, so that a value meant for one float
    // can't reach a later block.
    context.pending_space =
        is_wrapped_float(source, wrap_ok, context) ? float_preceding_space_after(blocks, i, wrap_ok, context)
                                                   : std::nullopt;
    if (i + 1 < count) {
      const auto* next = std::get_if<model::Box<model::FrameBox>>(&blocks[i + 1].kind);
      context.next_block_is_generic_frame = next && (*next)->wrap != 2 && (*next)->anchor == 0;
    } else {
      context.next_block_is_generic_frame = false;
    }
    // write_inline_table leaves this for a frame box that follows it; another kind of block in
    // between ends its use.
    if (!sequence_holds<model::Box<model::FrameBox>>(source)) context.table_carry.reset();

    bool after_break = false;
    bool break_reduce = false;
    if (i > 0) {
      const model::Block& before = blocks[i - 1];
      // A column break always counts, a page break only if the paragraph after it is flagged for
      // it. A page break that opens the slice on a first page counts without the flag, but then
      // nothing is taken off the space.
      const bool by_break = sequence_holds<model::block::ColumnBreak>(before) ||
                            (sequence_holds<model::block::PageBreak>(before) && first_paragraph_style_flag(source));
      const bool by_first_page = i == 1 && context.first_page && sequence_holds<model::block::PageBreak>(blocks[0]);
      after_break = by_break || by_first_page;
      // Asks about the blocks before the break itself, not the break.
      break_reduce = by_break && runs_before[i - 1];
    }

    std::optional<double> trailing_gap;
    // The same strip for an empty shaded paragraph that ends the slice. Such a paragraph never
    // gets `gap`, because a bottom edge is stripped only from paragraphs with runs.
    if (copy_paragraph && copy_paragraph->runs.empty() && more_follows && !first_paragraph_style_flag(copy) &&
        i + 1 == count && copy_paragraph->style.shading && copy_paragraph->style.space_after) {
      const double taken = *copy_paragraph->style.space_after;
      copy_paragraph->style.space_after.reset();
      if (taken > 0 && std::isfinite(taken)) trailing_gap = taken;
    }

    // A run of kept paragraphs too long for a page breaks where the page ends, as in Word.
    if (keeps_with_next(source) && !kept_run_fits(blocks, i)) release_keep_with_next(copy);
    // The first of a run of such blocks looks ahead to the paragraph that follows the run and
    // stores its space before; the others of the run keep that value, and other blocks clear it.
    // After a break it stays empty, as that space is then written separately.
    if (!leaves_wrap_region(source)) {
      context.anchor_space_before.reset();
    } else if (i == 0 || !leaves_wrap_region(blocks[i - 1])) {
      std::size_t next = i + 1;
      while (next < count && leaves_wrap_region(blocks[next])) ++next;
      const model::Paragraph* anchor = next < count ? paragraph_of(blocks[next]) : nullptr;
      context.anchor_space_before = anchor && !after_break ? anchor->style.space_before : std::nullopt;
    }
    write_flow_cut_mark(out, source, context);
    const bool lends = paragraph_of(source) || sequence_holds<model::List>(source);
    const std::vector<std::uint64_t> lent = lends ? lend_page_floats(i) : std::vector<std::uint64_t>{};
    // The picture must be written under the id its records were lent with, or the text above and
    // below would refer to two different floats.
    context.reserved_float_id = page_float_ids[i];
    // The engine drops collapsible space at the top of a page or column, so the space before is
    // written as a fixed one. A second copy gives it up, which leaves `copy` whole for the strips
    // below.
    if (after_break) {
      model::Block second = copy;
      const auto [taken, points] = take_block_space_before(second, break_reduce);
      if (taken) write_space_after(out, points);
      auto written = write_block_spaced(out, second, context);
      if (!written) return written;
    } else {
      auto written = write_block_spaced(out, copy, context);
      if (!written) return written;
    }
    context.reserved_float_id.reset();
    take_back(lent);

    if (gap && copy_paragraph) {
      write_shaded_gap(out, copy_paragraph->style, *gap);
      // The strip stands for the space after, so the next block's space before counts just for
      // what it exceeds it by.
      next_carry = *gap;
    }
    if (trailing_gap && copy_paragraph) write_shaded_gap(out, copy_paragraph->style, *trailing_gap);

    if (in_group && group_end == i + 1) {
      out += "\n]\n";
      in_group = false;
    }
    carry = next_carry;
    ++i;
  }
  // Ends the last run; `between` has reported just the ends that lie between two blocks.
  runs.finish(out.size());
  return {};
}

ConvertOutcome<void> write_blocks(std::string& out, std::span<const model::Block> blocks, TypstGenContext& context,
                                  std::optional<CarriedSpace> carried, bool joins_before, bool joins_after,
                                  bool blocks_follow) {
  PendingSpace pending;
  if (carried) pending = PendingSpace{true, carried->index, carried->amount};
  return write_block_sequence(out, blocks, context, pending, joins_before, joins_after, blocks_follow);
}

// Reaches further than paragraph_of, as a list answers with its first item's first paragraph.
const model::Paragraph* first_paragraph_of_block(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (const auto* caption = model::caption_of(block)) return &caption->paragraph;
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    if (!list->items.empty() && !list->items.front().paragraphs.empty()) return &list->items.front().paragraphs.front();
  }
  return nullptr;
}

model::Paragraph* first_paragraph_of_block(model::Block& block) {
  return const_cast<model::Paragraph*>(first_paragraph_of_block(static_cast<const model::Block&>(block)));
}

// A list answers false even if its paragraphs have borders.
bool block_has_paragraph_borders(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return has_border_side(paragraph->style);
  if (const auto* caption = model::caption_of(block)) {
    return has_border_side(caption->paragraph.style);
  }
  return false;
}

// Unlike the overload with `reduce`, this one removes the space from the block even if nothing
// remains of it. 12 less a previous 8 gives 4; 8 less 12 gives an empty result, as does a
// remainder that isn't finite.
std::optional<double> take_block_space_before(model::Block& block, double previous, bool) {
  model::Paragraph* paragraph = first_paragraph_of_block(block);
  if (!paragraph || !paragraph->style.space_before) return std::nullopt;
  const double remaining = *paragraph->style.space_before - previous;
  paragraph->style.space_before.reset();
  if (!std::isfinite(remaining) || remaining <= 0) return std::nullopt;
  return remaining;
}

}  // namespace kestrevane::typst_gen
