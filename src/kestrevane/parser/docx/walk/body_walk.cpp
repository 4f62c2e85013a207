/*
 * Turns the elements of a document's body into pages, one flow page for each section. The elements
 * pass in order through Walk::element, which converts each with the caller's converter and gathers
 * the results in `section`; an element that closes a section makes cut build the page, and finish
 * does so for what is left. The order matters, because the walk and the shared context carry state
 * forward: a pending paragraph mark, endnotes, header state, a waiting drop cap, spacing from a
 * dropped paragraph. Content is freed as the walk goes, so a document can be walked only once.
 */
#include "kestrevane/parser/docx/walk/body_walk.h"

#include "kestrevane/parser/docx/walk/frames.h"
#include "kestrevane/parser/docx/walk/docx_body.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"
#include "kestrevane/parser/docx/walk/note_references.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// An exception_ptr can't be inspected directly, so it is thrown again to reach its message.
std::string panic_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown panic";
  }
}

// One plain paragraph that shows nothing. Borders or shading would be visible without text, so
// they rule it out; a paragraph with no runs at all passes.
bool is_empty_mark_paragraph(const std::vector<BodyItem>& items) {
  if (items.size() != 1 || items[0].flag != 0 || items[0].blocks.size() != 1) return false;
  const auto* paragraph = std::get_if<model::Paragraph>(&items[0].blocks[0].kind);
  if (!paragraph || paragraph->style.borders || paragraph->style.shading) return false;
  for (const model::Run& run : paragraph->runs) {
    if (!run.text.empty() || run.link || run.footnote || run.text_box || run.math) return false;
  }
  return true;
}

// A paragraph whose whole content is one column break.
bool is_lone_column_break(const std::vector<BodyItem>& items) {
  return items.size() == 1 && items[0].flag == 0 && items[0].blocks.size() == 1 &&
         std::holds_alternative<model::block::ColumnBreak>(items[0].blocks[0].kind);
}

bool is_content_kind(DocxBodyKind kind) {
  return kind == DocxBodyKind::Paragraph || kind == DocxBodyKind::Table ||
         kind == DocxBodyKind::StructuredDocumentTag;
}

bool is_break(const model::Block& block) {
  return std::holds_alternative<model::block::PageBreak>(block.kind) ||
         std::holds_alternative<model::block::ColumnBreak>(block.kind);
}

// The section a body element ends: a paragraph's own, or that of the last paragraph of a
// content control (Word ends a contents control's last paragraph with the section break).
const DocxSectionProperties* closed_section(const DocxBodyElement& element, std::uint32_t depth = 0) {
  constexpr std::uint32_t kMaxContentDepth = 64;  // as deep as content controls are read
  if (element.kind == DocxBodyKind::Paragraph) return element.paragraph.section ? &*element.paragraph.section : nullptr;
  if (element.kind != DocxBodyKind::StructuredDocumentTag || depth >= kMaxContentDepth) return nullptr;
  // Goes from the end and lets the first content element decide, passing over bookmarks and the
  // like. A control that ends in a table therefore closes no section, even when a paragraph before
  // the table has section settings.
  for (auto it = element.content.rbegin(); it != element.content.rend(); ++it) {
    if (is_content_kind(it->kind)) return closed_section(*it, depth + 1);
  }
  return nullptr;
}

// The type of the next section after `index`: its closing paragraph's, else the body's.
std::optional<std::uint8_t> next_section_type(const std::vector<DocxBodyElement>& body, std::size_t index,
                                              const std::optional<DocxSectionProperties>& body_section) {
  // The type belongs to the section that follows, and it is stored where that section ends, so the
  // search runs forward to the next closing element.
  for (std::size_t i = index + 1; i < body.size(); ++i) {
    if (const DocxSectionProperties* closed = closed_section(body[i])) return closed->type;
  }
  return body_section ? body_section->type : std::nullopt;
}

bool next_section_is_continuous(const std::vector<DocxBodyElement>& body, std::size_t index,
                                const std::optional<DocxSectionProperties>& body_section) {
  // Type 2 is the continuous one, for which cut makes a FlowContinuous page. An unset type
  // compares unequal and so doesn't count as continuous.
  return next_section_type(body, index, body_section) == 2;
}

// A page break that is the last thing before a section break opens the page the next
// section starts on, when that section starts on the next page: Word adds no second page.
void drop_trailing_page_break(std::vector<BodyItem>& section) {
  for (auto item = section.rbegin(); item != section.rend(); ++item) {
    // Items without blocks don't hide a page break that stands before them.
    if (item->blocks.empty()) continue;
    if (!std::holds_alternative<model::block::PageBreak>(item->blocks.back().kind)) return;
    item->blocks.pop_back();
    // base() of the next reverse position is the forward iterator to this same item. The erase
    // invalidates `item`, so the function returns straight after. An item with a flag stays even
    // when it has no blocks left.
    if (item->blocks.empty() && item->flag == 0) section.erase(std::next(item).base());
    return;
  }
}

std::uint8_t alignment_class(const model::Page& page) {
  const model::FlowPage* flow = nullptr;
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) flow = &p->section;
  if (const auto* p = std::get_if<model::page::FlowContinuous>(&page.kind)) flow = &p->section;
  if (!flow) return 0;
  // Values other than 1 and 2 fall into class 0, as do pages that don't flow, so finish compares
  // only differences that count.
  return flow->vertical_alignment == 1 || flow->vertical_alignment == 2 ? flow->vertical_alignment : 0;
}

bool is_continuous(const model::Page& page) { return std::holds_alternative<model::page::FlowContinuous>(page.kind); }

// Only the first item is searched, and in it the first paragraph or caption takes the value; other
// blocks before it are passed over.
void set_carried_spacing(std::vector<BodyItem>& items, double value) {
  if (items.empty()) return;
  for (model::Block& block : items.front().blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      paragraph->style.extra_spacing_a = value;
      return;
    }
    if (auto* caption = model::caption_of(block)) {
      caption->paragraph.style.extra_spacing_a = value;
      return;
    }
  }
}

// Frees what the model now holds: the element's runs and its table.
void release_content(DocxBodyElement& element) {
  // Swapping with an empty vector gives the memory back, where clear() may keep the capacity. The
  // kind and the section settings stay, as later look-backs and look-aheads read them.
  std::vector<DocxParagraphChild>().swap(element.paragraph.children);
  element.table.reset();
}

// The state of one pass. walk_docx_body fills the members from `document` to `charts` by position,
// so a change in their order must be matched there.
struct Walk {
  DocxDocument& document;
  const ConversionTables& tables;
  DocxContext& context;
  const NumberingDefinitions& numbering;
  const std::vector<SectionPrescan>& sections;
  bool legacy_layout = true;
  bool even_and_odd_headers = false;
  std::vector<ConversionWarning>& warnings;
  const ElementConverter& convert;
  const HeaderFooterMap* headers = nullptr;
  const HeaderFooterMap* footers = nullptr;
  HeaderFooterState first_state;
  const ElementFrames* frames = nullptr;
  const std::map<std::uint64_t, std::vector<model::Chart>>* charts = nullptr;

  // Ask this before reading (*frames)[index]: the list may be absent or shorter than the body, and
  // an entry may be empty.
  bool has_frame(std::size_t index) const { return frames && index < frames->size() && (*frames)[index]; }

  std::vector<model::Page> pages;
  std::vector<BodyItem> section;
  // The number of sections cut so far, which is also the index of the open section in `sections`.
  std::size_t ordinal = 0;
  // The body index at which the open section begins.
  std::size_t section_start = 0;
  // Space after a dropped section-ending paragraph, kept until the next content element that
  // yields items takes it.
  std::optional<double> carried;

  // Gives a mark waiting in the context an item of its own. It has to run before whatever must
  // stand after the mark is added.
  void take_mark() {
    if (auto mark = take_pending_paragraph_mark(context)) {
      BodyItem item;
      item.blocks.push_back(std::move(*mark));
      section.push_back(std::move(item));
    }
  }

  // The section that opens at body element `index` numbers its endnotes as its closing
  // properties say.
  void open_section(std::size_t index) {
    const DocxSectionProperties* closing = nullptr;
    // A section's properties are stored at its end, so opening one means looking ahead to the
    // first element that closes a section. The last section has none and takes the body's
    // properties.
    for (std::size_t i = index; i < document.body.size() && !closing; ++i) {
      closing = closed_section(document.body[i]);
    }
    if (!closing && document.body_section) closing = &*document.body_section;
    const std::optional<double> pitch = closing ? grid_line_pitch(closing->grid_line_pitch) : std::nullopt;
    context.grid_snaps = pitch && grid_snaps_to_lines(closing->grid_type);
    // Without a line grid to snap to, the spacing line is 12; with one it is the grid's pitch.
    context.spacing_line = context.grid_snaps ? *pitch : 12.0;
    context.section_box = closing ? std::optional<SectionBox>(section_box(*closing)) : std::nullopt;
    context.endnote_scheme = endnote_scheme(context.endnote_settings, closing ? closing->endnotes : std::nullopt);
    if (context.endnote_scheme.restart_each_section) context.endnotes_numbered = 0;
  }

  // The endnotes so far, under Word's short rule.
  void place_endnotes() {
    if (context.endnotes.empty()) return;
    BodyItem notes;
    notes.blocks.push_back(model::Block{endnote_separator()});
    // The notes are moved out and the list is cleared, so notes placed at one section's end don't
    // appear again at the next.
    for (model::Paragraph& note : context.endnotes) notes.blocks.push_back(model::Block{std::move(note)});
    context.endnotes.clear();
    section.push_back(std::move(notes));
  }

  // Builds the page of the section gathered so far. The pending mark goes in before the endnotes,
  // so the notes stand below the section's last text.
  void cut(const DocxSectionProperties& properties) {
    take_mark();
    if (context.endnote_scheme.at_section_end) place_endnotes();
    SectionScanFacts facts;
    // The prescan's entries are matched by count alone, so each section must be cut exactly once
    // and in order.
    if (ordinal < sections.size()) {
      const SectionPrescan& entry = sections[ordinal];
      facts.columns = entry.columns;
      facts.line_numbering = entry.line_numbering;
      facts.page_numbering = entry.page_numbering;
      facts.vertical_alignment = entry.vertical_alignment;
      facts.lone_column_width = entry.lone_column_width;
      facts.page_borders = convert_page_borders(entry.page_borders);
    } else if (properties.column_count >= 2) {
      // The spacing is in twentieths of a point: 720 gives 36.
      facts.columns = SectionColumns{std::nullopt, properties.column_space / 20.0, properties.column_count, false};
    }
    HeaderFooterSources sources{.headers = headers, .footers = footers, .previous_first = first_state,
                                .even_and_odd = even_and_odd_headers};
    // The page before supplies the headers and footers this section may continue; the first
    // section has no such source.
    if (!pages.empty()) {
      const model::Page& last = pages.back();
      const model::FlowPage* previous = nullptr;
      if (const auto* p = std::get_if<model::page::Flow>(&last.kind)) previous = &p->section;
      if (const auto* p = std::get_if<model::page::FlowContinuous>(&last.kind)) previous = &p->section;
      if (previous) {
        sources.previous_header = previous->header;
        sources.previous_footer = previous->footer;
        sources.previous_even_header = previous->even_header;
        sources.previous_even_footer = previous->even_footer;
      }
    }
    FlowPageBuild build = build_docx_flow_page(properties, std::move(section), numbering, sources, facts,
                                               *tables.styles, warnings);
    first_state = std::move(build.state);
    // The vector was moved from; clearing it gives the next section a known empty start.
    section.clear();
    if (properties.type == 2) {
      pages.push_back(model::Page{model::page::FlowContinuous{std::move(build.page)}});
    } else {
      pages.push_back(model::Page{model::page::Flow{std::move(build.page)}});
    }
    ++ordinal;
  }

  void element(std::size_t index) {
    // Comes before the conversion, since the converter reads the grid, section box and note
    // numbering that this sets in the context.
    if (index == section_start) open_section(index);
    DocxBodyElement& element = document.body[index];
    const bool paragraph = element.kind == DocxBodyKind::Paragraph;
    // A mark left pending by the content before must stand above the table or other element, not
    // after it.
    if (element.kind == DocxBodyKind::Table || element.kind == DocxBodyKind::Other) take_mark();

    std::vector<BodyItem> items;
    bool dropped = false;
    bool panicked = false;
    const auto placed_charts = charts ? charts->find(index) : std::map<std::uint64_t, std::vector<model::Chart>>::const_iterator{};
    const bool has_charts = charts && placed_charts != charts->end();
    // The charts' pointers are laid out before the conversion and the counts start at zero;
    // afterwards the counts tell how many of each kind found their place.
    context.floating_charts.clear();
    context.floating_charts_taken = 0;
    context.inline_charts.clear();
    context.inline_charts_taken = 0;
    if (has_charts) {
      for (const model::Chart& chart : placed_charts->second) {
        (chart.floating ? context.floating_charts : context.inline_charts).push_back(&chart);
      }
    }
    // A failure costs this element's own items only. The walk goes on below, so a section that the
    // element closes is still cut.
    try {
      items = convert(element, tables, context);
      const bool ends_section = paragraph && element.paragraph.section && !has_frame(index);
      // Applies only when the break's paragraph is the section's whole content and a continuous
      // section follows.
      if (ends_section && is_lone_column_break(items) && !last_content_before(index) &&
          next_section_is_continuous(document.body, index, document.body_section)) {
        items = keep_break_line(element);
      }
      if (ends_section && is_empty_mark_paragraph(items)) {
        dropped = drop_section_break_paragraph(index, items);
      }
      if (paragraph && content_follows(index) && is_hidden_empty_paragraph(element.paragraph, items)) dropped = true;
    } catch (...) {
      panicked = true;
      items.clear();
      warnings.push_back(ConversionWarning::skipped(
          "DOCX", "upstream panic caught (" + std::string(kDocxReaderName) + "): element at index " +
                      std::to_string(index) + ": " + panic_text(std::current_exception())));
    }
    // The order matters. A letter held here is marked dropped, so attach_drop_cap doesn't run for
    // the letter's own element and the letter waits for the next one. Frames are grouped before a
    // waiting letter is attached, so the letter goes to what the grouping returns.
    if (!panicked && !dropped && hold_drop_cap(index, items)) dropped = true;
    if (!panicked && !dropped && has_frame(index)) items = group_frames(index, std::move(items));
    if (!panicked && !dropped) attach_drop_cap(items);
    if (!panicked && !dropped) {
      // Bookmarks and elements that yield no items leave the value waiting for the next real
      // content.
      if (carried && is_content_kind(element.kind) && !items.empty()) {
        set_carried_spacing(items, *carried);
        carried.reset();
      }
      for (BodyItem& item : items) section.push_back(std::move(item));
    }
    // A chart in the line that prints as its table is a block of its own after the element
    // that holds it; so is a chart whose drawing the element's paragraphs did not place.
    if (has_charts) {
      // Each kind is counted separately, in the order the charts were offered. With three floating
      // charts and two taken, the first two are skipped and the third gets a block of its own.
      std::size_t floating = 0;
      std::size_t in_line = 0;
      for (const model::Chart& chart : placed_charts->second) {
        if (chart.floating && floating++ < context.floating_charts_taken) continue;
        if (!chart.floating && in_line++ < context.inline_charts_taken && chart_stands_in_line(chart)) continue;
        BodyItem item;
        item.blocks.push_back(model::Block{model::Box<model::Chart>(chart)});
        section.push_back(std::move(item));
      }
    }
    context.floating_charts.clear();
    context.floating_charts_taken = 0;
    context.inline_charts.clear();
    context.inline_charts_taken = 0;
    if (const DocxSectionProperties* closed = closed_section(element)) {
      const auto next_type = next_section_type(document.body, index, document.body_section);
      // An unset type counts as 0, the next-page start. The break must go before cut, which moves
      // the section's items into the page.
      if (next_type.value_or(0) == 0) drop_trailing_page_break(section);
      cut(*closed);
      section_start = index + 1;
    }
    // Later elements read only the kinds and section settings of the ones before them, and
    // the runs of framed ones, which share a frame with their neighbours.
    if (!has_frame(index)) release_content(element);
  }

  FrameGroupState placed_frames;
  FrameGroupState unplaced_frames;
  std::optional<model::DropCap> drop_cap;  // a letter waiting for the paragraph it sinks into

  // Word frames a drop cap's letter in a paragraph of its own before the paragraph it
  // sinks into: that paragraph takes it.
  bool hold_drop_cap(std::size_t index, std::vector<BodyItem>& items) {
    if (!has_frame(index)) return false;
    const DocxFrameProperties& frame = *(*frames)[index];
    if (frame.drop_cap != "drop" && frame.drop_cap != "margin") return false;
    const DocxBodyElement& element = document.body[index];
    // The next element must be a paragraph for the letter to sink into, and the letter's own
    // paragraph must not end a section, or the cap would cross into the next one.
    if (element.kind != DocxBodyKind::Paragraph || element.paragraph.section || index + 1 >= document.body.size() ||
        document.body[index + 1].kind != DocxBodyKind::Paragraph) {
      return false;
    }
    if (items.size() != 1 || items[0].flag != 0 || items[0].num_id || items[0].blocks.size() != 1) return false;
    auto* letter = std::get_if<model::Paragraph>(&items[0].blocks[0].kind);
    if (!letter || letter->runs.empty()) return false;
    model::DropCap cap;
    cap.style = letter->style;
    cap.runs = std::move(letter->runs);
    // A missing line count is taken as 1, and the range is held to 1 through 10.
    cap.lines = std::clamp<std::uint32_t>(frame.lines.value_or(1), 1, 10);
    cap.in_margin = *frame.drop_cap == "margin";
    // Twentieths of a point again: 144 gives 7.2. The gap is kept between 0 and 72 points, and is
    // 0 when missing or not finite.
    cap.gap = frame.h_space && std::isfinite(*frame.h_space) ? std::clamp(*frame.h_space / 20.0, 0.0, 72.0) : 0.0;
    drop_cap = std::move(cap);
    return true;
  }

  // A paragraph of a list, or none at all, leaves the letter a paragraph of its own.
  void attach_drop_cap(std::vector<BodyItem>& items) {
    if (!drop_cap) return;
    // Taken out of the holder first, so the letter is used once whichever way it goes below.
    model::DropCap cap = std::move(*drop_cap);
    drop_cap.reset();
    if (!items.empty() && items[0].flag == 0 && !items[0].num_id && !items[0].blocks.empty()) {
      if (auto* paragraph = std::get_if<model::Paragraph>(&items[0].blocks[0].kind); paragraph && !paragraph->runs.empty()) {
        paragraph->drop_cap = std::move(cap);
        return;
      }
    }
    // No fitting paragraph: the letter goes in front of the items, so it is still read before the
    // text that follows.
    BodyItem letter;
    letter.blocks.push_back(model::Block{model::Paragraph{std::move(cap.style), std::move(cap.runs)}});
    items.insert(items.begin(), std::move(letter));
  }

  // Tries three treatments in turn: a frame with a place of its own, a blank paragraph in a frame
  // without one, and a frame anchored to the text. Items that fit none go on unframed. It relies
  // on has_frame(index) being true.
  std::vector<BodyItem> group_frames(std::size_t index, std::vector<BodyItem> items) {
    if (auto frame = frame_box_from_frame_pr((*frames)[index])) {
      return add_to_frame_group(section, placed_frames, std::move(*frame), std::move(items), document.body, *frames,
                                index);
    }
    const DocxBodyElement& element = document.body[index];
    if (element.kind != DocxBodyKind::Paragraph) return items;
    const DocxFrameProperties& frame = *(*frames)[index];
    if (!frame_places_nothing(frame) && items.size() == 1 && items[0].flag == 0 &&
        frame.height.value_or(0.0) == 0.0 && is_blank_run_content(element.paragraph.children)) {
      // Older layouts leave out a blank framed paragraph; newer ones keep its room.
      return group_unplaced_frame_paragraph(section, unplaced_frames, legacy_layout, element.paragraph.section,
                                            std::move(items), *frames, index);
    }
    if (auto anchored = text_anchored_frame_box((*frames)[index])) {
      if (auto framed = frame_text_anchored_paragraph(std::move(*anchored), items, *frames, index)) return *framed;
    }
    return items;
  }

  // A section that a continuous one follows is balanced, so a column break that is all it
  // holds has no column to move to; Word still gives the break's paragraph its line.
  std::vector<BodyItem> keep_break_line(const DocxBodyElement& element) {
    // Works on a copy stripped of its runs, so the same paragraph converts to an empty line with
    // its own settings. The empty-paragraph test that runs next in `element` does not drop it, as
    // no content stands before it in the section.
    DocxBodyElement mark = element;
    mark.paragraph.children.clear();
    return convert(mark, tables, context);
  }

  // Lets a hidden empty paragraph be dropped only when more content comes after it, so the body's
  // last content element stays.
  bool content_follows(std::size_t index) const {
    for (std::size_t i = index + 1; i < document.body.size(); ++i) {
      if (is_content_kind(document.body[i].kind)) return true;
    }
    return false;
  }

  // Whether the empty paragraph that only ends a section goes; a dropped one hands its
  // space after to the next section's first paragraph when that section continues.
  std::optional<std::size_t> last_content_before(std::size_t index) const {
    // Reads nothing but kinds, which are still there after the earlier elements were released.
    std::optional<std::size_t> last;
    for (std::size_t i = section_start; i < index; ++i) {
      if (is_content_kind(document.body[i].kind)) last = i;
    }
    return last;
  }

  bool drop_section_break_paragraph(std::size_t index, const std::vector<BodyItem>& items) {
    const std::optional<std::size_t> last = last_content_before(index);
    // A paragraph that is the section's only content stays, or the section would have nothing in
    // it.
    if (!last) return false;
    const bool continuous = next_section_is_continuous(document.body, index, document.body_section);
    // Newer layouts keep the paragraph between a table and a continuous section. Both the source
    // element and the last converted block must be a table.
    if (!legacy_layout && document.body[*last].kind == DocxBodyKind::Table && !section.empty() &&
        !section.back().blocks.empty() && std::holds_alternative<model::Table>(section.back().blocks.back().kind) &&
        continuous) {
      return false;
    }
    if (continuous) {
      // Finds the last block already gathered, past items without blocks. After a page or column
      // break no spacing is carried over.
      const model::Block* tail = nullptr;
      for (auto it = section.rbegin(); it != section.rend() && !tail; ++it) {
        if (!it->blocks.empty()) tail = &it->blocks.back();
      }
      if (!tail || !is_break(*tail)) {
        // The get can't fail, because the caller has checked with is_empty_mark_paragraph that
        // there is one item holding one paragraph.
        const auto& paragraph = std::get<model::Paragraph>(items[0].blocks[0].kind);
        carried = paragraph.style.space_after.value_or(0.0);
      }
    }
    return true;
  }

  // Word balances the columns of a section that a continuous one follows, so the empty
  // paragraphs that end a document after a section in columns stand under them on its last
  // page. Here the columns run to the page's foot, and those paragraphs would start a page
  // that shows nothing.
  void drop_empty_tail_after_columns(const DocxSectionProperties& last) {
    if (last.type != 2 || pages.empty() || section.empty()) return;
    const model::Page& previous = pages.back();
    const model::FlowPage* columns = nullptr;
    if (const auto* p = std::get_if<model::page::Flow>(&previous.kind)) columns = &p->section;
    if (const auto* p = std::get_if<model::page::FlowContinuous>(&previous.kind)) columns = &p->section;
    // Only a section set in two or more columns just before this one calls for the clearing below.
    if (!columns || columns->column_count < 2) return;
    // Each item is wrapped in a list of its own to reuse the test. A single item with real content
    // keeps the whole tail, blank paragraphs included.
    const bool empty = std::all_of(section.begin(), section.end(), [](const BodyItem& item) {
      return item.blocks.empty() || is_empty_mark_paragraph(std::vector<BodyItem>{item});
    });
    if (empty) section.clear();
  }

  void finish() {
    // A letter can still wait here when the paragraph after it was dropped or failed to convert;
    // attaching it to an empty list makes it a paragraph of its own.
    if (drop_cap) {
      std::vector<BodyItem> letter;
      attach_drop_cap(letter);
      for (BodyItem& item : letter) section.push_back(std::move(item));
    }
    take_mark();
    // Placed whatever the scheme says, as no later section can take the notes. They also count as
    // content, so the tail check that follows won't clear a section holding them. cut then finds
    // the list empty and adds nothing twice.
    place_endnotes();
    const DocxSectionProperties last = document.body_section.value_or(DocxSectionProperties{});
    drop_empty_tail_after_columns(last);
    cut(last);
    // Compares each continuous page with the one before it and warns once at most. The k + 1 form
    // keeps the unsigned count from wrapping round when there are no pages.
    for (std::size_t k = 0; k + 1 < pages.size(); ++k) {
      if (!is_continuous(pages[k + 1])) continue;
      if (alignment_class(pages[k]) != alignment_class(pages[k + 1])) {
        warnings.push_back(ConversionWarning::skipped(
            "DOCX",
            "Mixed continuous section alignment is approximate during automatic pagination; explicit page "
            "breaks delimit the top-aligned shared segment"));
        break;
      }
    }
  }
};

}  // namespace

// Converts one element without regard to its neighbours; sections, frames and drop caps are left
// to the walk. A table element with no table yields nothing.
std::vector<BodyItem> convert_body_element(const DocxBodyElement& element, const ConversionTables& tables,
                                           DocxContext& context) {
  std::vector<BodyItem> items;
  switch (element.kind) {
    case DocxBodyKind::Paragraph:
      items = convert_paragraph_with_mark(element.paragraph, tables, context);
      break;
    case DocxBodyKind::Table:
      if (element.table) items = convert_table_paragraphs(**element.table, tables, context);
      break;
    case DocxBodyKind::StructuredDocumentTag: {
      // The earlier value is put back rather than false, since a control may stand inside another.
      const bool saved = std::exchange(context.in_body_control, true);
      items = convert_docx_children(element.content, tables, context, 1);
      context.in_body_control = saved;
      break;
    }
    case DocxBodyKind::BookmarkStart:
    case DocxBodyKind::BookmarkEnd:
    case DocxBodyKind::CommentRangeStart:
    case DocxBodyKind::CommentRangeEnd:
      break;
    case DocxBodyKind::Other:
      // One item without blocks: it holds the element's place but shows nothing, and the searches
      // for the last block pass over it.
      items.emplace_back();
      break;
  }
  return items;
}

// Works on the caller's document and context in place: the elements' runs and tables are released
// along the way, apart from those of framed elements.
std::vector<model::Page> walk_docx_body(const BodyWalkInput& input, std::vector<ConversionWarning>& warnings,
                                        const ElementConverter& convert) {
  Walk walk{input.document, input.tables, input.context, input.numbering, input.sections, input.legacy_layout,
            input.even_and_odd_headers, warnings, convert, input.headers, input.footers, {}, input.frames, input.charts};
  for (std::size_t i = 0; i < input.document.body.size(); ++i) walk.element(i);
  walk.finish();
  // A member of a local isn't moved by a plain return, so the move is spelled out to avoid copying
  // the pages.
  return std::move(walk.pages);
}

}  // namespace kestrevane::parser::docx::walk
