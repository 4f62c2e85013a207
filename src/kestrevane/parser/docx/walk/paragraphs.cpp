/*
 * Converts the paragraphs, tables and content controls of a section into body items and builds the
 * section's page from them. convert_docx_children walks the elements in document order and hands
 * each paragraph to convert_paragraph_with_mark. That method reads and advances state shared
 * through the context, such as scan records, chart queues, SEQ counters and a pending deleted
 * mark, so each paragraph must be converted once and in order. The two automatic-spacing passes
 * edit the parsed body in place and take effect only if run before the conversion.
 * build_docx_flow_page groups the finished items into lists and adds columns, headers and footers.
 */
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/walk/table_style_layout.h"
#include "kestrevane/parser/docx/walk/table_style_text.h"

#include "kestrevane/parser/docx/walk/anchor_stacking.h"
#include "kestrevane/parser/docx/walk/automatic_color.h"
#include "kestrevane/parser/docx/walk/frames.h"
#include "kestrevane/parser/docx/walk/tables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "base/trim.h"
#include "base/utf8.h"
#include "kestrevane/parser/docx/walk/lists.h"
#include "kestrevane/parser/docx/walk/note_references.h"
#include "kestrevane/parser/docx/walk/paragraph_marks.h"
#include "kestrevane/parser/docx/walk/script_runs.h"
#include "kestrevane/parser/docx/walk/run_drawings.h"
#include "kestrevane/parser/docx/walk/docx_body.h"
#include "kestrevane/parser/docx/walk/docx_fields.h"
#include "kestrevane/parser/docx/walk/docx_lists.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/model/run_joining.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// Tables in cells and content controls deeper than this are dropped.
constexpr std::uint32_t kMaxContentDepth = 64;
// Word's automatic space before or after a paragraph: 14 pt.
constexpr double kAutomaticSpacingTwips = 280.0;

// An id the table does not know is treated like no id and falls back to the document defaults;
// null means those are missing too. The pointer refers into `styles`, which must outlive it.
const StyleRecord* paragraph_style_record(const DocxParagraph& paragraph, const StyleTable& styles) {
  if (paragraph.style_id) {
    const auto found = styles.find(*paragraph.style_id);
    if (found != styles.end()) return &found->second;
  }
  const auto defaults = styles.find(kDocDefaultsStyleId);
  return defaults == styles.end() ? nullptr : &defaults->second;
}

bool is_page_or_column_break(const DocxRunChild& child) {
  const auto* brk = std::get_if<DocxBreak>(&child);
  return brk && (brk->type == "page" || brk->type == "column");
}

// The visible text of run children, page fields as placeholders; `stack` carries the
// paragraph's open fields from run to run.
std::string run_children_text_with_fields(std::span<const DocxRunChild> children, FieldStack& stack) {
  std::string text;
  for (const DocxRunChild& child : children) {
    if (const auto* piece = std::get_if<DocxText>(&child)) {
      append_visible_piece(text, stack, piece->text);
    } else if (std::holds_alternative<DocxTabChar>(child)) {
      append_visible_piece(text, stack, "\t");
    } else if (const auto* line_break = std::get_if<DocxBreak>(&child)) {
      // The run loop of convert_paragraph_with_mark splits at page and column breaks outside
      // links, so it does not pass them here. A link's children come unsplit, and such a break
      // inside one is written as a break character like any other.
      append_visible_piece(text, stack, std::string(1, line_break_character(*line_break)));
    } else if (std::holds_alternative<DocxCarriageReturn>(child)) {
      append_visible_piece(text, stack, "\n");
    } else if (const auto* field = std::get_if<DocxFieldChar>(&child)) {
      if (field->type == "begin") begin_field(stack);
      if (field->type == "separate") separate_field(stack);
      if (field->type == "end") {
        if (const auto placeholder = end_field(stack)) qv::base::append_utf8(text, *placeholder);
      }
    } else if (const auto* instruction = std::get_if<DocxInstrText>(&child)) {
      field_kind_of_instruction(stack, instruction->text);
    }
  }
  return text;
}

// When the segment holds several SEQ instructions the last one wins, and the caller then counts
// once for the whole segment.
std::optional<std::string> segment_seq_identifier(std::span<const DocxRunChild> children) {
  std::optional<std::string> found;
  for (const DocxRunChild& child : children) {
    const auto* instruction = std::get_if<DocxInstrText>(&child);
    if (!instruction) continue;
    if (auto identifier = seq_field_identifier(instruction->text)) found = std::move(identifier);
  }
  return found;
}

// A paragraph that holds a TOC field and no visible text stands for the table itself.
std::optional<model::TocSource> table_of_contents_source(const DocxParagraph& paragraph) {
  // Works in two passes. The first instruction that parses as a table of contents is kept, then
  // the visible text of each run is checked, and anything but white space means the paragraph is
  // more than the table. Runs of a link are passed over both times, so linked text does not keep
  // the paragraph from standing for the table.
  std::optional<model::TocSource> source;
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run || run->hyperlink_id) continue;
    for (const DocxRunChild& run_child : run->children) {
      const auto* instruction = std::get_if<DocxInstrText>(&run_child);
      if (instruction) source = parse_docx_toc_instruction(instruction->text);
      if (source) break;
    }
    if (source) break;
  }
  if (!source) return std::nullopt;
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run || run->hyperlink_id) continue;
    FieldStack inert;
    if (!qv::base::trim_white_space(run_children_text_with_fields(run->children, inert)).empty()) return std::nullopt;
  }
  return source;
}

// Per fragment (split by page and column breaks outside links): whether it holds text,
// a tab or a line break, which decides if its pictures flow with the text.
std::vector<bool> fragment_content_plan(const DocxParagraph& paragraph) {
  std::vector<bool> plan{false};
  for (const DocxParagraphChild& child : paragraph.children) {
    if (std::holds_alternative<DocxMath>(child)) plan.back() = true;
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    for (const DocxRunChild& run_child : run->children) {
      if (is_page_or_column_break(run_child)) {
        // The plan must split exactly where convert_paragraph_with_mark raises its fragment
        // counter, or later pictures would read the entry of another fragment. Text, a page break
        // and a picture give {true, false}: the picture stands in a fragment of its own.
        if (!run->hyperlink_id) plan.push_back(false);
        continue;
      }
      const auto* text = std::get_if<DocxText>(&run_child);
      if (std::holds_alternative<DocxTabChar>(run_child) || std::holds_alternative<DocxBreak>(run_child) ||
          (text && !text->text.empty())) {
        plan.back() = true;
      }
    }
  }
  return plan;
}

// The paragraphs and tables of a text box, on the paragraph's own context; content past
// the nesting bound is dropped.
std::vector<model::Block> convert_text_box_content(const std::vector<DocxBodyElement>& content,
                                                   const ConversionTables& tables, DocxContext& context) {
  std::vector<model::Block> blocks;
  if (context.content_depth + 1 >= kMaxContentDepth) return blocks;
  ++context.content_depth;
  // With the flag cleared and a depth of at least 1, convert_table_paragraphs treats the tables in
  // here as nested ones, which carry no placement of their own. The flag is put back afterwards
  // for the rest of the body.
  const bool saved = std::exchange(context.in_body_control, false);
  std::vector<BodyItem> items = convert_docx_children(content, tables, context, context.content_depth);
  context.in_body_control = saved;
  --context.content_depth;
  // When the box's last paragraph has a deleted mark, no paragraph follows in the box to take its
  // runs. They get an item of their own here; left in the context, they would open the next
  // paragraph outside the box.
  if (auto pending = take_pending_paragraph_mark(context)) {
    items.emplace_back();
    items.back().blocks.push_back(std::move(*pending));
  }
  if (tables.numbering) return group_section_lists(std::move(items), *tables.numbering);
  for (BodyItem& item : items) {
    for (model::Block& block : item.blocks) blocks.push_back(std::move(block));
  }
  return blocks;
}

// Sets the context's scans and SmartArt slots aside while it lives, leaving empty ones;
// only the table styles of the style sheet, which belong to no one place, stay.
class DetachedScans {
 public:
  explicit DetachedScans(DocxContext& context) : context_(context) {
    std::swap(scans_, context_.scans);
    // The swap above took the whole of the scans, so this second one brings the style sheet back
    // into the context, where tables in the text box still need it.
    swap_style_sheet();
    std::swap(smartart_slots_, context_.smartart_slots);
  }
  ~DetachedScans() {
    // The style sheet has to return to the saved scans before these are swapped in. Without this
    // step the context would get its records back without their table styles, and the styles would
    // go down with this object.
    swap_style_sheet();
    std::swap(scans_, context_.scans);
    std::swap(smartart_slots_, context_.smartart_slots);
  }
  DetachedScans(const DetachedScans&) = delete;
  DetachedScans& operator=(const DetachedScans&) = delete;

 private:
  void swap_style_sheet() {
    std::swap(scans_.table_styles.styles, context_.scans.table_styles.styles);
    std::swap(scans_.table_styles.default_style_id, context_.scans.table_styles.default_style_id);
  }

  DocxContext& context_;
  DocxPartScans scans_;
  std::vector<SmartArtSlot> smartart_slots_;
};

void convert_segment_drawings(std::span<const DocxRunChild> segment, const ConversionTables& tables,
                              DocxContext& context, bool fragment_has_content, RunDrawings& out) {
  const TextBoxContentConverter content = [&](const std::vector<DocxBodyElement>& elements) {
    return convert_text_box_content(elements, tables, context);
  };
  // The part's scans pass over VML, so a VML text box reads none of their records: the
  // body's own stay where they are for the paragraphs after it.
  const TextBoxContentConverter vml_content = [&](const std::vector<DocxBodyElement>& elements) {
    DetachedScans detached(context);
    return convert_text_box_content(elements, tables, context);
  };
  for (const DocxRunChild& child : segment) {
    if (const auto* drawing = std::get_if<DocxDrawing>(&child)) {
      // The picture-anchor records count the drawings as the SmartArt slots number them.
      const SmartArtDrawing* smartart =
          smartart_for_drawing(context.smartart_slots, context.scans.picture_anchors.position);
      const model::Chart* chart = nullptr;
      if (drawing->kind == DocxDrawingKind::Chart && drawing->floating &&
          context.floating_charts_taken < context.floating_charts.size()) {
        chart = context.floating_charts[context.floating_charts_taken++];
      } else if (drawing->kind == DocxDrawingKind::Chart && !drawing->floating &&
                 context.inline_charts_taken < context.inline_charts.size()) {
        // The entry is used up even if the chart is dropped just below, so that the next inline
        // chart still gets its own. Floating and inline charts are counted apart, each in document
        // order, and a drawing past the end of its queue gets no chart.
        chart = context.inline_charts[context.inline_charts_taken++];
        // A chart printed as its table of values grows with its rows: it follows the paragraph.
        if (!chart_stands_in_line(*chart)) chart = nullptr;
      }
      // The resized copy exists only when there is a section box to measure against and the size
      // is relative to it; otherwise the drawing is used as it stands.
      const std::optional<DocxDrawing> sized =
          context.section_box ? resolve_relative_size(*drawing, *context.section_box) : std::nullopt;
      convert_run_drawing(sized ? *sized : *drawing, tables.images, context.scans, fragment_has_content, out, content,
                          smartart, chart);
    } else if (const auto* shape = std::get_if<DocxVmlShape>(&child)) {
      convert_run_vml_shape(*shape, tables.images, context.scans, out, vml_content, fragment_has_content);
    }
  }
}

bool is_ascii_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// After the SEQ number: what a table of captions lists.
std::string caption_entry_text(const std::vector<model::Run>& runs) {
  // The first run made of digits alone is taken as the number: the runs "Figure ", "3" and " Sales
  // by year" give "Sales by year". Without such a run the start stays at 0 and the entry is the
  // whole text.
  std::size_t start = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (is_ascii_digits(runs[i].text)) {
      start = i + 1;
      break;
    }
  }
  std::string text;
  for (std::size_t i = start; i < runs.size(); ++i) text += runs[i].text;
  return std::string(qv::base::trim_white_space(text));
}

// Where two paragraphs of one style meet, contextual spacing drops the gap between them;
// a following paragraph's space before is reduced by the space after that was dropped.
void apply_contextual_spacing(ContextualSpacing& scan, const std::optional<std::string>& style_id,
                              model::ParagraphStyle& style) {
  // The index is read before next() is called, so that it names this paragraph. It is the key
  // under which the dropped space is stored, and the following paragraph looks it up through
  // `previous_index`. Without flags the style is left unchanged.
  const std::size_t index = scan.cursor.position;
  const std::optional<ContextualSpacingFlags> flags = scan.cursor.next(style_id);
  if (!flags) return;
  if (flags->suppress_after) {
    // The amount has to be stored before it is overwritten with 0. A paragraph without a stated
    // space after stores nothing, and the next one then keeps its space before in full.
    if (style.space_after) scan.applied_spacing.insert_or_assign(index, *style.space_after);
    style.space_after = 0.0;
    style.space_after_lines.reset();
  }
  if (flags->suppress_before) {
    if (style.space_before) style.space_before = 0.0;
  } else if (flags->previous_suppresses_after && style.space_before) {
    const auto removed = scan.applied_spacing.find(flags->previous_index);
    if (removed != scan.applied_spacing.end()) {
      // With 10 pt dropped after the previous paragraph, a space before of 12 pt shrinks to 2 pt
      // and one of 6 pt to 0, since the result is held at zero or above.
      style.space_before = std::max(0.0, *style.space_before - removed->second);
    }
  }
}

// The engine's cost for a paragraph grows with the square of its styled elements, so a
// paragraph of thousands of runs has those that print alike joined. Shorter ones keep
// their runs: the engine shapes each apart, and joining would move glyphs on real pages.
constexpr std::size_t kJoinRunsPast = 1'000;

// Word lets the spaces that close a paragraph hang past its end: they neither carry its
// last word to a line of its own nor take room from it. Spaces that draw (underlined,
// struck, highlighted) stay. A paragraph of spaces alone is left with its mark, which then
// makes its line as in an empty paragraph.
void drop_closing_spaces(std::vector<model::Run>& runs) {
  // Walks from the end, and `k` is one past the run looked at. For the runs "end " and "  " the
  // second is all spaces and is passed over, the first is cut to "end", and the erase then removes
  // what follows it. Empty runs are passed over in the same way; a tab or line break counts as
  // text and ends the walk.
  for (std::size_t k = runs.size(); k > 0; --k) {
    model::Run& run = runs[k - 1];
    const model::TextStyle& style = run.style;
    const bool drawn = style.underline == model::TriState::On || style.strike == model::TriState::On ||
                       style.highlight.has_value();
    if (run.footnote || run.text_box || run.math || drawn) {
      // A run that has to stay ends the walk, but the blank runs after it are still removed.
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k), runs.end());
      return;
    }
    const std::size_t last = run.text.find_last_not_of(' ');
    if (last != std::string::npos) {
      run.text.erase(last + 1);
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k), runs.end());
      return;
    }
  }
  runs.clear();
}

model::Block finish_fragment(const model::ParagraphStyle& style, std::vector<model::Run> runs,
                             const std::optional<std::string>& seq_identifier) {
  if (runs.size() > kJoinRunsPast) model::join_alike_runs(runs);
  model::Paragraph paragraph{style, std::move(runs)};
  if (!seq_identifier) return model::Block{std::move(paragraph)};
  // Read from the runs before the next statement moves the paragraph into the block.
  std::string entry = caption_entry_text(paragraph.runs);
  return model::Block{model::CaptionParagraph{*seq_identifier, std::move(entry), std::move(paragraph)}};
}

// A list item of pictures alone keeps its marker: Word sets them on the item's line, the
// marker beside them.
void set_pictures_on_item_line(std::vector<model::Block>& blocks, const model::ParagraphStyle& style) {
  const auto sized_picture = [](const model::Block& block) {
    const auto* image = std::get_if<model::Image>(&block.kind);
    return image && image->width && image->height && *image->width > 0 && *image->height > 0;
  };
  // All or nothing: one block that is not a picture, or one picture without a positive size,
  // leaves the list as it was, because a box on the line needs both measures.
  if (blocks.empty() || !std::all_of(blocks.begin(), blocks.end(), sized_picture)) return;
  std::vector<model::Run> runs;
  for (model::Block& block : blocks) {
    const auto& image = std::get<model::Image>(block.kind);
    model::InlineTextBox box;
    box.width = *image.width;
    box.height = *image.height;
    // The size is copied into the box first, since this move takes the picture with it. Each
    // picture ends up in a run of its own, and together they form the one paragraph that the
    // caller can make the list item.
    box.blocks.push_back(std::move(block));
    model::Run run;
    run.text_box = std::move(box);
    runs.push_back(std::move(run));
  }
  blocks.clear();
  blocks.push_back(model::Block{model::Paragraph{style, std::move(runs)}});
}

model::Paragraph* fragment_paragraph(model::Block& block) {
  if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (auto* caption = model::caption_of(block)) return &caption->paragraph;
  return nullptr;
}

// Fragments of one paragraph split by breaks: only the first with text keeps the space
// before and first-line indent, only the last the space after.
void settle_fragments(std::vector<model::Block>& blocks) {
  std::vector<model::Paragraph*> fragments;
  for (model::Block& block : blocks) {
    if (model::Paragraph* paragraph = fragment_paragraph(block)) fragments.push_back(paragraph);
  }
  const auto has_runs = [](const model::Paragraph* p) { return !p->runs.empty(); };
  const auto first = std::find_if(fragments.begin(), fragments.end(), has_runs);
  // A paragraph with no text in any fragment keeps its spacing and indent as they are. Past this
  // point at least one fragment has runs, so the search from the end finds one as well.
  if (first == fragments.end()) return;
  const auto last = std::find_if(fragments.rbegin(), fragments.rend(), has_runs);
  bool break_start = false;
  for (model::Block& block : blocks) {
    // Only breaks ahead of the first fragment with text count. For a page break followed by text
    // the flag is set; for text, a page break and more text it is not.
    if (fragment_paragraph(block) == *first) break;
    if (std::holds_alternative<model::block::PageBreak>(block.kind) ||
        std::holds_alternative<model::block::ColumnBreak>(block.kind)) {
      break_start = true;
    }
  }
  for (model::Paragraph* fragment : fragments) {
    model::ParagraphStyle& style = fragment->style;
    if (fragment->runs.empty()) {
      // An empty fragment beside one with text gives up its spacing, so the paragraph's space is
      // not set twice.
      style.space_before.reset();
      style.space_after.reset();
      style.first_line_indent.reset();
      style.starts_after_break = 0;
      continue;
    }
    if (fragment == *first) {
      style.starts_after_break = break_start ? 1 : 0;
    } else {
      style.space_before.reset();
      style.first_line_indent.reset();
      style.starts_after_break = 0;
    }
    // With text, a page break and more text, the first fragment loses its space after and the
    // second keeps it. A lone fragment is both first and last and keeps everything.
    if (fragment != *last) style.space_after.reset();
  }
}

void flatten_paragraphs(const std::vector<DocxBodyElement>& children, std::vector<const DocxParagraph*>& out,
                        std::uint32_t depth) {
  if (depth >= kMaxContentDepth) return;
  for (const DocxBodyElement& child : children) {
    if (child.kind == DocxBodyKind::Paragraph) out.push_back(&child.paragraph);
    if (child.kind == DocxBodyKind::StructuredDocumentTag) flatten_paragraphs(child.content, out, depth + 1);
    if (child.kind == DocxBodyKind::Table && child.table) {
      for (const DocxTableRow& row : (*child.table)->rows) {
        for (const DocxTableCell& cell : row.cells) flatten_paragraphs(cell.content, out, depth + 1);
      }
    }
  }
}

std::optional<model::HeaderFooter> lookup(const HeaderFooterMap* map, const std::vector<DocxHeaderFooterReference>& refs,
                                          std::string_view type) {
  if (!map) return std::nullopt;
  for (const DocxHeaderFooterReference& reference : refs) {
    if (reference.type != type) continue;
    const auto found = map->find(reference.id);
    if (found != map->end()) return found->second;
    // The first reference of the type decides. If its part is not in the map the result is none,
    // and later references of the same type are not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

// What resolve_side reads for one side, header or footer. The members refer to the section's and
// the sources' own objects, so it must not outlive the call.
struct SideSources {
  const std::vector<DocxHeaderFooterReference>& refs;
  const HeaderFooterMap* map = nullptr;
  const std::optional<model::HeaderFooter>& previous;
  const std::optional<model::HeaderFooter>& previous_first;
  const std::optional<model::HeaderFooter>& previous_even;
};

// Where resolve_side writes. `first_state` is kept apart from `first` because it is filled even
// when the section has no title page, so that a first-page part can pass through such a section to
// a later one.
struct SideSlots {
  std::optional<model::HeaderFooter>& main;
  std::optional<model::HeaderFooter>& first;
  std::optional<model::HeaderFooter>& even;
  std::optional<model::HeaderFooter>& first_state;
};

// The section's own reference, else the previous section's; a first-page or even-page
// part never stands in for it: Word leaves those pages blank. A title page gets its
// first-page variant, blank when it has none. With different odd and even pages the even
// ones follow the same chain, blank when no section has one, as Word leaves them.
void resolve_side(const SideSources& in, bool title_page, bool even_and_odd, double distance, SideSlots out) {
  out.main = lookup(in.map, in.refs, "default");
  if (!out.main) out.main = in.previous;
  if (out.main) out.main->distance = distance;
  out.first_state = lookup(in.map, in.refs, "first");
  if (!out.first_state) out.first_state = in.previous_first;
  if (out.first_state) out.first_state->distance = distance;
  if (title_page) out.first = out.first_state ? *out.first_state : model::HeaderFooter{};
  if (!even_and_odd) return;
  out.even = lookup(in.map, in.refs, "even");
  if (!out.even) out.even = in.previous_even;
  if (!out.even) out.even = model::HeaderFooter{};
  out.even->distance = distance;
}

// Text boxes whose anchors count from the margins or their paragraph, placed on this
// section's page; a paragraph's box counts from where the header or footer starts.
void place_section_text_boxes(std::optional<model::HeaderFooter>& part, const model::FlowPage& page, bool footer) {
  if (!part) return;
  const double distance = part->distance.value_or(0.0);
  const double content = page.width - page.margin_left - page.margin_right;
  std::vector<model::AnchorPlacement*> placements;
  for (model::ParagraphFragment& fragment : part->paragraphs) {
    if (fragment.placement && fragment.placement->section_relative) placements.push_back(&*fragment.placement);
  }
  // The shapes of VML boxes stand where their text does.
  for (model::AnchoredObject& object : part->anchored) {
    if (object.placement.section_relative) placements.push_back(&object.placement);
  }
  for (model::AnchorPlacement* each : placements) {
    model::AnchorPlacement& placement = *each;
    if (placement.h_anchor == 1) {
      double x = placement.x.value_or(0.0);
      // Alignment counts only when no offset is stated. On a page 612 pt wide with margins of 72
      // pt the content is 468 pt wide, so a centred box of 100 pt gets 184, and 256 once the left
      // margin is added.
      if (!placement.x && placement.width) {
        const double room = content - *placement.width;
        if (placement.h_align == 1) x = room * 0.5;
        if (placement.h_align == 2) x = room;
      }
      placement.x = page.margin_left + x;
    }
    if (placement.v_anchor == 1) {
      placement.y = page.margin_top + placement.y.value_or(0.0);
    } else if (placement.v_anchor == 2) {
      // A footer is measured up from the page's bottom edge: on a 792 pt page with a distance of
      // 36 pt, a box 20 pt high starts at 736. The box's height is taken off so that it ends at
      // that distance.
      const double top = footer ? page.height - distance - placement.height.value_or(0.0) : distance;
      placement.y = top + placement.y.value_or(0.0);
    }
    // The position now counts from the page's edges. Clearing the flags keeps another pass over
    // the same part from adding the margins a second time.
    placement.h_anchor = 0;
    placement.v_anchor = 0;
    placement.section_relative = false;
  }
}

void resolve_headers_footers(const DocxSectionProperties& section, const HeaderFooterSources& sources,
                             model::FlowPage& page, HeaderFooterState& state) {
  const bool title_page = section.title_page.value_or(false);
  // Header and footer margins are in twentieths of a point, so 720 becomes 36 pt; a missing one
  // counts as 0. The previous sections' parts come in through `sources`, and this section's
  // first-page parts go out through `state`.
  resolve_side({section.headers, sources.headers, sources.previous_header, sources.previous_first.first_header,
                sources.previous_even_header},
               title_page, sources.even_and_odd, section.margin_header.value_or(0) / 20.0,
               {page.header, page.first_header, page.even_header, state.first_header});
  resolve_side({section.footers, sources.footers, sources.previous_footer, sources.previous_first.first_footer,
                sources.previous_even_footer},
               title_page, sources.even_and_odd, section.margin_footer.value_or(0) / 20.0,
               {page.footer, page.first_footer, page.even_footer, state.first_footer});
  // The boxes can be placed only now, when each part carries its distance. The page's size and
  // margins must have been set by the caller.
  place_section_text_boxes(page.header, page, false);
  place_section_text_boxes(page.first_header, page, false);
  place_section_text_boxes(page.even_header, page, false);
  place_section_text_boxes(page.footer, page, true);
  place_section_text_boxes(page.first_footer, page, true);
  place_section_text_boxes(page.even_footer, page, true);
}

// The list a paragraph is an item of, by its own numbering or its style's: numbering
// instances over one abstract definition count as one list.
std::optional<ListIdentity> list_of(const DocxParagraph& paragraph, const std::vector<DocxStyle>& style_records,
                                    const NumberingDefinitions& numbering_definitions) {
  const DocxNumberingReference* numbering = paragraph.numbering ? &*paragraph.numbering : nullptr;
  if (!numbering && paragraph.style_id) {
    const auto record = std::find_if(style_records.begin(), style_records.end(),
                                     [&](const DocxStyle& s) { return s.id == *paragraph.style_id; });
    if (record != style_records.end() && record->numbering) numbering = &*record->numbering;
  }
  // Numbering of the paragraph's own is taken even when its id is 0, which means no list. Such a
  // paragraph therefore leaves the list its style would have put it in.
  if (!numbering || !numbering->num_id || *numbering->num_id == 0) return std::nullopt;
  const auto definition = numbering_definitions.find(*numbering->num_id);
  // The first field keeps the two kinds of id apart: numbering 5 without a definition must not
  // compare equal to the abstract definition 5.
  if (definition == numbering_definitions.end()) return ListIdentity{1, *numbering->num_id};
  return ListIdentity{0, definition->second.abstract_id};
}

struct AutomaticSpacing {
  bool before = false;
  bool after = false;
};

// The style's flags hold until the paragraph states a space itself. Then the paragraph's own flag
// takes over for that side, even if it is false, and the other side still follows the style.
AutomaticSpacing automatic_spacing(const DocxParagraph& paragraph, const StyleTable& styles) {
  AutomaticSpacing out;
  if (const StyleRecord* style = paragraph_style_record(paragraph, styles)) {
    out.before = style->before_automatic;
    out.after = style->after_automatic;
  }
  if (const auto& spacing = paragraph.properties.spacing) {
    if (spacing->before) out.before = spacing->before_automatic;
    if (spacing->after) out.after = spacing->after_automatic;
  }
  return out;
}

void drop_automatic_space_in_lists(std::vector<DocxBodyElement>& elements, const StyleTable& styles,
                                   const std::vector<DocxStyle>& style_records,
                                   const NumberingDefinitions& numbering, std::uint32_t depth) {
  if (depth >= kMaxContentDepth) return;
  // Points into `elements`, which is not resized here; the recursion works on the nested lists, so
  // the pointer stays good.
  DocxParagraph* previous = nullptr;  // an item of `previous_list`
  ListIdentity previous_list{};
  for (DocxBodyElement& element : elements) {
    if (element.kind == DocxBodyKind::StructuredDocumentTag) {
      drop_automatic_space_in_lists(element.content, styles, style_records, numbering, depth + 1);
    } else if (element.kind == DocxBodyKind::Table && element.table) {
      for (DocxTableRow& row : (*element.table)->rows) {
        for (DocxTableCell& cell : row.cells) {
          drop_automatic_space_in_lists(cell.content, styles, style_records, numbering, depth + 1);
        }
      }
    }
    if (element.kind != DocxBodyKind::Paragraph) {
      // A table or content control between two items ends the run, and the automatic space on both
      // sides of it stays.
      if (element.kind == DocxBodyKind::Table || element.kind == DocxBodyKind::StructuredDocumentTag) previous = nullptr;
      continue;
    }
    DocxParagraph& paragraph = element.paragraph;
    const std::optional<ListIdentity> list = list_of(paragraph, style_records, numbering);
    // Only the gap between two neighbouring items is closed, from both sides. Of three items in a
    // row, the first keeps its space before and the last its space after, so the list as a whole
    // still stands apart from the text.
    if (previous && list && *list == previous_list) {
      if (automatic_spacing(*previous, styles).after) {
        if (!previous->properties.spacing) previous->properties.spacing.emplace();
        // A stated 0 is written instead of clearing the field, because an absent value would let
        // the style's automatic space apply again.
        previous->properties.spacing->after = 0.0;
        previous->properties.spacing->after_automatic = false;
      }
      if (automatic_spacing(paragraph, styles).before) {
        if (!paragraph.properties.spacing) paragraph.properties.spacing.emplace();
        paragraph.properties.spacing->before = 0.0;
        paragraph.properties.spacing->before_automatic = false;
      }
    }
    previous = list ? &paragraph : nullptr;
    if (list) previous_list = *list;
  }
}

}  // namespace

// This has to come after inherit_automatic_spacing. That pass would take the 0 written here for a
// plain stated space and, under a style with automatic spacing, set it back to 280.
void drop_automatic_space_in_lists(std::vector<DocxBodyElement>& body, const StyleTable& styles,
                                   const std::vector<DocxStyle>& style_records, const NumberingDefinitions& numbering) {
  drop_automatic_space_in_lists(body, styles, style_records, numbering, 0);
}

namespace {

// The numbering that makes the paragraph a list item, its own or its style's; none when
// it is no list item.
const DocxNumberingReference* list_numbering(const DocxParagraph& paragraph, const ConversionTables& tables) {
  // As in list_of, the paragraph's own numbering hides the style's even when its id is 0. The
  // pointer refers into the paragraph or the style records, so both must outlive its use.
  const DocxNumberingReference* numbering = paragraph.numbering ? &*paragraph.numbering : nullptr;
  if (!numbering && paragraph.style_id && tables.style_records) {
    const auto record = std::find_if(tables.style_records->begin(), tables.style_records->end(),
                                     [&](const DocxStyle& s) { return s.id == *paragraph.style_id; });
    if (record != tables.style_records->end() && record->numbering && record->numbering->num_id) {
      numbering = &*record->numbering;
    }
  }
  return numbering && numbering->num_id && *numbering->num_id != 0 ? numbering : nullptr;
}

void inherit_automatic_spacing(std::vector<DocxBodyElement>& elements, const StyleTable& styles, std::uint32_t depth) {
  if (depth >= kMaxContentDepth) return;
  bool leading = true;
  for (DocxBodyElement& element : elements) {
    if (element.kind == DocxBodyKind::StructuredDocumentTag) {
      inherit_automatic_spacing(element.content, styles, depth + 1);
    } else if (element.kind == DocxBodyKind::Table && element.table) {
      for (DocxTableRow& row : (*element.table)->rows) {
        for (DocxTableCell& cell : row.cells) inherit_automatic_spacing(cell.content, styles, depth + 1);
      }
    }
    if (element.kind != DocxBodyKind::Paragraph) continue;
    DocxParagraph& paragraph = element.paragraph;
    // The top of the body or a cell has no automatic space before, as Word has none there.
    const bool top = std::exchange(leading, false);
    auto& spacing = paragraph.properties.spacing;
    // A paragraph that states no spacing has nothing that could hide the style's automatic value,
    // so it is skipped.
    const StyleRecord* style = spacing ? paragraph_style_record(paragraph, styles) : nullptr;
    if (!style) continue;
    if (style->before_automatic && spacing->before && !spacing->before_automatic_stated && !top) {
      spacing->before = kAutomaticSpacingTwips;
      spacing->before_automatic = true;
    }
    // A paragraph that states a space after of 100 twips under a style with automatic spacing gets
    // 280, or 14 pt. If it states the automatic setting itself, whichever way, its own word
    // stands.
    if (style->after_automatic && spacing->after && !spacing->after_automatic_stated) {
      spacing->after = kAutomaticSpacingTwips;
      spacing->after_automatic = true;
    }
  }
}

}  // namespace

void inherit_automatic_spacing(std::vector<DocxBodyElement>& body, const StyleTable& styles) {
  inherit_automatic_spacing(body, styles, 0);
}

// Works in stages: the style is merged with the scan records, the children become runs and blocks,
// the last fragment is closed, and the blocks are wrapped as body items. The styles, character
// styles and theme fonts in `tables` are used without a test and must be set. The result holds at
// least one item, though its block list may be empty.
std::vector<BodyItem> convert_paragraph_with_mark(const DocxParagraph& paragraph, const ConversionTables& tables,
                                                  DocxContext& context) {
  const StyleRecord* style = paragraph_style_record(paragraph, *tables.styles);
  model::Paragraph out;
  std::optional<std::vector<model::TabStop>> direct_tabs;
  if (paragraph.properties.tabs) direct_tabs = convert_docx_tab_stops(*paragraph.properties.tabs);
  model::ParagraphStyle direct = convert_docx_paragraph_properties(paragraph.properties);
  // The object model drops the paragraph's shading and direction; the part's scan keeps
  // them. The paragraph's records come first, before those of its drawings' text boxes.
  if (auto shading = context.scans.shading.next(paragraph.style_id)) direct.shading = *shading;
  // Each scan is asked once for each paragraph, also when the answer goes unused. Skipping one of
  // these calls would hand the paragraphs after this one the wrong records.
  if (const auto bidi = context.scans.bidi.next(paragraph.style_id); bidi && *bidi) {
    direct.right_to_left = model::TriState::On;
  }
  if (const auto wrap = context.scans.word_wrap.next(paragraph.style_id)) direct.tri_state = *wrap;
  const std::optional<bool> mark_deleted = context.scans.deleted_marks.next(paragraph.style_id);
  // These must be noted before the merge. It takes `direct` over and fills its gaps from the
  // style, and after that nothing tells what the paragraph itself stated.
  const bool states_space_after = direct.space_after.has_value() || direct.space_after_lines.has_value();
  const bool states_line_spacing = direct.line_spacing.has_value();
  const StatedLayout stated = stated_layout(direct);
  out.style = merge_paragraph_style(std::move(direct), direct_tabs, style);
  // Off or on for the section's grid: without one the paragraph's own word means nothing.
  if (!context.grid_snaps) {
    out.style.snap_to_grid = model::TriState::NotSet;
  } else if (out.style.snap_to_grid != model::TriState::Off) {
    out.style.snap_to_grid = model::TriState::On;
  }
  // The fallback spacing applies only where neither the paragraph nor its style states the
  // property; a style that states it wins even if the merged value looks like a default.
  if (context.fallback_space_after && !states_space_after && (!style || !style->states_space_after)) {
    out.style.space_after = *context.fallback_space_after;
  }
  if (context.fallback_line_spacing && !states_line_spacing && (!style || !style->states_line_spacing)) {
    out.style.line_spacing = *context.fallback_line_spacing;
  }
  if (!context.fallback_layout.empty()) {
    lay_table_layout_under(out.style, context.fallback_layout, stated, style,
                           list_numbering(paragraph, tables) != nullptr);
  }
  for (auto [lines, points] : {std::pair{&out.style.space_before_lines, &out.style.space_before},
                               std::pair{&out.style.space_after_lines, &out.style.space_after}}) {
    // A space given in lines replaces one given in points: half a line on a spacing line of 15.6
    // pt comes to 7.8 pt before the bound is applied. The line value is then cleared, so later
    // steps have to deal with points alone.
    if (!*lines) continue;
    *points = bounded_paragraph_spacing(**lines * context.spacing_line);
    lines->reset();
  }
  const bool style_known = (paragraph.style_id && tables.styles->count(*paragraph.style_id) > 0) ||
                           tables.styles->count(kDocDefaultsStyleId) > 0;
  if (out.style.tri_state == model::TriState::NotSet && !style_known) out.style.tri_state = model::TriState::Off;
  if (!out.style.space_after && !out.style.space_after_lines) {
    // Reached only when neither the paragraph, its style nor a fallback has given a space after.
    out.style.space_after = tables.zero_default_space_after ? 0.0 : 8.0;
  }
  // Comes after the other spacing steps, because it drops or reduces the values they settle on,
  // and before the picture placement, which is taken from the style as it then stands.
  apply_contextual_spacing(context.scans.contextual_spacing, paragraph.style_id, out.style);
  PictureParagraphPlacement picture_placement = picture_paragraph_placement(out.style);
  model::TextStyle base = style ? style->text_style : model::TextStyle{};
  if (context.fallback_text_style) lay_table_text_under(base, *context.fallback_text_style, tables.default_text_style);
  // What the object model loses of each run: small capitals, ligatures and VML rules.
  RunScanCursor run_scan{context.scans.runs.next(paragraph.style_id).value_or(RunScanParagraph{}).runs};
  std::vector<model::HorizontalRule> horizontal_rules;
  struct ScannedRun {
    bool small_caps = false;
    std::optional<model::LigatureSet> ligatures;
  };
  ScannedRun scanned;
  // Called once for each run, links included, before make_run, which reads `scanned`. The cursors
  // are moved here and not in make_run because that one may be called several times for one run:
  // for its text and again for each note it refers to.
  const auto scan_run = [&](const DocxRun& run) {
    scanned.small_caps = next_small_caps(context.scans.small_caps);
    RunScanMatch match = match_run_scan(run_scan, run.children);
    scanned.ligatures = std::move(match.ligatures);
    for (model::HorizontalRule& rule : match.horizontal_rules) horizontal_rules.push_back(rule);
  };
  // Builds on the paragraph's base style and lays the run's own over it; the steps after the
  // overlay correct that result and so must follow it. A run without properties goes through the
  // same path with empty ones.
  const auto make_run = [&](const DocxRun& run, std::string text) {
    model::Run converted;
    converted.style = base;
    DocxRunProperties properties = run.properties.value_or(DocxRunProperties{});
    // Word shows a contents entry in its contents style: the entry's link keeps no
    // Hyperlink look of its own, only what the run states directly.
    if (style && style->contents_entry && properties.style) {
      const auto character = tables.styles->find(*properties.style);
      // `properties` is a copy, so the parsed run keeps its style. With the style gone here, the
      // search for a raise below passes over the character style too.
      if (character != tables.styles->end() && character->second.hyperlink_style) properties.style.reset();
    }
    const model::TextStyle own = resolve_docx_run_style(properties, scanned.small_caps, std::nullopt,
                                                        *tables.character_styles, *tables.theme_fonts);
    model::overlay_text_style(converted.style, own);
    // An explicit automatic colour undoes the style's colour: black, or white on a dark fill.
    if (run.properties && run.properties->color == "auto") converted.style.color.reset();
    if (scanned.ligatures) converted.style.ligatures = scanned.ligatures;
    // The run's own raise, else its character style's, else its paragraph style's.
    std::optional<double> position = properties.position;
    if (!position && properties.style) {
      if (const auto character = tables.styles->find(*properties.style); character != tables.styles->end()) {
        position = character->second.position;
      }
    }
    if (!position && style) position = style->position;
    // The position is in half points, and the shift is a fraction of the font size: 6 at a size of
    // 12 pt gives 3 / 12 = 0.25. Without a positive size there is nothing to divide by, and the
    // run stays on the baseline.
    if (position && *position != 0 && converted.style.size && *converted.style.size > 0) {
      // Word's own bound: 1,584 pt either way.
      const double shift = std::clamp(*position * 0.5, -1584.0, 1584.0) / *converted.style.size;
      if (std::isfinite(shift)) converted.style.baseline_shift = shift;
    }
    // Text in a symbol font shows the characters of its picture glyphs.
    if (converted.style.font_family) {
      if (auto shown = drawingml::symbol_font_text(*converted.style.font_family, text)) text = std::move(*shown);
    }
    converted.text = std::move(text);
    return converted;
  };

  // The complex-script face, size, bold and italic: the paragraph style's, the character
  // style's, the run's own.
  const auto complex_script_of = [&](const DocxRun& run) {
    ComplexScriptStyle complex = style ? style->complex : ComplexScriptStyle{};
    const DocxRunProperties properties = run.properties.value_or(DocxRunProperties{});
    if (properties.style) {
      if (const auto character = tables.styles->find(*properties.style); character != tables.styles->end()) {
        lay_complex_script(complex, character->second.complex);
      }
    }
    lay_complex_script(complex, properties, *tables.theme_fonts);
    return complex;
  };

  // The look of the paragraph mark. Besides the mark's own line it serves the list marker, the
  // line a picture is set on and the test for pictures that float alone.
  model::TextStyle mark_style = base;
  model::overlay_text_style(mark_style, resolve_docx_run_style(paragraph.mark_run_properties.value_or(DocxRunProperties{}),
                                                               false, std::nullopt, *tables.character_styles,
                                                               *tables.theme_fonts));
  const std::optional<model::LineSpacing>& picture_line = out.style.line_spacing;
  // A line multiple needs a font to multiply, so it is passed on to pictures only when the mark's
  // face and size are both known. Multiples of 1 or less are not passed on.
  if (picture_line && picture_line->rule == 0 && picture_line->value > 1.0 && mark_style.font_family &&
      mark_style.size) {
    if (!picture_placement.spacing) picture_placement.spacing.emplace();
    picture_placement.spacing->line_multiple = picture_line->value;
    picture_placement.spacing->line_family = mark_style.font_family;
    picture_placement.spacing->line_size = *mark_style.size;
  }
  if (context.grid_snaps && out.style.snap_to_grid == model::TriState::On) {
    if (!picture_placement.spacing) picture_placement.spacing.emplace();
    picture_placement.spacing->grid_pitch = context.spacing_line;
  }
  std::vector<model::Block> blocks;
  // The paragraph's own setting wins over the style's, also when it is false, which is how a
  // single heading can stay on the page although its style breaks before it. The break comes first
  // in `blocks`, ahead of a table of contents as well.
  if (paragraph.properties.page_break_before.value_or(style && style->page_break_before.value_or(false))) {
    blocks.push_back(model::Block{model::block::PageBreak{}});
  }
  // Leaves before the pending mark is taken, so runs carried over from a deleted mark wait for the
  // next paragraph that has text of its own kind.
  if (auto toc = table_of_contents_source(paragraph)) {
    blocks.push_back(model::Block{model::block::TableOfContents{std::move(*toc)}});
    std::vector<BodyItem> items;
    items.push_back(BodyItem{0, std::move(blocks), std::nullopt, 0});
    return items;
  }
  std::vector<model::Run> runs;
  // A paragraph whose mark was deleted opens this one with its runs.
  if (auto pending = take_pending_paragraph_mark(context)) {
    if (auto* carried = std::get_if<model::Paragraph>(&pending->kind)) runs = std::move(carried->runs);
  }
  FieldStack fields{{}, true};
  std::optional<std::string> seq_identifier;
  bool break_emitted = false;
  std::vector<bool> fragment_plan = fragment_content_plan(paragraph);
  // Carried runs count as text of the first fragment, though the plan, made from this paragraph's
  // children alone, does not know them.
  if (!runs.empty()) fragment_plan.front() = true;
  std::size_t fragment_counter = 0;
  const auto fragment_has_content = [&] {
    return fragment_counter < fragment_plan.size() && fragment_plan[fragment_counter];
  };
  RunDrawings drawings;
  BlockStacking stacking;
  bool pictures_emitted = false;
  bool paragraph_emitted = false;
  bool floating_box_emitted = false;
  // Text boxes, shapes and groups stand after the text before them.
  const auto place_floating_blocks = [&] {
    if (drawings.floating_blocks.empty()) {
      // Pictures that wait with no floating block beside them are only noted here. They are set
      // down at the next break or floating block, or at the end of the paragraph.
      if (!drawings.pending_images.empty()) pictures_emitted = true;
      return;
    }
    // The order in `blocks` is waiting pictures, then the text gathered so far as a fragment, then
    // the floating blocks. Later text starts a new fragment, but the fragment counter stays where
    // it is, because it counts breaks only.
    flush_pending_images(blocks, drawings.pending_images, picture_placement);
    if (!runs.empty()) {
      blocks.push_back(finish_fragment(out.style, std::move(runs), seq_identifier));
      runs.clear();
      paragraph_emitted = true;
    }
    drawings.floating_stack.resize(drawings.floating_blocks.size());
    // The size is read before the blocks are appended, since it is the index the first of them
    // will get. The resize above makes sure that there is one stack entry for each block.
    stacking.place(blocks.size(), drawings.floating_stack);
    for (model::Block& block : drawings.floating_blocks) {
      if (std::holds_alternative<model::FloatingTextBox>(block.kind) ||
          std::holds_alternative<model::PlacedShape>(block.kind)) {
        floating_box_emitted = true;
      }
      blocks.push_back(std::move(block));
    }
    drawings.floating_blocks.clear();
    drawings.floating_stack.clear();
    pictures_emitted = true;
  };
  // Called after the segment's text has been added, so that the inline objects follow it, boxes
  // before pictures. The lists are emptied so that the next segment does not add them again.
  const auto take_inline_pictures = [&] {
    for (model::Run& box : drawings.inline_boxes) runs.push_back(std::move(box));
    drawings.inline_boxes.clear();
    for (model::Run& picture : drawings.inline_pictures) runs.push_back(std::move(picture));
    drawings.inline_pictures.clear();
  };
  const auto take_note_references = [&](const DocxRun& run, std::span<const DocxRunChild> segment) {
    for (const DocxRunChild& child : segment) {
      const auto* reference = std::get_if<DocxNoteReference>(&child);
      if (!reference) continue;
      if (reference->endnote) {
        // With a start of 1 and two endnotes numbered so far, this one is 3. The count goes up
        // only once the note is found, so a reference to a missing note uses up no number.
        const std::uint32_t number = context.endnote_scheme.number_start + context.endnotes_numbered;
        auto endnote = endnote_of(*reference, context.notes, *tables.styles, number,
                                  context.endnote_scheme.number_format, make_run(run, {}).style);
        if (!endnote) continue;
        ++context.endnotes_numbered;
        runs.push_back(std::move(endnote->mark));
        // The note's paragraph is held in the context for the end of the document; only the mark
        // stays in this paragraph.
        context.endnotes.push_back(std::move(endnote->paragraph));
        continue;
      }
      auto note = note_reference_run(*reference, context.notes, *tables.styles);
      if (!note) continue;
      // The mark takes the reference run's font and size.
      note->style = make_run(run, {}).style;
      runs.push_back(std::move(*note));
    }
  };
  for (const DocxParagraphChild& child : paragraph.children) {
    if (const auto* math = std::get_if<DocxMath>(&child)) {
      // Set in the paragraph's font size and colour; the engine picks the math face.
      model::Run equation;
      equation.style = base;
      equation.math = model::RunMath{math->typst_math, math->display};
      runs.push_back(std::move(equation));
      continue;
    }
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    scan_run(*run);
    if (run->hyperlink_id) {
      // The pictures of a link are not linked, but take their drawing records in turn.
      convert_segment_drawings(run->children, tables, context, fragment_has_content(), drawings);
      place_floating_blocks();
      // Links carry their own text; fields inside them stay inert.
      FieldStack inert;
      std::string text = run_children_text_with_fields(run->children, inert);
      if (!text.empty()) {
        model::Run converted = make_run(*run, std::move(text));
        if (tables.hyperlinks) {
          // A link whose id has no target keeps its text and simply gets no link.
          const auto link = tables.hyperlinks->find(*run->hyperlink_id);
          if (link != tables.hyperlinks->end()) converted.link = model::link_target::Url{link->second};
        }
        push_script_runs(runs, std::move(converted), complex_script_of(*run));
      }
      take_inline_pictures();
      continue;
    }
    const std::span<const DocxRunChild> children(run->children);
    std::size_t segment_start = 0;
    // Runs one step past the last child, so that the closing segment is handled by the same code
    // as those before a break. For text, a page break and text, the segments are child 0 and child
    // 2, and the break belongs to neither. A run without breaks is one segment.
    for (std::size_t i = 0; i <= children.size(); ++i) {
      const bool at_break = i < children.size() && is_page_or_column_break(children[i]);
      if (!at_break && i < children.size()) continue;
      const auto segment = children.subspan(segment_start, i - segment_start);
      // Drawings come before the segment's own text. A floating block therefore follows the text
      // of earlier segments and stands ahead of the text that shares its segment.
      convert_segment_drawings(segment, tables, context, fragment_has_content(), drawings);
      place_floating_blocks();
      std::string text = run_children_text_with_fields(segment, fields);
      if (auto identifier = segment_seq_identifier(segment)) {
        // The number is counted afresh for each identifier, and it replaces all other text of the
        // segment. That leaves a run of digits alone, which is what caption_entry_text looks for.
        // The counter stops at its largest value instead of wrapping to 0. From here on each
        // fragment of the paragraph becomes a caption.
        std::uint64_t& counter = context.seq_counters[*identifier];
        if (counter != UINT64_MAX) ++counter;
        text = std::to_string(counter);
        seq_identifier = std::move(identifier);
      }
      if (!text.empty()) push_script_runs(runs, make_run(*run, std::move(text)), complex_script_of(*run));
      take_note_references(*run, segment);
      take_inline_pictures();
      if (at_break) {
        // Waiting pictures belong to the fragment that ends here, so they must be set down before
        // the break and before the counter moves on to the next fragment.
        flush_pending_images(blocks, drawings.pending_images, picture_placement);
        ++fragment_counter;
        if (!runs.empty()) blocks.push_back(finish_fragment(out.style, std::move(runs), seq_identifier));
        runs.clear();
        if (std::get<DocxBreak>(children[i]).type == "page") {
          blocks.push_back(model::Block{model::block::PageBreak{}});
        } else {
          blocks.push_back(model::Block{model::block::ColumnBreak{}});
        }
        break_emitted = true;
      }
      segment_start = i + 1;
    }
  }
  stacking.apply(blocks);
  flush_pending_images(blocks, drawings.pending_images, picture_placement);
  // A picture set down from its paragraph that text wraps beside or runs over leaves the
  // paragraph its line: one holding nothing else keeps its mark's line there. One wrapped
  // top and bottom set down past that line leaves it above, in the room the picture's block
  // holds; one that starts within the line pushes the line below it, as Word sets it.
  const double mark_line = 1.2 * mark_style.size.value_or(11.0);
  const bool floats_alone = pictures_emitted && std::all_of(blocks.begin(), blocks.end(), [&](const model::Block& b) {
    const auto* image = std::get_if<model::FloatingImage>(&b.kind);
    return image && image->anchor != 5 && image->vertical_from > 1 &&
           (image->wrap != model::WrapKind::TopAndBottom || image->offset_y < mark_line);
  });
  // With no runs left, a closing paragraph is made only if nothing else stands for this one. A
  // paragraph holding just a page break yields the break alone and one holding just a picture in
  // the text yields the picture, while a wholly empty paragraph still yields its empty line.
  if (!runs.empty() || (!break_emitted && (!pictures_emitted || ((floating_box_emitted || floats_alone) &&
                                                                  !paragraph_emitted)))) {
    // The spaces stay when the text goes on: after a deleted mark the next paragraph's words
    // follow them, and they then stand in the middle of a line.
    if (!context.paragraph_piece && !(mark_deleted && *mark_deleted)) drop_closing_spaces(runs);
    // An empty paragraph keeps the height of its mark, and so does the empty line after a
    // paragraph's closing line break: the mark is all that stands on it.
    const auto closing = std::find_if(runs.rbegin(), runs.rend(), [](const model::Run& run) {
      return !run.text.empty() || run.footnote || run.text_box;
    });
    const bool ends_in_break = closing != runs.rend() && !closing->text.empty() && !closing->footnote &&
                               !closing->text_box && closing->text.back() == '\n';
    if (runs.empty() || ends_in_break) out.style.mark_style = mark_style;
    // Only a single rule in a paragraph without runs becomes the paragraph's rule; beside text, or
    // when there are several, the style is left without one.
    if (runs.empty() && horizontal_rules.size() == 1) out.style.horizontal_rule = horizontal_rules.front();
    model::Block last = finish_fragment(out.style, std::move(runs), seq_identifier);
    // The fragment is held back for the next paragraph, which takes over its runs but not its
    // style. A caption is not held back, so it is set down here in spite of the deleted mark.
    if (mark_deleted && *mark_deleted && std::holds_alternative<model::Paragraph>(last.kind)) {
      context.pending_mark = std::move(last);
    } else {
      blocks.push_back(std::move(last));
    }
  }
  // A fragment held in `pending_mark` is not among `blocks`. Its runs get these touches later, as
  // part of the paragraph that takes them over, so that line indexes count from the joined
  // paragraph's start.
  finish_paragraph_marks(blocks, style_known, context.balance_byte_widths);
  settle_fragments(blocks);
  if (out.style.shading) apply_automatic_text_color(blocks, *out.style.shading);

  std::vector<BodyItem> items;
  const DocxNumberingReference* numbering = list_numbering(paragraph, tables);
  if (!numbering) {
    items.push_back(BodyItem{0, std::move(blocks), std::nullopt, 0});
    return items;
  }
  // Must come before the search for the item below, which accepts paragraphs only; pictures left
  // as blocks of their own would give an item without a marker.
  set_pictures_on_item_line(blocks, out.style);
  // One list item per paragraph: its first paragraph with text, else its first paragraph.
  std::size_t item_index = blocks.size();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* fragment = std::get_if<model::Paragraph>(&blocks[i].kind);
    if (!fragment) continue;
    if (item_index == blocks.size()) item_index = i;
    if (!fragment->runs.empty()) {
      item_index = i;
      break;
    }
  }
  BodyItem before;
  // The paragraph chosen becomes a flagged item, and what stands before and after it goes into
  // plain items: a page break, text and another page break give three. If there is no paragraph at
  // all, the index stays at the block count and everything goes into one plain item.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i != item_index) {
      before.blocks.push_back(std::move(blocks[i]));
      continue;
    }
    if (!before.blocks.empty()) items.push_back(std::move(before));
    before = BodyItem{};
    BodyItem item;
    item.flag = 1;
    item.num_id = numbering->num_id;
    item.level = clamp_docx_list_level(numbering->level.value_or(0));
    const auto& own_indent = paragraph.properties.indent;
    item.indent_from_style =
        !(own_indent && own_indent->start) && style && style->paragraph_style.indent_left;
    // A hanging indent counts as the paragraph's own word here, just as a first-line indent does,
    // because either one settles how the first line starts.
    item.first_line_from_style = !(own_indent && (own_indent->first_line || own_indent->hanging)) &&
                                 style && style->paragraph_style.first_line_indent;
    auto& list_paragraph = std::get<model::Paragraph>(blocks[i].kind);
    // The marker takes the paragraph mark's look, but never its position or decoration.
    model::TextStyle marker = mark_style;
    marker.baseline_shift.reset();
    marker.underline = model::TriState::NotSet;
    marker.vertical_align = model::VerticalAlign::NotSet;
    marker.small_caps = model::TriState::NotSet;
    list_paragraph.style.aux_style = std::move(marker);
    item.blocks.push_back(std::move(blocks[i]));
    items.push_back(std::move(item));
  }
  // An item is added even when it is empty, so that the caller gets one for a paragraph without
  // blocks, such as one whose text now waits in `pending_mark`.
  if (!before.blocks.empty() || items.empty()) items.push_back(std::move(before));
  return items;
}

bool chart_stands_in_line(const model::Chart& chart) {
  return model::classify_chart_layout(chart) != model::ChartLayoutKind::DataTable;
}

std::vector<BodyItem> convert_table_paragraphs(const DocxTable& table, const ConversionTables& tables,
                                               DocxContext& context, std::uint32_t depth) {
  std::vector<BodyItem> out;
  if (depth >= kMaxContentDepth) return out;
  BodyItem item;
  // Only a table at the top level, or one met while the body-control flag is set, goes through the
  // floating conversion and can carry a placement. Other tables are converted where they stand,
  // with their depth passed on.
  if (depth == 0 || context.in_body_control) {
    ConvertedTable converted = convert_floating_table(table, tables, context);
    item.blocks.push_back(std::move(converted.block));
    item.table = converted.placement;
  } else {
    item.blocks.push_back(model::Block{convert_table(table, tables, context, depth)});
  }
  out.push_back(std::move(item));
  return out;
}

bool is_hidden_empty_paragraph(const DocxParagraph& paragraph, const std::vector<BodyItem>& items) {
  // A paragraph that carries section properties is kept whatever it holds, and an unset hidden
  // flag counts as visible.
  if (paragraph.section || !paragraph.mark_run_properties || paragraph.mark_run_properties->vanish != true) {
    return false;
  }
  return std::all_of(items.begin(), items.end(), [](const BodyItem& item) {
    return std::all_of(item.blocks.begin(), item.blocks.end(), [](const model::Block& block) {
      const auto* fragment = std::get_if<model::Paragraph>(&block.kind);
      // Each block must be a paragraph without content. A page break, picture or caption among the
      // blocks is enough to keep the paragraph.
      return fragment && std::all_of(fragment->runs.begin(), fragment->runs.end(), [](const model::Run& run) {
               return run.text.empty() && !run.footnote && !run.text_box && !run.math;
             });
    });
  });
}

std::vector<BodyItem> convert_docx_children(const std::vector<DocxBodyElement>& children,
                                            const ConversionTables& tables, DocxContext& context,
                                            std::uint32_t depth) {
  std::vector<BodyItem> out;
  // Nested content controls raise the depth just as tables do, so both count against the same
  // bound.
  if (depth > kMaxContentDepth) return out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const DocxBodyElement& child = children[i];
    std::vector<BodyItem> items;
    switch (child.kind) {
      case DocxBodyKind::Paragraph:
        items = convert_paragraph_with_mark(child.paragraph, tables, context);
        // The paragraph is converted first and dropped afterwards, so that it still takes its scan
        // records and the paragraphs after it get theirs. The last element of a container is kept
        // even when hidden and empty.
        if (i + 1 < children.size() && is_hidden_empty_paragraph(child.paragraph, items)) items.clear();
        break;
      case DocxBodyKind::Table:
        if (child.table) items = convert_table_paragraphs(**child.table, tables, context, depth);
        break;
      case DocxBodyKind::StructuredDocumentTag:
        items = convert_docx_children(child.content, tables, context, depth + 1);
        break;
      default:
        break;
    }
    for (BodyItem& item : items) out.push_back(std::move(item));
  }
  return out;
}

std::optional<model::Block> take_pending_paragraph_mark(DocxContext& context) {
  std::optional<model::Block> mark = std::move(context.pending_mark);
  // A moved-from optional still counts as holding a value, so without the reset the next caller
  // would get an emptied block.
  context.pending_mark.reset();
  // A carried paragraph without runs has nothing left to give.
  const auto* paragraph = mark ? std::get_if<model::Paragraph>(&mark->kind) : nullptr;
  if (paragraph && paragraph->runs.empty()) return std::nullopt;
  return mark;
}

FlowPageBuild build_docx_flow_page(const DocxSectionProperties& section, std::vector<BodyItem> items,
                                   const NumberingDefinitions& numbering, const HeaderFooterSources& sources,
                                   const SectionScanFacts& facts,
                                   const StyleTable& /*styles*/, std::vector<ConversionWarning>& warnings) {
  FlowPageBuild build;
  model::FlowPage& page = build.page;
  const SectionBox box = section_box(section);
  page.width = box.page.width;
  page.height = box.page.height;
  const PageMargins& margins = box.margins;
  page.margin_top = margins.top;
  page.margin_left = margins.left;
  page.margin_bottom = margins.bottom;
  page.margin_right = margins.right;
  // The column's width is expressed through the right margin: on a page 612 pt wide with a left
  // margin of 72 pt, a column of 400 pt gives a right margin of 140 pt. Widths under 36 pt or not
  // finite are ignored, and a column wider than the page leaves the margin at 0.
  if (facts.lone_column_width && std::isfinite(*facts.lone_column_width) && *facts.lone_column_width >= 36.0) {
    page.margin_right = std::max(0.0, page.width - page.margin_left - *facts.lone_column_width);
  }

  // Frames and tables are placed from the page's size and margins, which must be final by now, and
  // on the items, which the grouping below takes over.
  place_section_frames(items, page);
  place_section_tables(items, page);
  page.blocks = group_section_lists(std::move(items), numbering);
  for (const model::Block& block : page.blocks) {
    const auto* chart = std::get_if<model::Box<model::Chart>>(&block.kind);
    if (!chart || !model::chart_prints_as_data_table(**chart)) continue;
    const std::string title = (*chart)->title && !(*chart)->title->empty() ? *(*chart)->title : "untitled";
    warnings.push_back(ConversionWarning::fallback("DOCX", "chart (" + title + ")", "data table"));
  }

  const auto has_type = [](const std::vector<DocxHeaderFooterReference>& refs, std::string_view type) {
    return std::any_of(refs.begin(), refs.end(), [&](const DocxHeaderFooterReference& r) { return r.type == type; });
  };
  // With different odd and even pages the even slots are honoured; without it Word shows
  // none of them either, but the file still asked for them.
  const bool even_slot =
      !sources.even_and_odd && (has_type(section.headers, "even") || has_type(section.footers, "even"));
  for (const auto& [from, to] : section_fallbacks(section.type, even_slot)) {
    warnings.push_back(ConversionWarning::fallback("DOCX", std::string(from), std::string(to)));
  }

  std::optional<SectionColumns> columns = facts.columns;
  if (!columns && section.column_count >= 2) {
    // Stands in when the scan has no columns of its own. The gap is turned from twentieths of a
    // point into points, so 720 becomes 36 pt, and without widths the columns come out equal.
    columns = SectionColumns{std::nullopt, section.column_space / 20.0, section.column_count, false};
  }
  if (columns) {
    // Count, widths and gaps are all cut to the same bound, so that no list runs on past the
    // number of columns allowed.
    columns->count = std::min(columns->count, kMaxSectionColumns);
    if (columns->widths && columns->widths->size() > kMaxSectionColumns) columns->widths->resize(kMaxSectionColumns);
    if (columns->gaps.size() > kMaxSectionColumns) columns->gaps.resize(kMaxSectionColumns);
    page.column_count = columns->count;
    page.column_gap = columns->space;
    page.column_separator = columns->separator ? 1 : 0;
    // Stated widths are used whatever the count. A single column without widths leaves the layout
    // at its default.
    if (columns->widths) {
      page.columns = model::column_layout::Widths{*columns->widths, columns->gaps};
    } else if (columns->count >= 2) {
      page.columns = model::column_layout::Equal{};
    }
  }
  // Comes after the size and margins, including a right margin changed for a lone column, because
  // the text boxes of headers and footers are placed from them. The first-page parts left in
  // `build.state` are for the sections that follow.
  resolve_headers_footers(section, sources, page, build.state);

  page.line_pitch = grid_line_pitch(section.grid_line_pitch);
  page.snap_to_grid = grid_snaps_to_lines(section.grid_type) ? 1 : 0;

  page.line_numbering = facts.line_numbering;
  if (facts.page_borders) page.page_borders = *facts.page_borders;
  page.page_numbering = facts.page_numbering;
  page.vertical_alignment = facts.vertical_alignment;
  return build;
}

}  // namespace kestrevane::parser::docx::walk
