/*
 * Converts the content of one header or footer part into paragraph fragments and a list of placed
 * objects. Scans of the raw XML run first; the walk over the object model then matches their facts
 * to paragraphs, runs and drawings by count alone. Both sides must therefore count alike, and a
 * drawing that is not drawn must still move the cursors. Page-number and page-count fields become
 * placeholders instead of their cached text. After the walk, paragraph links are turned into
 * places in the output and placeholder styles are laid over the document defaults.
 */
#include "kestrevane/parser/docx/stories/header_footer_content.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/parser/docx/stories/header_anchored_objects.h"
#include "kestrevane/parser/docx/stories/header_text_boxes.h"
#include "kestrevane/parser/docx/walk/run_drawings.h"
#include "kestrevane/parser/docx/prescan/scan_part.h"
#include "kestrevane/parser/docx/walk/tables.h"
#include "kestrevane/parser/docx/prescan/vml_rule.h"
#include "kestrevane/parser/docx/stories/vml_watermark.h"
#include "kestrevane/parser/docx/walk/docx_body.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline stories {

namespace {

// Text is kept in Outside and ShownResult and dropped in Instruction and HiddenResult. ShownResult
// is for a field without a placeholder, whose cached result is converted like other text;
// HiddenResult is for one whose placeholder has already been put out.
enum class FieldState : std::uint8_t { Outside, Instruction, ShownResult, HiddenResult };

// The header writer advances to a tab stop only at a run that is one tab alone, so a
// run that carries a tab among its text is cut there.
void push_split_at_tabs(model::Run run, std::vector<model::InlineItem>& out) {
  // A run without tabs, or one that is a lone tab, passes unchanged. Otherwise "a\tb" becomes
  // three runs and "\t\t" two, with no empty run between the tabs.
  if (run.text.find('\t') == std::string::npos || run.text == "\t") {
    out.emplace_back(std::move(run));
    return;
  }
  std::size_t start = 0;
  // After a trailing tab the start equals the length; the search then finds nothing and the loop
  // ends without adding an empty run.
  while (start <= run.text.size()) {
    const std::size_t tab = run.text.find('\t', start);
    const std::size_t end = tab == std::string::npos ? run.text.size() : tab;
    if (end > start) out.emplace_back(model::Run{.text = run.text.substr(start, end - start), .style = run.style});
    if (tab == std::string::npos) break;
    out.emplace_back(model::Run{.text = "\t", .style = run.style});
    start = tab + 1;
  }
}

// Collects the kept run pieces and turns them into items when a placeholder comes.
class FragmentBuilder {
 public:
  // Both arguments are kept by reference and must outlive the builder.
  FragmentBuilder(const DocxParagraph& paragraph, const ConversionTables& tables)
      : paragraph_(paragraph), tables_(tables) {}

  // Pieces of one source run are gathered under one copy of its properties, so they are converted
  // together. A flush closes that copy, and the next piece opens a new one even when it comes from
  // the same source.
  void keep(const DocxRun& source, DocxRunChild child) {
    if (!open_ || open_source_ != &source) {
      DocxRun run;
      run.properties = source.properties;
      pending_.emplace_back(std::move(run));
      open_ = true;
      open_source_ = &source;
    }
    // Only this method adds to the pending list, and it adds runs alone, so the last element is
    // sure to be a run.
    std::get<DocxRun>(pending_.back()).children.push_back(std::move(child));
  }

  // Gets the style by sending a one-character run with the same properties through the normal
  // conversion, so that the paragraph's own settings have their say. When no run comes out, a
  // default style is returned.
  model::TextStyle style_of(const DocxRun& styled_by) {
    DocxRun probe;
    probe.properties = styled_by.properties;
    probe.children.emplace_back(DocxText{"0"});
    model::TextStyle style;
    if (auto runs = convert({DocxParagraphChild{std::move(probe)}}); !runs.empty()) {
      if (const auto* run = std::get_if<model::Run>(&runs.front())) style = run->style;
    }
    return style;
  }

  void placeholder(PlaceholderField kind, const DocxRun& styled_by) {
    // Text kept so far has to go out first, or it would end up after the placeholder.
    flush();
    const model::TextStyle style = style_of(styled_by);
    if (kind == PlaceholderField::PageNumber) items_.emplace_back(model::inline_item::PageNumber{style});
    if (kind == PlaceholderField::PageCount) items_.emplace_back(model::inline_item::PageCount{style});
  }

  void item(model::InlineItem item) {
    flush();
    items_.push_back(std::move(item));
  }

  // The fldSimple placeholders after `position` runs; returns the cached runs to leave out.
  std::uint64_t simple_fields(std::span<const SimpleFieldEntry> entries, std::uint64_t position,
                              const DocxRun* styled_by) {
    // The helper called below matches entries by a text key, so the run position is written out as
    // one: 3 becomes "3".
    std::vector<StyledSegmentEntry> keyed;
    for (const SimpleFieldEntry& entry : entries) {
      if (entry.run_position == position) {
        keyed.push_back(StyledSegmentEntry{std::to_string(position), entry.run_count, entry.kind});
      }
    }
    // Returning before the flush lets the pending runs stay together when no field stands at this
    // position.
    if (keyed.empty()) return 0;
    flush();
    // A field before the first run has no run to take a style from; its empty style gets the
    // document defaults at the end of the part.
    const model::TextStyle style = styled_by ? style_of(*styled_by) : model::TextStyle{};
    return push_styled_segments_for_key(keyed, std::to_string(position), style, items_);
  }

  // Ends the builder: the items are moved out. The text has been converted in pieces by then, so
  // the paragraph's style is taken from a copy without children.
  model::ParagraphFragment finish() {
    flush();
    DocxParagraph bare = paragraph_;
    bare.children.clear();
    // A fresh context keeps this extra conversion from moving the cursors of the part's scans.
    DocxContext context;
    model::ParagraphFragment fragment;
    for (BodyItem& item : convert_paragraph_with_mark(bare, tables_, context)) {
      for (model::Block& block : item.blocks) {
        if (auto* converted = std::get_if<model::Paragraph>(&block.kind)) {
          fragment.style = std::move(converted->style);
          break;
        }
      }
    }
    fragment.borders = fragment.style.borders;
    fragment.border_spacing = fragment.style.border_spacing;
    fragment.items = std::move(items_);
    return fragment;
  }

 private:
  // Converts some runs as if they were the whole paragraph, so they get the paragraph's style and
  // properties. Paragraphs are taken apart into their runs, other blocks are dropped, and so are
  // runs without text.
  std::vector<model::InlineItem> convert(std::vector<DocxParagraphChild> children) {
    DocxParagraph part = paragraph_;
    part.children = std::move(children);
    part.section.reset();
    DocxContext context;
    // Tells the converter that it sees a piece of a paragraph rather than a complete one.
    context.paragraph_piece = true;
    std::vector<model::InlineItem> out;
    for (BodyItem& item : convert_paragraph_with_mark(part, tables_, context)) {
      for (model::Block& block : item.blocks) {
        auto* converted = std::get_if<model::Paragraph>(&block.kind);
        if (!converted) continue;
        for (model::Run& run : converted->runs) {
          if (!run.text.empty()) push_split_at_tabs(std::move(run), out);
        }
      }
    }
    return out;
  }

  void flush() {
    // Reset even when nothing is pending, so that the next kept piece starts a run of its own.
    open_ = false;
    if (pending_.empty()) return;
    for (model::InlineItem& item : convert(std::move(pending_))) items_.push_back(std::move(item));
    // The list was moved from, which leaves its content unspecified; clearing makes it empty for
    // the next piece.
    pending_.clear();
  }

  const DocxParagraph& paragraph_;
  const ConversionTables& tables_;
  std::vector<DocxParagraphChild> pending_;
  std::vector<model::InlineItem> items_;
  bool open_ = false;
  // Compared by address only, to tell whether a piece comes from the same run as the one before.
  const DocxRun* open_source_ = nullptr;
};

}  // namespace

// Only the first word counts, in any case and after leading blanks: " page \* MERGEFORMAT" is a
// page number. The whole word must match, so "PAGEREF x" gives None, as does an empty instruction.
PlaceholderField placeholder_field_kind(std::string_view instruction) {
  std::size_t begin = 0;
  while (begin < instruction.size() && std::isspace(static_cast<unsigned char>(instruction[begin]))) ++begin;
  std::size_t end = begin;
  while (end < instruction.size() && !std::isspace(static_cast<unsigned char>(instruction[end]))) ++end;
  std::string word(instruction.substr(begin, end - begin));
  // Without the cast a negative char, such as a byte of a non-ASCII letter, would make toupper
  // undefined.
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "PAGE") return PlaceholderField::PageNumber;
  if (word == "NUMPAGES") return PlaceholderField::PageCount;
  return PlaceholderField::None;
}

namespace {

// A floating picture the layers place on the page, or none when it flows with the text.
std::optional<model::AnchoredObject> page_placed_picture(const model::FloatingImage& floating,
                                                         const PictureAnchorInfo* anchor) {
  if (!anchor || !anchor->placement) return std::nullopt;
  const PicturePlacement& place = *anchor->placement;
  const AnchorAxis& h = place.horizontal;
  const AnchorAxis& v = place.vertical;
  const model::Image& image = floating.image;
  // Both bases must be known and the size is dereferenced below. A vertical base of 2 is refused
  // as well, so such a picture stays among the paragraph's items.
  if (h.relative_from == kAnchorCodeNotSet || v.relative_from == kAnchorCodeNotSet || v.relative_from == 2 ||
      !image.width || !image.height) {
    return std::nullopt;
  }
  model::AnchoredObject object;
  model::AnchorPlacement& placement = object.placement;
  // An alignment takes precedence: an offset is passed on only when none is stated, and a missing
  // offset then counts as 0.
  if (h.align == kAnchorCodeNotSet) placement.x = h.offset.value_or(0.0);
  if (v.align == kAnchorCodeNotSet) placement.y = v.offset.value_or(0.0);
  placement.width = image.width;
  placement.height = image.height;
  placement.block = true;
  placement.h_anchor = h.relative_from;
  placement.v_anchor = v.relative_from;
  placement.h_align = h.align;
  placement.v_align = v.align;
  model::inline_object::Image picture;
  picture.image = image;
  picture.distances = model::Insets{place.dist_top, place.dist_right, place.dist_bottom, place.dist_left};
  // Being behind the text overrides the stated wrap.
  picture.wrap = place.behind_text ? kWrapBehind : place.wrap.value_or(kWrapNone);
  // The stated wrap may itself be the "not set" code, which value_or lets through.
  if (picture.wrap == kAnchorCodeNotSet) picture.wrap = kWrapNone;
  object.width = *image.width;
  object.height = *image.height;
  object.behind_text = picture.wrap == kWrapBehind;
  object.object = std::move(picture);
  return object;
}

// Converts the run's pictures and moves the part's cursors past its drawings and VML shapes. It
// has to be called once for each run of the paragraph, in document order, including runs whose
// text is dropped; otherwise later drawings would read the records of earlier ones.
void convert_drawings(const DocxRun& run, const ConversionTables& tables, const HeaderFooterParagraphInputs& inputs,
                      FragmentBuilder& builder) {
  for (const DocxRunChild& piece : run.children) {
    if (const auto* vml = std::get_if<DocxVmlShape>(&piece)) {
      // Not drawn here, but its records are its own, as in the body walk.
      if (!inputs.context) continue;
      VmlShapeScan& shapes = inputs.context->scans.vml_shapes;
      // Held at the list's length, so a shape count larger than the records left cannot carry the
      // cursor past the end.
      shapes.cursor = std::min<std::uint64_t>(shapes.cursor + vml->shape_count, shapes.shapes.size());
      if (inputs.anchored) {
        if (auto watermark = vml_text_watermark(*vml)) inputs.anchored->push_back(std::move(*watermark));
      }
      continue;
    }
    const auto* drawing = std::get_if<DocxDrawing>(&piece);
    if (!drawing) continue;
    const PictureAnchorInfo* anchor = nullptr;
    if (inputs.context) {
      // As the body walk does: the drawing's shape entry, then past those nested in it,
      // so that drawings in the part's tables read their own.
      DrawingShapeScan& shapes = inputs.context->scans.shapes;
      const std::size_t index = shapes.cursor;
      if (index < shapes.entries.size()) {
        // Moves by at least one and never past the end: with 10 entries, index 2 and a subtree
        // ending at 5 the cursor goes to 5, and with a subtree end of 2 or less it goes to 3.
        shapes.cursor = std::max(index + 1, std::min(shapes.entries[index].subtree_end, shapes.entries.size()));
      }
      if (inputs.drawings_met) {
        // A drawing without an anchor record adds a null, so the list keeps one element per
        // drawing met.
        inputs.drawings_met->push_back(inputs.drawing_anchors ? inputs.drawing_anchors->find(index) : nullptr);
      }
      auto& anchors = inputs.context->scans.picture_anchors;
      anchor = anchors.take();
      // Records of pictures inside this drawing's text boxes are not read here.
      if (anchor && anchor->subtree_end > anchors.position && anchor->subtree_end <= anchors.items.size()) {
        anchors.position = anchor->subtree_end;
      }
    }
    // Callers without a context have no wrap records, so an empty cursor is used for the
    // conversion below.
    DrawingCursor<AnchorWrapInfo> no_wraps;
    DrawingCursor<AnchorWrapInfo>& wraps = inputs.context ? inputs.context->scans.anchor_wraps : no_wraps;
    if (anchor && anchor->hidden) {
      // A hidden floating picture still owns a wrap record; leaving it would hand it to the next
      // floating picture.
      if (drawing->floating) wraps.take();
      continue;
    }
    std::optional<model::Block> block = convert_drawing(*drawing, tables.images, wraps, anchor);
    if (!block) continue;
    if (auto* image = std::get_if<model::Image>(&block->kind)) {
      builder.item(std::move(*image));
    } else if (auto* floating = std::get_if<model::FloatingImage>(&block->kind)) {
      auto placed = page_placed_picture(*floating, anchor);
      // A picture that cannot be placed, or for which the caller collects no objects, becomes an
      // inline item at this point of the text.
      if (placed && inputs.anchored) {
        inputs.anchored->push_back(std::move(*placed));
      } else {
        builder.item(std::move(floating->image));
      }
    }
  }
}

// Only the object list is removed. The context and the list of drawings met stay, so cursors still
// move and the text boxes of a dropped run can still be found.
HeaderFooterParagraphInputs inputs_without_objects(const HeaderFooterParagraphInputs& inputs) {
  HeaderFooterParagraphInputs out = inputs;
  out.anchored = nullptr;
  return out;
}

// The run number counts all runs the model reads, and the second number the unnamed children
// before this one in that run. Null without a scan or when that child is not a positional tab.
const PositionalTabEntry* find_tab(const HeaderFooterParagraphInputs& inputs, std::uint64_t run, std::uint64_t other) {
  if (!inputs.scan) return nullptr;
  for (const PositionalTabEntry& entry : inputs.scan->positional_tabs) {
    if (entry.run == run && entry.other == other) return &entry;
  }
  return nullptr;
}

}  // namespace

// Goes through the runs once. Complex fields are followed mark by mark through the state, which
// can span several runs, while fldSimple fields are put in by their run position. Text goes to the
// builder, which turns it into items whenever something else has to follow it.
model::ParagraphFragment convert_header_footer_paragraph(const DocxParagraph& paragraph,
                                                         const ConversionTables& tables,
                                                         const HeaderFooterParagraphInputs& inputs) {
  FragmentBuilder builder(paragraph, tables);
  FieldState state = FieldState::Outside;
  std::string instruction;
  const DocxRun* field_run = nullptr;
  // Called when an instruction ends; puts out the placeholder if there is one and returns the
  // state for the result that may follow.
  const auto settle = [&]() {
    // The instruction is complete: a placeholder replaces the cached result.
    const PlaceholderField kind = placeholder_field_kind(instruction);
    if (kind == PlaceholderField::None) return FieldState::ShownResult;
    // The pointer is set here: the state becomes Instruction only at a begin mark, which stores
    // its run.
    builder.placeholder(kind, *field_run);
    return FieldState::HiddenResult;
  };
  const std::span<const SimpleFieldEntry> simple =
      inputs.scan ? std::span<const SimpleFieldEntry>(inputs.scan->simple_fields) : std::span<const SimpleFieldEntry>{};
  // Fields at position 0 stand before the first converted run, so there is no run to style them
  // by.
  std::uint64_t skip = builder.simple_fields(simple, 0, nullptr);
  // Two counts are needed. This one leaves out the cached runs of placeholder fields and matches
  // the positions of simple fields; run_index counts every run and matches the positional tabs.
  // With one text run followed by a page field of two cached runs, the field's position is 1 and
  // the next two runs are skipped, while run_index goes on to 3.
  std::uint64_t converted = 0;
  std::uint64_t run_index = 0;
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    const std::uint64_t this_run = run_index++;
    if (skip > 0) {
      // A cached result of a fldSimple whose placeholder stands in its place; its drawings
      // still use up their anchor records.
      --skip;
      FragmentBuilder discarded(paragraph, tables);
      convert_drawings(*run, tables, inputs_without_objects(inputs), discarded);
      continue;
    }
    std::uint64_t other = 0;
    for (const DocxRunChild& piece : run->children) {
      if (std::holds_alternative<DocxOtherRunChild>(piece)) {
        // The number goes up for every unnamed child, tab or not, to stay in step with the scan.
        const PositionalTabEntry* tab = find_tab(inputs, this_run, other++);
        if (tab && state != FieldState::Instruction && state != FieldState::HiddenResult) builder.item(tab->tab);
        continue;
      }
      if (const auto* mark = std::get_if<DocxFieldChar>(&piece)) {
        if (mark->type == "begin") {
          // A begin inside a field abandons the outer one.
          state = FieldState::Instruction;
          instruction.clear();
          field_run = run;
        } else if (mark->type == "separate") {
          // A separate mark outside an instruction is ignored, so a second one cannot put out the
          // placeholder again.
          if (state == FieldState::Instruction) state = settle();
        } else if (mark->type == "end") {
          // A field that ends without a separate mark has no cached result but still gets its
          // placeholder. The returned state is dropped because the field is over.
          if (state == FieldState::Instruction) settle();
          state = FieldState::Outside;
        }
        continue;
      }
      if (const auto* text = std::get_if<DocxInstrText>(&piece)) {
        if (state == FieldState::Instruction) {
          instruction += text->text;
          // The placeholder takes its style from the last run that held a piece of the
          // instruction, not from the run of the begin mark.
          field_run = run;
        }
        continue;
      }
      // Drawings are left to convert_drawings after this loop, so a run's pictures follow all of
      // its text.
      if (std::holds_alternative<DocxDrawing>(piece)) continue;
      if (state == FieldState::Instruction || state == FieldState::HiddenResult) continue;
      builder.keep(*run, piece);
    }
    convert_drawings(*run, tables, inputs, builder);
    ++converted;
    // Asked after each converted run with the new count, so a field goes right behind the run it
    // follows and takes that run's style.
    skip = builder.simple_fields(simple, converted, run);
  }
  // A field still open at the end closes there.
  if (state == FieldState::Instruction) settle();
  model::ParagraphFragment fragment = builder.finish();
  // Only ever switches the direction on; without the mark the value from the paragraph's style
  // stays.
  if (inputs.scan && inputs.scan->bidi) fragment.style.right_to_left = model::TriState::On;
  return fragment;
}

namespace {

// Wrappers whose runs the object model reads into the paragraph; runs anywhere else
// (deleted text, equations, text boxes) are not the paragraph's.
bool holds_paragraph_runs(std::string_view name) {
  return name == "hyperlink" || name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml" ||
         name == "fldSimple" || name == "dir" || name == "bdo" || name == "sdt" || name == "sdtContent";
}

// Every value other than these two, a missing one included, gives 0.
std::uint8_t ptab_alignment(const std::optional<std::string>& value) {
  if (value == "left") return 1;
  if (value == "right") return 2;
  return 0;
}

// Values other than these three, a missing one included, give 0.
std::uint8_t ptab_leader(const std::optional<std::string>& value) {
  if (value == "dot") return 1;
  if (value == "hyphen") return 2;
  if (value == "underscore") return 3;
  return 0;
}

// Word's own run children, which the object model reads as named children.
bool is_named_run_child(std::string_view name) {
  // This list has to agree with the children the model names. One name too many or too few shifts
  // the count of the others, and tabs later in the run would be looked up under the wrong number.
  return name == "rPr" || name == "t" || name == "instrText" || name == "drawing" || name == "AlternateContent" ||
         name == "fldChar" || name == "tab" || name == "br" || name == "cr" || name == "sym";
}

}  // namespace

// Gives one record per paragraph outside tables, in document order, so that record n belongs to
// the n-th paragraph the walk converts. Inside a paragraph a stack of open element names tells
// which runs are its own, since a text box may hold whole paragraphs of its own.
std::vector<HeaderFooterParagraphScan> scan_header_footer_paragraphs(std::string_view part_xml) {
  std::vector<HeaderFooterParagraphScan> out;
  xml::Reader reader(part_xml);
  std::uint64_t table_depth = 0;  // outside a paragraph
  // Inside a top-level paragraph: the open elements below it.
  std::vector<std::string> open;
  bool in_paragraph = false;
  std::uint64_t runs = 0;      // runs outside fields with a placeholder
  std::uint64_t all_runs = 0;  // every run the object model reads
  std::vector<std::optional<std::size_t>> fields;  // open fldSimple elements, with their entry
  std::optional<std::uint64_t> run_at;              // depth of the open counted run
  std::uint64_t others = 0;
  // True when every open element is a mere wrapper. A run is not one, so content nested in a run,
  // such as a text box's runs, is not counted.
  const auto counted_context = [&]() {
    for (const std::string& name : open) {
      if (!holds_paragraph_runs(name)) return false;
    }
    return true;
  };
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (!in_paragraph) {
      if (event->is(xml::EventKind::End)) {
        if (name == "tbl" && table_depth > 0) --table_depth;
        continue;
      }
      if (!event->opens()) continue;
      if (name == "tbl" && event->is(xml::EventKind::Start)) ++table_depth;
      // An empty paragraph gets its record too, or later records would move up by one. No end tag
      // follows it, so the paragraph state is not entered.
      if (name == "p" && table_depth == 0) {
        out.emplace_back();
        if (event->is(xml::EventKind::Start)) {
          in_paragraph = true;
          open.clear();
          fields.clear();
          runs = 0;
          all_runs = 0;
          run_at.reset();
        }
      }
      continue;
    }
    HeaderFooterParagraphScan& scan = out.back();
    if (event->is(xml::EventKind::End)) {
      // Elements below the paragraph are all on the stack, nested paragraphs included, so an end
      // with an empty stack can only be the paragraph's own.
      if (open.empty()) {
        in_paragraph = false;  // the paragraph's own end
        continue;
      }
      // Tested before the pop. The field is still on the stack, but it counts as a wrapper, so the
      // answer is the same as at its start and only fields that were pushed are popped.
      if (name == "fldSimple" && !fields.empty() && counted_context()) fields.pop_back();
      open.pop_back();
      // A run inside a hyperlink starts with one open element and gets depth 2; its end leaves
      // one, which is below 2, so the run is closed. Ends of its children leave at least 2.
      if (run_at && open.size() < *run_at) run_at.reset();
      continue;
    }
    if (!event->opens()) continue;
    const bool start = event->is(xml::EventKind::Start);
    // Only a mark directly in the paragraph's own properties counts, not one in the earlier
    // properties that a tracked change keeps deeper down.
    if (name == "bidi" && open.size() == 1 && open.front() == "pPr") scan.bidi = read_on_off_attr(*event);
    // The rectangle must sit directly in a pict, and not within a text box or removed text. What
    // is not a rule gives no record.
    if (name == "rect" && !open.empty() && open.back() == "pict" &&
        std::none_of(open.begin(), open.end(), [](const std::string& o) {
          return o == "txbxContent" || o == "del" || o == "moveFrom";
        })) {
      if (auto rule = read_vml_horizontal_rule(*event)) scan.horizontal_rules.push_back(*rule);
    }
    // Looks at direct children of the open run only; deeper elements have a longer stack.
    if (run_at && open.size() == *run_at && !is_named_run_child(name)) {
      if (name == "ptab") {
        // The run has already been counted, so its zero-based number is one less than the count.
        scan.positional_tabs.push_back(PositionalTabEntry{
            all_runs - 1, others,
            model::inline_item::PositionalTab{
                .relative_to = drawingml::attr_local_value(*event, "relativeTo") == "margin" ? std::uint8_t{1}
                                                                                             : std::uint8_t{0},
                .alignment = ptab_alignment(drawingml::attr_local_value(*event, "alignment")),
                .leader = ptab_leader(drawingml::attr_local_value(*event, "leader"))}});
      }
      ++others;
    }
    if (!run_at && counted_context()) {
      if (name == "fldSimple") {
        std::optional<std::size_t> entry;
        const auto instr = drawingml::attr_local_value(*event, "instr");
        const PlaceholderField kind = instr ? placeholder_field_kind(*instr) : PlaceholderField::None;
        if (kind != PlaceholderField::None) {
          // The position is the number of converted runs before the field; the run count starts at
          // 0 and grows as the cached runs are met.
          scan.simple_fields.push_back(
              SimpleFieldEntry{runs, 0, static_cast<std::uint8_t>(kind == PlaceholderField::PageNumber ? 0 : 1)});
          entry = scan.simple_fields.size() - 1;
        }
        // Pushed without an entry too when the field has no placeholder, so that every end pops
        // its own field. An empty element has no end and no runs.
        if (start) fields.push_back(entry);
      } else if (name == "r") {
        // A field's cached runs give way to its placeholder; those of fields without
        // one are converted, and counted, like any other run.
        if (!fields.empty() && fields.back()) {
          ++scan.simple_fields[*fields.back()].run_count;
        } else {
          ++runs;
        }
        ++all_runs;
        others = 0;
        // The run itself is pushed below, hence the one added. An empty run has no children to
        // look at.
        if (start) run_at = open.size() + 1;
      }
    }
    // Pushed after the tests above, so they see only the element's ancestors.
    if (start) open.emplace_back(name);
  }
  return out;
}

namespace {

// Converts the table and places it by its stated position, filling gaps from the table itself: the
// width from its columns and the horizontal alignment from its own. A size that cannot be worked
// out is left unset in the placement and is 0 on the object.
model::AnchoredObject anchored_table(const DocxTable& source, const ConversionTables& tables, DocxContext& context) {
  model::Table table = convert_table(source, tables, context, 0);
  model::AnchoredObject object;
  model::AnchorPlacement& placement = object.placement;
  const DocxTablePosition position = source.position.value_or(DocxTablePosition{});
  if (position.x) placement.x = position_twips_to_points(*position.x);
  if (position.y) placement.y = position_twips_to_points(*position.y);
  const double width = std::accumulate(table.column_widths.begin(), table.column_widths.end(), 0.0);
  if (width > 0) placement.width = width;
  // The height is known only if every row states one, an exact height going before a minimum. Rows
  // of 20 and 30 pt give 50; one row without a height leaves the total unset.
  double height = 0.0;
  bool every_row = true;
  for (const model::TableRow& row : table.rows) {
    const std::optional<double> h = row.exact_height ? row.exact_height : row.min_height;
    if (!h) {
      every_row = false;
      break;
    }
    height += *h;
  }
  if (every_row) placement.height = height;
  placement.block = true;
  // A missing horizontal anchor becomes code 1 here, whereas a missing vertical one is left to the
  // parser to settle.
  placement.h_anchor = position.horizontal_anchor ? parse_position_anchor(position.horizontal_anchor) : 1;
  placement.v_anchor = parse_position_anchor(position.vertical_anchor);
  placement.h_align = position.x_alignment ? parse_position_alignment(*position.x_alignment) : model::kCodeNotSet;
  // The table's own alignment steps in only when its position gives none, and only for codes 1 and
  // 2.
  if (placement.h_align == model::kCodeNotSet && (table.alignment == 1 || table.alignment == 2)) {
    placement.h_align = table.alignment;
  }
  placement.v_align = position.y_alignment ? parse_position_alignment(*position.y_alignment) : model::kCodeNotSet;
  object.width = placement.width.value_or(0.0);
  object.height = placement.height.value_or(0.0);
  object.behind_text = true;
  // This mark is what the walk and link() go by to treat the table as part of the text flow.
  object.table_without_position = !has_float_position(source);
  object.object = std::move(table);
  return object;
}

// Placeholders standing before any run carry no style of their own: the document
// defaults give them their font and size.
void rebase_placeholder_styles(model::HeaderFooter& part, const ConversionTables& tables) {
  if (!tables.styles) return;
  const auto defaults = tables.styles->find(kDocDefaultsStyleId);
  if (defaults == tables.styles->end()) return;
  const auto rebase = [&](model::TextStyle& style) {
    // The defaults are the base and the placeholder's style is laid over them, so what the
    // placeholder states itself wins. The reverse order would let the defaults overwrite it.
    model::TextStyle based = defaults->second.text_style;
    model::overlay_text_style(based, style);
    style = std::move(based);
  };
  for (model::ParagraphFragment& paragraph : part.paragraphs) {
    for (model::InlineItem& item : paragraph.items) {
      if (auto* number = std::get_if<model::inline_item::PageNumber>(&item)) rebase(number->style);
      if (auto* count = std::get_if<model::inline_item::PageCount>(&item)) rebase(count->style);
    }
  }
}

// The state of one pass over a part. The number of paragraphs met and the place in the output
// drift apart as soon as a paragraph brings text boxes, since each box adds a fragment: if the
// first paragraph has two boxes, the second is number 1 but stands at place 3.
struct PartWalk {
  const ConversionTables& tables;
  DocxContext& context;
  const std::vector<HeaderFooterParagraphScan>& scans;
  const DrawingAnchorIndex& drawing_anchors;
  model::HeaderFooter out;
  std::size_t paragraphs = 0;
  bool flow_table_seen = false;
  std::vector<std::size_t> records;  // per paragraph, its place among `out.paragraphs`

  // Paragraph indices become places among the records: a shape's link to the paragraph
  // that holds its anchor, a flow table's to the paragraph it stands before.
  void link() {
    // Run once, after the whole walk. The results are places, not paragraph numbers, so a second
    // run would translate them again, and an earlier one would lack the paragraphs still to come.
    for (model::AnchoredObject& object : out.anchored) {
      if (!object.paragraph_link) continue;
      const std::uint64_t n = *object.paragraph_link;
      if (n < records.size()) {
        object.paragraph_link = records[n];
      } else if (is_flow_table(object)) {
        // No paragraph follows the table, so its link is one past the last fragment.
        object.paragraph_link = out.paragraphs.size();
      } else {
        // A shape whose paragraph number has no record loses its link rather than keep a number
        // that means something else.
        object.paragraph_link.reset();
      }
    }
  }

  static bool is_flow_table(const model::AnchoredObject& object) {
    // The flag alone is not enough, as other kinds of object have it too; the object must also
    // hold a table.
    return object.table_without_position && std::holds_alternative<model::Table>(object.object);
  }

  void walk(const std::vector<DocxBodyElement>& children, std::uint32_t depth) {
    // Structured tags can nest, and each level is a recursive call, so content below the limit is
    // left out.
    if (depth > kMaxTableDepth) return;
    for (const DocxBodyElement& child : children) {
      if (child.kind == DocxBodyKind::Table && child.table) {
        model::AnchoredObject table = anchored_table(**child.table, tables, context);
        // A table in the flow stands before the paragraph that follows it.
        if (table.table_without_position) {
          // The number of paragraphs met so far is also the number the next one will get.
          table.paragraph_link = paragraphs;
          flow_table_seen = true;
        }
        out.anchored.push_back(std::move(table));
      } else if (child.kind == DocxBodyKind::Paragraph) {
        // Counts alike inside and outside structured tags, as the XML scan does, which passes
        // through them.
        const std::size_t n = paragraphs++;
        std::vector<const ShapeAnchor*> drawings_met;
        // A paragraph beyond the scanned ones is still converted, only without tabs, simple
        // fields, rules and direction from the scan.
        HeaderFooterParagraphInputs inputs{.scan = n < scans.size() ? &scans[n] : nullptr,
                                           .context = &context,
                                           .anchored = &out.anchored,
                                           .drawing_anchors = &drawing_anchors,
                                           .drawings_met = &drawings_met};
        model::ParagraphFragment fragment = convert_header_footer_paragraph(child.paragraph, tables, inputs);
        if (inputs.scan) attach_paragraph_rule(fragment, inputs.scan->horizontal_rules, flow_table_seen);
        // Noted before anything is added, so it is the paragraph's own place; the fragments of its
        // text boxes come directly after it.
        records.push_back(out.paragraphs.size());
        out.paragraphs.push_back(std::move(fragment));
        for (model::ParagraphFragment& box : convert_header_footer_text_boxes(child.paragraph, drawings_met, tables)) {
          out.paragraphs.push_back(std::move(box));
        }
        for (model::AnchoredObject& shape : convert_header_footer_vml_shapes(child.paragraph)) {
          out.anchored.push_back(std::move(shape));
        }
      } else if (child.kind == DocxBodyKind::StructuredDocumentTag) {
        walk(child.content, depth + 1);
      }
    }
  }
};

}  // namespace

void attach_paragraph_rule(model::ParagraphFragment& paragraph, std::span<const model::HorizontalRule> rules,
                           bool after_flow_table) {
  // A rule is attached only when it is the sole one, the paragraph has no other content and no
  // flow table came earlier in the part.
  if (rules.size() == 1 && paragraph.items.empty() && !after_flow_table) paragraph.style.horizontal_rule = rules.front();
}

// Runs the scans, collects the anchored shapes, walks the content and then settles links and
// styles, in that order. The result is empty when the part yields neither paragraphs nor objects.
std::optional<model::HeaderFooter> convert_header_footer_part(const std::vector<DocxBodyElement>& children,
                                                              const ConversionTables& tables,
                                                              std::string_view part_xml,
                                                              const std::string* styles_xml,
                                                              const std::string* theme_xml) {
  // The scans below take a pointer to a string, which a view cannot give, so the part is copied
  // once.
  const std::string text(part_xml);
  DocxContext context;
  // Only the scans whose cursors every drawing and table of the part moves, top-level
  // paragraphs included; the per-paragraph ones would lend a header paragraph's facts to
  // the first table cell.
  context.scans.picture_anchors = scan_picture_anchors(&text, theme_xml);
  context.scans.anchor_wraps = scan_anchor_wraps(&text);
  context.scans.shapes = scan_drawing_shapes(&text, theme_xml, tables.faces);
  context.scans.vml_shapes = scan_vml_wraps(&text);
  context.scans.table_styles = scan_table_styles(&text, styles_xml);
  const std::vector<HeaderFooterParagraphScan> scans = scan_header_footer_paragraphs(part_xml);
  const ThemeColorMap theme = theme_xml ? parse_theme_color_scheme(*theme_xml) : ThemeColorMap{};
  const std::vector<ShapeAnchor> anchors = read_drawing_anchor(part_xml, theme);
  const DrawingAnchorIndex drawing_anchors(anchors);
  PartWalk walk{tables, context, scans, drawing_anchors, {}, 0, false, {}};
  // Shapes come first, in anchor order; pictures and tables follow as the walk meets them.
  walk.out.anchored = collect_anchored_objects(anchors, &context.scans.shapes);
  // A page-placed shape in a table cell is drawn by its record alone, not by the cell too.
  for (const ShapeAnchor& anchor : anchors) {
    // Anchors with a paragraph index are outside tables and anchors without an entry have no look
    // to remove, so both are passed over.
    if (anchor.paragraph_index || !anchor.drawing || *anchor.drawing >= context.scans.shapes.entries.size()) continue;
    // The same selection is run on this anchor alone to learn whether it gave an object; if not,
    // the cell has to keep drawing it.
    if (collect_anchored_objects(std::span(&anchor, 1), &context.scans.shapes).empty()) continue;
    // The look is emptied but the entry stays, since removing it would renumber later drawings.
    // This has to happen after the shapes are collected, which reads the looks, and before the
    // walk, which converts the cells.
    DrawingShapeEntry& entry = context.scans.shapes.entries[*anchor.drawing];
    entry.shape.reset();
    entry.text_box.reset();
  }
  walk.walk(children, 0);
  // Follows the walk because a table after the last paragraph is linked to the final number of
  // fragments.
  walk.link();
  rebase_placeholder_styles(walk.out, tables);
  if (walk.out.paragraphs.empty() && walk.out.anchored.empty()) return std::nullopt;
  // A member of a local is not moved on return by itself; without the move the whole result would
  // be copied.
  return std::move(walk.out);
}

}  // namespace kestrevane::parser::docx::stories
