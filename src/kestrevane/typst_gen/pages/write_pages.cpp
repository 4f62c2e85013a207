/*
 * Turns a sequence of model pages into Typst markup, appended piece by piece to one output string.
 * Flow sections go through a writer built for that one section. It sets up the page or joins the
 * page rule already in force, copies the section's blocks, and sends the copy down a column or a
 * non-column path. Slide and sheet pages are handed to their own writers. The shared context
 * carries state from one section to the next, such as the open page scope, line numbering, floats
 * and section index, so pages must be written in document order. A failed write returns at once
 * and leaves the text written so far in the output.
 */
#include "kestrevane/typst_gen/pages/write_pages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/blocks/block_runs.h"
#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/flow_cuts.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/page_setup.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

// Kept as a plain function template so that it can be passed by name as the predicate of the std
// algorithms below.
template <class T>
bool pages_holds(const model::Block& block) {
  return std::holds_alternative<T>(block.kind);
}

// Null for slides and sheets, which callers use to tell flow pages apart. The pointer leads into
// the page itself, so it is good only as long as the page is.
const model::FlowPage* flow_of(const model::Page& page) {
  if (const auto* flow = std::get_if<model::page::Flow>(&page.kind)) return &flow->section;
  if (const auto* flow = std::get_if<model::page::FlowContinuous>(&page.kind)) return &flow->section;
  return nullptr;
}

bool is_continuous_flow(const model::Page& page) { return std::holds_alternative<model::page::FlowContinuous>(page.kind); }

bool has_page_break(std::span<const model::Block> blocks) {
  return std::any_of(blocks.begin(), blocks.end(), pages_holds<model::block::PageBreak>);
}

// Goes by the layout kind and not by column_count: a section whose layout is not Single takes the
// column path even when its count is 0 or 1.
bool has_columns(const model::FlowPage& section) {
  return !std::holds_alternative<model::column_layout::Single>(section.columns);
}

// The width of each of a section's columns of one width; 0 for other sections.
double equal_column_width(const model::FlowPage& section, double text_width) {
  if (!has_columns(section) || std::holds_alternative<model::column_layout::Widths>(section.columns)) return 0.0;
  // A count of 0 becomes 1, which keeps the division below defined. With a text width of 468, two
  // columns and a gap of 36, each column is (468 - 36) / 2 = 216.
  const std::uint32_t count =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(section.column_count, 1, kMaxTextColumns));
  const double width = (text_width - (count - 1) * finite_or(section.column_gap, 0.0)) / count;
  // Gaps wider than the text leave a negative width, as three columns with gaps of 60 in a width
  // of 100 do: (100 - 120) / 3. That is reported as 0, which column_spans takes as having no
  // usable columns.
  return std::isfinite(width) && width > 0 ? width : 0.0;
}

// Filling columns of unequal width at layout measures each one again for every block it
// takes: past this many blocks the text flows in equal columns instead, in bounded time.
constexpr std::size_t kMaxMeasuredColumnBlocks = 3000;

// The widths of a section's columns of unequal width, as they print.
std::vector<double> unequal_widths(const model::column_layout::Widths& unequal, std::optional<double> text_width) {
  std::vector<double> widths;
  // Widths past kMaxTextColumns are dropped and negative ones become 0, so the index of the rest
  // still matches the section's list of gaps.
  for (std::size_t i = 0; i < unequal.widths.size() && i < kMaxTextColumns; ++i) {
    widths.push_back(std::max(0.0, finite_or(unequal.widths[i], 0.0)));
  }
  // Keeps the result from being empty: a section that lists no widths gets one column across the
  // whole text width, or of width 0 when that is unknown.
  if (widths.empty()) widths.push_back(text_width.value_or(0.0));
  return widths;
}

// The gaps after each but the last of `widths`; a missing one is the section's gap.
std::vector<double> unequal_gaps(const std::vector<double>& widths, const std::vector<double>& given,
                                 double page_gap) {
  std::vector<double> gaps;
  // Writing the test as i + 1 < size keeps an empty list from wrapping round, as size - 1 would.
  // Given gaps beyond the last column boundary are ignored.
  for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
    gaps.push_back(i < given.size() ? std::max(0.0, finite_or(given[i], page_gap)) : page_gap);
  }
  return gaps;
}

// Where each column of a section's columns stands across the page.
std::vector<ColumnSpan> column_spans(const model::FlowPage& section, std::optional<double> text_width,
                                     std::size_t blocks) {
  const double page_gap = finite_or(section.column_gap, 0.0);
  std::vector<double> widths;
  std::vector<double> gaps;
  if (const auto* unequal = std::get_if<model::column_layout::Widths>(&section.columns)) {
    // The same limit makes write_unequal_columns fall back to equal columns, so spans worked out
    // from the unequal widths would not match what is printed.
    if (blocks > kMaxMeasuredColumnBlocks) return {};
    widths = unequal_widths(*unequal, text_width);
    gaps = unequal_gaps(widths, unequal->gaps, page_gap);
  } else {
    const double width = equal_column_width(section, text_width.value_or(0.0));
    if (width <= 0) return {};
    widths.assign(std::clamp<std::uint64_t>(section.column_count, 1, kMaxTextColumns), width);
    // The clamp above gives at least one width, so size - 1 cannot wrap round here.
    gaps.assign(widths.size() - 1, page_gap);
  }
  std::vector<ColumnSpan> spans;
  double start = finite_or(section.margin_left, 0.0);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // One column without width voids the whole list, and the caller then treats the section as
    // having no known columns. The negated test also catches a width that is not a number.
    if (!(widths[i] > 0)) return {};
    // Starts are measured from the page's left edge. With a left margin of 72, two columns of 216
    // and a gap of 36, the columns start at 72 and at 72 + 216 + 36 = 324.
    spans.push_back({start, widths[i]});
    start += widths[i] + (i < gaps.size() ? gaps[i] : 0.0);
  }
  return spans;
}

// The letter or digit is a Typst numbering pattern, where the first symbol sets the style of
// counting. Formats without a case of their own count in decimal.
const char* page_format_pattern(model::PageNumberFormat format) {
  switch (format) {
    case model::PageNumberFormat::LowerRoman: return "i";
    case model::PageNumberFormat::UpperRoman: return "I";
    case model::PageNumberFormat::LowerLetter: return "a";
    case model::PageNumberFormat::UpperLetter: return "A";
    default: return "1";
  }
}

// The engine writes roman page numbers itself; from a restart past the length the list
// markers keep (2,147,483,000 is thousands of letters a page) they are digits.
model::PageNumberFormat shown_page_format(const model::PageNumbering& numbering) {
  const bool roman = numbering.format == model::PageNumberFormat::LowerRoman ||
                     numbering.format == model::PageNumberFormat::UpperRoman;
  // Without a restart the start value is not in use, so it has no say in the format.
  if (!roman || numbering.restart == 0) return numbering.format;
  // The numeral itself is the test: text made up of nothing but digits means no roman form was
  // written for this start. The body's page fields and the page format update both take their
  // format from here, so the two agree.
  const std::string text = format_roman_numeral(numbering.start, true);
  return text.find_first_not_of("0123456789") == std::string::npos ? model::PageNumberFormat::Decimal : numbering.format;
}

// Paragraphs with this flag are exempt from the spacing changes made for continuous sections, and
// later_segment_carry treats their space before in a branch of its own.
bool lead_in(const model::Paragraph& paragraph) { return paragraph.style.flag_a != 0; }

// Writes one flow section and is used once. It holds references to the output, the context and the
// page, which must outlive it. The constructor dereferences flow_of without a test, so the page at
// the index must be a flow page. A continuous section that stands first in the document has
// nothing to continue and is written as an ordinary one.
class FlowSectionWriter {
 public:
  FlowSectionWriter(std::span<const model::Page> pages, std::size_t index, std::string& out,
                    TypstGenContext& context, const ConvertOptions& options)
      : pages_(pages), index_(index), out_(out), context_(context), options_(options),
        section_(*flow_of(pages[index])), continuous_(index > 0 && is_continuous_flow(pages[index])) {}

  ConvertOutcome<void> write(const std::vector<VerticalAlignCode>& alignments);

 private:
  // Asked wherever a section's end depends on its successor: a trailing page break must then be
  // written out, and equal columns without column breaks are balanced so that the successor can
  // start below them.
  bool next_is_continuous_flow() const {
    return index_ + 1 < pages_.size() && is_continuous_flow(pages_[index_ + 1]);
  }
  void collect_continuous_header_sets();
  std::optional<double> later_pages_top() const;
  void write_line_numbering();
  void apply_continuous_fixes();
  ConvertOutcome<void> write_page_break_before_segment();
  ConvertOutcome<void> write_blocks_to_later_foot(std::span<model::Block> blocks, std::optional<CarriedSpace> carried);
  ConvertOutcome<void> write_without_columns();
  ConvertOutcome<void> write_with_columns();
  void write_column_rules(std::uint32_t count, double column_width, double spacing);
  ConvertOutcome<void> write_unequal_columns(std::span<model::Block> segment, const std::vector<double>& widths,
                                             const std::vector<double>& gaps, std::optional<CarriedSpace> carried);
  std::optional<CarriedSpace> later_segment_carry(std::span<model::Block> segment, std::size_t j,
                                                  bool earlier_bordered);
  void end_section();
  double space_after_columns(const model::Block& last) const;
  void write_section_lead_space(std::span<const model::Block> segment, std::size_t index);

  std::span<const model::Page> pages_;
  std::size_t index_;
  std::string& out_;
  TypstGenContext& context_;
  const ConvertOptions& options_;
  const model::FlowPage& section_;
  // True when this section goes on under the page rule and in the page scope that an earlier
  // section opened.
  bool continuous_;
  // The page size after the conversion options have been applied, which may differ from the
  // section's own width and height. Heights and text widths are worked out from this one.
  Size2 size_{};
  // A working copy of the section's blocks. Spacing fixes change paragraphs here, while section_
  // keeps them as the document has them.
  std::vector<model::Block> blocks_;
  // Space taken off a paragraph and the index of the block it belongs before. It is set only for
  // continuous sections and used only with the first segment, since the search that sets it stops
  // at the first break.
  std::optional<CarriedSpace> carried_;
};

void FlowSectionWriter::collect_continuous_header_sets() {
  // Cleared before the early return, so that a section without a page rule does not leave the sets
  // of an earlier one behind.
  context_.continuous_header_sets.clear();
  // Only a section that writes a page rule reads them; building them for every section
  // of a long chain would copy the chain's headers once per section.
  const bool writes_setup = !continuous_ || has_page_break(section_.blocks);
  if (!writes_setup) return;
  for (std::size_t k = 0; index_ + 1 + k < pages_.size(); ++k) {
    const model::Page& page = pages_[index_ + 1 + k];
    if (!is_continuous_flow(page)) break;
    const model::FlowPage& next = *flow_of(page);
    if (next.first_header || next.first_footer) {
      // The index is a forecast: section_index goes up by one at the end of each flow section, so
      // the section k places after the next one will have the current index + 1 + k.
      context_.continuous_header_sets.push_back(
          {next.header, next.footer, next.first_header, next.first_footer, context_.section_index + 1 + k});
    }
    // The section holding the break still counts, since its first part stands under this page
    // rule. Those after it fall under the rule that is set again at the break.
    if (has_page_break(next.blocks)) break;
  }
}

// Word starts each page at the top margin of the section in force there. The sections
// continuing this one share its page rule, so the later pages take the margin of the one
// holding most of the text, and the first page is lifted back to its own.
std::optional<double> FlowSectionWriter::later_pages_top() const {
  // A page break inside the section, or a vertical alignment of 1 or 2, rules the adjustment out,
  // and a continuous section writes no opening page rule to adjust.
  if (continuous_ || has_page_break(section_.blocks) || section_.vertical_alignment == 1 ||
      section_.vertical_alignment == 2) {
    return std::nullopt;
  }
  const model::FlowPage* bulk = &section_;
  for (std::size_t k = index_ + 1; k < pages_.size() && is_continuous_flow(pages_[k]); ++k) {
    const model::FlowPage& next = *flow_of(pages_[k]);
    // The number of blocks stands for the amount of text. The strict comparison keeps the earlier
    // section on a tie.
    if (next.blocks.size() > bulk->blocks.size()) bulk = &next;
    if (has_page_break(next.blocks)) break;
  }
  // Only a margin that is larger by more than 0.01 matters. An opening section of 2 blocks with a
  // top margin of 72, followed by one of 40 blocks with 108, gives 108.
  if (bulk == &section_ || !std::isfinite(bulk->margin_top) || bulk->margin_top <= section_.margin_top + 0.01) {
    return std::nullopt;
  }
  return bulk->margin_top;
}

void FlowSectionWriter::write_line_numbering() {
  const auto& numbering = section_.line_numbering;
  // A count_by of 0 is treated as no numbering, which also keeps the calc.rem in the rule from
  // dividing by zero.
  if (numbering && numbering->count_by > 0) {
    context_.line_numbering_on = true;
    std::string value;
    if (numbering->restart == 2) {
      // The engine's line count n starts at 1 and runs through the whole document, so a start of 0
      // shows the first line as 1.
      value = "let value = n + " + std::to_string(numbering->start) + ";";
    } else {
      // The key says where counting begins again: the page number gives each page its own base,
      // while a fixed word gives the whole section one.
      const std::string key = numbering->restart == 0 ? "str(here().page())" : "\"section\"";
      value = "let store = state(\"zvk-line-base-" + std::to_string(context_.section_index) +
              "\", (:)); let bases = store.get(); let key = " + key +
              "; let base = bases.at(key, default: n); if not bases.keys().contains(key) { bases.insert(key, n); "
              "store.update(bases) }; let value = n - base + " +
              std::to_string(numbering->start) + " + 1;";
    }
    std::string style;
    if (context_.default_text_style) {
      bool first = true;
      markup::write_text_style_args(style, first, *context_.default_text_style, {std::nullopt, "0123456789"});
      if (!style.empty()) style += ", ";
    }
    const double distance =
        numbering->distance && std::isfinite(*numbering->distance) ? *numbering->distance : 18.0;
    context_.line_numbering_rule =
        "#set par.line(numbering: n => context { " + value + " if value >= 1 and calc.rem(value, " +
        std::to_string(numbering->count_by) + ") == 0 { text(" + style +
        "fill: black, str(value)) } }, number-align: right, number-margin: left, number-clearance: " +
        pt(distance) + ", numbering-scope: \"document\")\n#show table: set par.line(numbering: none)\n";
    // The text of the rule also stays in the context, because the rule ends with its page scope
    // and has to be written again when a continuous section opens a new one.
    out_ += context_.line_numbering_rule;
  } else if (context_.line_numbering_on) {
    // A continuous section shares the scope of the one before, so numbering would run on into it
    // unless it is switched off here.
    out_ += "#set par.line(numbering: none)\n";
    context_.line_numbering_on = false;
  }
}

void FlowSectionWriter::apply_continuous_fixes() {
  // 1. The first bordered block keeps no inherited space before.
  for (model::Block& block : blocks_) {
    // The search ends at the first page or column break, as a block beyond it does not follow
    // directly on the section before.
    if (pages_holds<model::block::PageBreak>(block) || pages_holds<model::block::ColumnBreak>(block)) break;
    if (!block_has_paragraph_borders(block)) continue;
    model::Paragraph* paragraph = first_paragraph_of_block(block);
    if (paragraph && !lead_in(*paragraph) &&
        !(paragraph->style.space_before && *paragraph->style.space_before > 0)) {
      paragraph->style.space_before = 0.0;
    }
    // Only the first bordered block is looked at, whether or not its spacing was changed.
    break;
  }
  // 2. The first paragraph's offset space is carried to it.
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    model::Block& block = blocks_[i];
    if (pages_holds<model::block::PageBreak>(block) || pages_holds<model::block::ColumnBreak>(block)) break;
    if (!pages_holds<model::Paragraph>(block) && !pages_holds<model::List>(block) && !pages_holds<model::Box<model::CaptionParagraph>>(block)) {
      continue;
    }
    model::Paragraph* paragraph = first_paragraph_of_block(block);
    if (paragraph && !lead_in(*paragraph) && paragraph->style.extra_spacing_a) {
      // With a space before of 12 and an extra_spacing_a of 5, the paragraph's own space becomes 0
      // and 7 is carried to it. When the extra is as large as the space or larger, nothing is
      // carried.
      const double amount =
          std::max(paragraph->style.space_before.value_or(0.0) - *paragraph->style.extra_spacing_a, 0.0);
      paragraph->style.space_before = 0.0;
      if (amount > 0 && std::isfinite(amount)) carried_ = CarriedSpace{i, amount};
    }
    break;
  }
  // 3. A bordered first paragraph keeps its space at the page top.
  if (!has_columns(section_) && !context_.after_break && !blocks_.empty() &&
      block_has_paragraph_borders(blocks_.front()) &&
      (pages_holds<model::Paragraph>(blocks_.front()) || pages_holds<model::Box<model::CaptionParagraph>>(blocks_.front()))) {
    model::Paragraph* paragraph = first_paragraph_of_block(blocks_.front());
    // This step must come after the other two: a space before that either of them set to 0 leaves
    // the flag at 0.
    paragraph->style.keep_flag =
        paragraph->style.space_before && *paragraph->style.space_before > 0 && !lead_in(*paragraph) ? 1 : 0;
  }
}

// Starts the next page of a section that holds page breaks. A continuous section has so far stood
// under another section's page rule, so at a break it must set up the page for itself; any other
// section keeps the rule it opened with.
ConvertOutcome<void> FlowSectionWriter::write_page_break_before_segment() {
  if (continuous_) {
    // The new rule gets a scope of its own; the numbering in force goes on in it.
    const bool numbering = context_.line_numbering_on;
    // The scope is closed before the break and the new one opened after it, so the page rule of
    // the earlier section does not reach the new page.
    close_page_scope(out_, context_);
    out_ += "#pagebreak()\n";
    open_page_scope(out_, context_);
    if (numbering) out_ += context_.line_numbering_rule;
    auto written = write_page_setup_after_break(out_, section_, size_, context_);
    if (!written) return written;
  } else {
    out_ += "#pagebreak()\n";
  }
  ++context_.page_in_section;
  // Nothing stands above the first block of the new page, so no earlier space may be set against
  // its space before.
  context_.previous_space_after = 0;
  write_vertical_align(out_, context_);
  return {};
}

// The first page's shorter footer of its own left the page rule a lower foot: the rule
// is set again for the later pages at the first page break.
ConvertOutcome<void> FlowSectionWriter::write_blocks_to_later_foot(std::span<model::Block> blocks,
                                                                  std::optional<CarriedSpace> carried) {
  // Finds only the first page break. Later ones stay in the blocks handed to write_blocks, since
  // the page rule has to be replaced once.
  const auto at = std::find_if(blocks.begin(), blocks.end(), pages_holds<model::block::PageBreak>);
  // The exchange comes first in the condition, so the pending flag is cleared even when no break
  // is found and cannot reach a later call.
  if (!std::exchange(context_.later_pages_foot_pending, false) || at == blocks.end()) {
    return write_blocks(out_, blocks, context_, carried, false, false, false);
  }
  const auto first = static_cast<std::size_t>(at - blocks.begin());
  // The carried index counts from the start of the whole run, so it goes with this first part
  // only. The final argument is true here as it is for any segment in write_without_columns that
  // has another after it.
  auto written = write_blocks(out_, blocks.first(first), context_, carried, false, false, true);
  if (!written) return written;
  out_ += "#pagebreak()\n";
  written = write_page_setup_after_break(out_, section_, size_, context_);
  if (!written) return written;
  ++context_.page_in_section;
  context_.previous_space_after = 0;
  write_vertical_align(out_, context_);
  return write_blocks(out_, blocks.subspan(first + 1), context_, std::nullopt, false, false, false);
}

// Takes one of four ways: an opening paragraph whose space before must be written out (A), an
// ordinary section (B), a continuous section without page breaks (C), and one with them, written
// segment by segment (D).
ConvertOutcome<void> FlowSectionWriter::write_without_columns() {
  const auto* opening = blocks_.empty() ? nullptr : std::get_if<model::Paragraph>(&blocks_.front().kind);
  // On a line grid, the first paragraph of a section's new page keeps its space before
  // when it snaps to the grid, as the document's first paragraph always does.
  const bool on_grid = !continuous_ && section_.line_pitch && section_.snap_to_grid != 0 && opening &&
                       opening->style.snap_to_grid == model::TriState::On;
  const bool leading_space = (context_.first_page || on_grid) && opening && opening->style.space_before &&
                             *opening->style.space_before > 0;
  if (leading_space) {
    // A. That space before would be swallowed at the page top.
    model::Block first = blocks_.front();
    auto& style = std::get<model::Paragraph>(first.kind).style;
    // The space is written as content of its own and then removed from the copied paragraph,
    // otherwise it could be counted twice.
    write_space_after(out_, *style.space_before);
    style.space_before.reset();
    context_.frame_tracking = true;
    auto written = write_block_spaced(out_, first, context_);
    if (!written) return written;
    if (blocks_.size() > 1) {
      out_ += "\n";
      // The first block is already written, so the rest starts at the second and carries no space.
      return write_blocks_to_later_foot(std::span(blocks_).subspan(1), std::nullopt);
    }
    return {};
  }
  if (!continuous_) {
    context_.frame_tracking = true;  // B
    return write_blocks_to_later_foot(blocks_, carried_);
  }
  if (!has_page_break(blocks_)) {
    // A shift opens two content brackets, which are closed together after the blocks. Frame
    // tracking stays off inside them.
    const bool shifted = open_section_margin_shift(out_, section_, context_);  // C
    context_.frame_tracking = !shifted;
    auto written = write_blocks(out_, blocks_, context_, carried_, false, false, false);
    if (!written) return written;
    if (shifted) out_ += "]\n]\n";
    return {};
  }
  const std::vector<Segment> segments = split_blocks_at_page_breaks(blocks_);  // D
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const bool last = j + 1 == segments.size();
    // A section ending in a page break has an empty last segment. It is dropped because
    // write_pages puts its own break before an ordinary next page, and a second one would add a
    // blank page. A continuous successor gets no such break, so there the empty segment must still
    // start the new page.
    if (last && segments[j].blocks.empty() && !next_is_continuous_flow()) break;
    if (j > 0) {
      auto written = write_page_break_before_segment();
      if (!written) return written;
    }
    // Comes after the page break has been written, so two breaks in a row still leave an empty
    // page between them.
    if (segments[j].blocks.empty()) continue;
    const bool shifted = open_section_margin_shift(out_, section_, context_);
    // A group of bordered paragraphs cut by the page break is told so on both sides, through this
    // flag and the next.
    const bool joins_before = j > 0 && border_group_spans_page_break(segments[j - 1].blocks, segments[j].blocks);
    const bool joins_after = !last && border_group_spans_page_break(segments[j].blocks, segments[j + 1].blocks);
    auto written = write_blocks(out_, segments[j].blocks, context_, j == 0 ? carried_ : std::nullopt, joins_before,
                                joins_after, !last);
    if (!written) return written;
    if (shifted) out_ += "]\n]\n";
  }
  return {};
}

// Settles the space above a later segment of a section in columns. It looks for the first block
// that is bordered or an empty paragraph, and either returns that block's space to be written
// separately or rewrites its spacing in place. The segment must therefore be a view of blocks_, so
// that the change reaches the writer. The returned index counts within the segment.
std::optional<CarriedSpace> FlowSectionWriter::later_segment_carry(std::span<model::Block> segment, std::size_t j,
                                                                   bool earlier_bordered) {
  for (std::size_t i = 0; i < segment.size(); ++i) {
    model::Block& block = segment[i];
    const auto* plain = std::get_if<model::Paragraph>(&block.kind);
    if (!block_has_paragraph_borders(block) && !(plain && plain->runs.empty())) continue;
    model::Paragraph* paragraph = first_paragraph_of_block(block);
    if (!paragraph) return std::nullopt;
    // The section's leading empty paragraphs, and whether a page break follows them.
    double leading_after = 0;
    bool break_after_leading = false;
    for (const model::Block& candidate : section_.blocks) {
      const auto* empty = std::get_if<model::Paragraph>(&candidate.kind);
      if (empty && empty->runs.empty()) {
        // The largest space after among the leading empty paragraphs counts, not their sum: 6 and
        // 10 give 10.
        leading_after = std::max(leading_after, empty->style.space_after.value_or(0.0));
        continue;
      }
      break_after_leading = pages_holds<model::block::PageBreak>(candidate);
      break;
    }
    // Only the segment right after the first page break, in a section that opens with nothing but
    // empty paragraphs before that break, has their space taken off.
    if (context_.first_page && j == 1 && break_after_leading) {
      const double remaining = take_block_space_before(block, 0.0, earlier_bordered).value_or(0.0) - leading_after;
      // The amount may be negative: a space of 4 against a leading 10 gives -6. Only an exact 0 or
      // a value that is not finite is dropped.
      if (remaining != 0 && std::isfinite(remaining)) return CarriedSpace{i, remaining};
      return std::nullopt;
    }
    if (lead_in(*paragraph)) {
      const auto remaining = take_block_space_before(block, 0.0, earlier_bordered);
      if (remaining) return CarriedSpace{i, *remaining};
      return std::nullopt;
    }
    if (paragraph->style.space_before && *paragraph->style.space_before > 0) {
      // A space before of 14 with a space after of 6 leaves 8 in extra_spacing_b. The space before
      // is removed even when nothing is left over.
      const double top = std::max(*paragraph->style.space_before - paragraph->style.space_after.value_or(0.0), 0.0);
      if (top > 0) paragraph->style.extra_spacing_b = top;
      paragraph->style.space_before.reset();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Has three forms. Very long text goes into equal columns, text without column breaks flows
// through a layout function that takes the widths, and the rest becomes a grid with one cell for
// each stretch between column breaks.
ConvertOutcome<void> FlowSectionWriter::write_unequal_columns(std::span<model::Block> segment,
                                                              const std::vector<double>& widths,
                                                              const std::vector<double>& given_gaps,
                                                              std::optional<CarriedSpace> carried) {
  const double page_gap = finite_or(section_.column_gap, 0.0);
  const std::vector<double> gaps = unequal_gaps(widths, given_gaps, page_gap);
  const bool ruled = section_.column_separator != 0 && widths.size() > 1;
  if (widths.size() > 1 && segment.size() > kMaxMeasuredColumnBlocks) {
    out_ += "#columns(" + std::to_string(widths.size()) + ", gutter: " + pt(page_gap) + ")[\n";
    auto written = write_blocks(out_, segment, context_, carried, false, false, false);
    if (!written) return written;
    out_ += "\n]\n";
    return {};
  }
  // Measured down from the page's top edge, with the margins in effect put before the section's
  // own. A page 792 high with margins of 72 has its text bottom at 720 and room for 648.
  const double text_bottom = size_.height - context_.effective_bottom_margin.value_or(section_.margin_bottom);
  const double room = text_bottom - context_.effective_top_margin.value_or(section_.margin_top);
  if (widths.size() > 1 && std::none_of(segment.begin(), segment.end(), pages_holds<model::block::ColumnBreak>) &&
      std::isfinite(room) && room > 0) {
    // The text runs from each column into the next, at each one's own width.
    out_ += "#zvk-unequal-columns((";
    for (std::size_t i = 0; i < widths.size(); ++i) out_ += (i > 0 ? ", " : "") + pt(widths[i]);
    out_ += "), (";
    // The comma after each gap keeps a single gap an array in Typst, where (36pt) alone would be a
    // plain length.
    for (const double gap : gaps) out_ += pt(gap) + ",";
    out_ += "), " + pt(text_bottom) + ", " + pt(room) + (ruled ? ", true" : ", false") + ")[\n";
    // Blocks inside a context expression are evaluated at layout: they are read with the
    // main source.
    BlockRuns* const runs = std::exchange(context_.block_runs, nullptr);
    // Restored together with block_runs before the result is tested, so a failed write does not
    // leave the context changed.
    const bool saved = std::exchange(context_.column_words, true);
    auto written = write_blocks(out_, segment, context_, carried, false, false, false);
    context_.column_words = saved;
    context_.block_runs = runs;
    if (!written) return written;
    out_ += "\n]\n";
    return {};
  }
  // An exact comparison is enough, as a missing gap was filled in with page_gap itself.
  const bool even_gaps = std::all_of(gaps.begin(), gaps.end(), [&](double gap) { return gap == page_gap; });
  out_ += "#grid(columns: (";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out_ += ", ";
    // A rule stands in the middle of its gap: the gap is two empty tracks with the rule
    // between them, so it runs down each page's share of the columns.
    if (i > 0 && ruled) out_ += pt(gaps[i - 1] / 2) + ", " + pt(gaps[i - 1] / 2) + ", ";
    out_ += pt(widths[i]);
  }
  // One width needs the trailing comma to stay an array in Typst.
  out_ += widths.size() == 1 ? ",)" : ")";
  if (ruled) {
    out_ += ", row-gutter: " + pt(page_gap);
    for (std::size_t i = 1; i < widths.size(); ++i) {
      // Each column but the last brings three tracks: its text and two half gaps. With three
      // columns the text is in tracks 0, 3 and 6, and the rules stand at x 2 and 5, between the
      // half gaps.
      out_ += ", grid.vline(x: " + std::to_string(3 * i - 1) + ", stroke: 1pt)";
    }
  } else if (even_gaps) {
    out_ += ", gutter: " + pt(page_gap);
  } else {
    out_ += ", row-gutter: " + pt(page_gap) + ", column-gutter: (";
    for (const double gap : gaps) out_ += pt(gap) + ", ";
    out_ += ")";
  }
  out_ += ")";
  // Columns as ranges of the segment, the breaks between them left out.
  std::vector<std::pair<std::size_t, std::size_t>> columns;
  std::size_t column_start = 0;
  // Runs one step past the last block to close the final column. A paragraph, a column break and a
  // paragraph give the ranges 0 to 1 and 2 to 3; two breaks in a row give an empty range and so an
  // empty cell.
  for (std::size_t i = 0; i <= segment.size(); ++i) {
    if (i < segment.size() && !pages_holds<model::block::ColumnBreak>(segment[i])) continue;
    columns.emplace_back(column_start, i);
    column_start = i + 1;
  }
  const auto is_flow = [](const model::Block& block) {
    return !pages_holds<model::block::PageBreak>(block) && !pages_holds<model::block::ColumnBreak>(block);
  };
  // A bordered group that runs over a column boundary stays open on both sides of it.
  std::vector<bool> strip_top(segment.size(), false);
  std::vector<bool> strip_bottom(segment.size(), false);
  // Kept over columns that hold no flowing block, so a bordered group can be joined across an
  // empty column.
  std::optional<std::size_t> last_flow;
  for (const auto& [start, end] : columns) {
    std::optional<std::size_t> first_flow;
    for (std::size_t k = start; k < end && !first_flow; ++k) {
      if (is_flow(segment[k])) first_flow = k;
    }
    if (first_flow && last_flow && paragraphs_share_borders(segment[*last_flow], segment[*first_flow])) {
      strip_bottom[*last_flow] = true;
      strip_top[*first_flow] = true;
    }
    for (std::size_t k = end; k > start; --k) {
      if (is_flow(segment[k - 1])) {
        last_flow = k - 1;
        break;
      }
    }
  }
  // Starts afresh for each segment and is updated only after a block's own space has been settled,
  // so it speaks of the blocks before that one.
  bool earlier_bordered = false;
  bool first_column = true;
  std::size_t cell = 0;
  for (const auto& [start, end] : columns) {
    column_start = start;
    const std::size_t i = end;
    // The two half-gap tracks before a column need empty cells of their own. More columns than
    // widths wrap into further grid rows, and the first cell of a row has no gap before it: with
    // two widths, only every second cell gets the pair.
    if (ruled && cell++ % widths.size() != 0) out_ += "[][]";
    out_ += "[";
    for (std::size_t k = column_start; k < i; ++k) {
      // A copy, since border sides and space are taken off it while the segment stays unchanged.
      model::Block block = segment[k];
      strip_paragraph_border_sides(block, strip_top[k], strip_bottom[k]);
      if (k > column_start) out_ += "\n";
      // The space before at the top of a later column is taken off the block and written as
      // content. The first column is left out because its space came in through the carried
      // amount.
      if (k == column_start && !first_column) {
        if (const auto remaining = take_block_space_before(block, 0.0, earlier_bordered)) {
          write_space_after(out_, *remaining);
        }
      }
      // A negative carried amount is passed over on this path.
      if (carried && carried->index == k && carried->amount > 0) write_space_after(out_, carried->amount);
      earlier_bordered = earlier_bordered || block_has_paragraph_borders(block);
      auto written = write_block_spaced(out_, block, context_);
      if (!written) return written;
    }
    out_ += "]";
    first_column = false;
  }
  out_ += "\n";
  return {};
}

// The rules between columns run down each page's share of them: a breakable block
// paints its fill on every piece, and one tile as tall as the page holds the rules whole.
void FlowSectionWriter::write_column_rules(std::uint32_t count, double column_width, double spacing) {
  const double width = context_.container_width.value_or(0.0);
  // Without a usable page height the tile falls back to 792, as the tiling needs a definite size.
  const double tile = std::isfinite(size_.height) && size_.height > 0 ? size_.height : 792.0;
  out_ += "#block(width: 100%, above: 0pt, below: 0pt, fill: tiling(size: (" + pt(width) + ", " + pt(tile) +
          "), relative: \"self\")[\n";
  for (std::uint32_t m = 1; m < count; ++m) {
    // The middle of the m-th gap. With columns of 216 and a spacing of 36, the first rule stands
    // at 216 + 18 = 234, halfway between 216 and 252.
    const double x = column_width * m + (m - 0.5) * spacing;
    out_ += "#place(top + left, dx: " + pt(x) + ", line(length: " + pt(tile) + ", angle: 90deg, stroke: 1pt))\n";
  }
  // Leaves a content bracket open for the columns; the caller closes it once they are written.
  out_ += "])[\n";
}

// Writes each stretch between page breaks as a set of columns of its own. Unequal widths are
// handled first. Equal columns are balanced only in the last segment, and only when a continuous
// section follows and no column break stands in the text; otherwise they fill one after another
// down the page.
ConvertOutcome<void> FlowSectionWriter::write_with_columns() {
  const std::uint32_t count =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(section_.column_count, 1, kMaxTextColumns));
  const double spacing = finite_or(section_.column_gap, 0.0);
  std::vector<Segment> segments = split_blocks_at_page_breaks(blocks_);
  bool earlier_bordered = false;
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const bool last = j + 1 == segments.size();
    if (last && segments[j].blocks.empty() && !next_is_continuous_flow()) break;
    if (j > 0) {
      auto written = write_page_break_before_segment();
      if (!written) return written;
    }
    std::size_t size = segments[j].blocks.size();
    // Before a section that goes on, the columns are balanced and the next section starts
    // below them: a column break at their end has no column to move to.
    if (last && next_is_continuous_flow()) {
      while (size > 0 && pages_holds<model::block::ColumnBreak>(segments[j].blocks[size - 1])) --size;
    }
    // Also skips a final segment that held only column breaks, after its page break has been
    // written.
    if (size == 0) continue;
    const std::span<model::Block> segment = std::span(blocks_).subspan(segments[j].start, size);
    // Must run before the loop below, so that earlier_bordered covers the segments before this one
    // and not this one too.
    const std::optional<CarriedSpace> carried = j == 0 ? carried_ : later_segment_carry(segment, j, earlier_bordered);
    for (const model::Block& block : segment) earlier_bordered = earlier_bordered || block_has_paragraph_borders(block);
    const bool balanced_candidate = last && next_is_continuous_flow();
    // Wraps the first segment of a continuous section in a block without outer space. Balanced
    // columns get a block of fixed height further down instead.
    const bool wrapper = continuous_ && j == 0 && !balanced_candidate;
    if (wrapper) out_ += "#block(width: 100%, above: 0pt, below: 0pt)[\n";
    const bool shifted = continuous_ && open_section_margin_shift(out_, section_, context_);
    const bool column_break = std::any_of(segment.begin(), segment.end(), pages_holds<model::block::ColumnBreak>);
    // Worked out from the container width and left at 0 when that is unknown, which rules out both
    // balancing and column rules below.
    const double column_width =
        context_.container_width ? (*context_.container_width - (count - 1) * spacing) / count : 0.0;
    if (const auto* unequal = std::get_if<model::column_layout::Widths>(&section_.columns)) {
      auto written =
          write_unequal_columns(segment, unequal_widths(*unequal, context_.container_width), unequal->gaps, carried);
      if (!written) return written;
    } else if (balanced_candidate && !column_break && context_.container_width && std::isfinite(column_width) &&
               column_width > 0) {
      // The content is bound to a name first, because it is measured to find the height before it
      // is placed.
      out_ += "#context {\n  let zvk_section_content = [\n";
      write_section_lead_space(segment, j);
      // Blocks inside a context expression are evaluated at layout: they are read with the
      // main source.
      BlockRuns* const runs = std::exchange(context_.block_runs, nullptr);
      auto written = write_blocks(out_, segment, context_, carried, false, false, false);
      context_.block_runs = runs;
      if (!written) return written;
      out_ += "\n  ]\n  let zvk_column_width = " + pt(column_width) + "\n";
      // The height is the larger of an even share and the tallest single child. Content 600 high
      // in two columns gives 300, but a child 340 high raises it to 340, so that it fits in one
      // column.
      out_ += "  let zvk_column_height = zvk_section_content.children.fold(\n";
      out_ += "    measure(zvk_section_content, width: zvk_column_width).height / " + std::to_string(count) + ",\n";
      out_ += "    (height, child) => calc.max(height, measure(child, width: zvk_column_width).height),\n  )\n";
      // Columns taller than the text area run on over pages instead: a block of that
      // height would run past the page's foot.
      const double area = size_.height - section_.margin_top - section_.margin_bottom;
      if (std::isfinite(area) && area > 0) {
        // With an area of 648, a balanced height of 700 goes to plain columns that can run over
        // pages. The brace opened for the other case is closed below under the same condition on
        // the area.
        out_ += "  if zvk_column_height > " + pt(area) + " { columns(" + std::to_string(count) + ", gutter: " +
                pt(spacing) + ")[#zvk_section_content] } else {\n";
      }
      out_ += "  block(width: " + pt(*context_.container_width) + ", height: zvk_column_height, above: 0pt, below: 0pt)[\n";
      if (section_.column_separator != 0) {
        for (std::uint32_t m = 1; m < count; ++m) {
          // The same midpoint as in write_column_rules. Here the length is the measured column
          // height, which is known only at layout.
          const double x = column_width * m + (m - 0.5) * spacing;
          out_ += "    #place(top + left, dx: " + pt(x) +
                  ", dy: 0pt, line(length: zvk_column_height, angle: 90deg, stroke: 1pt))\n";
        }
      }
      out_ += "    #columns(" + std::to_string(count) + ", gutter: " + pt(spacing) + ")[#zvk_section_content]\n  ]\n";
      if (std::isfinite(area) && area > 0) out_ += "  }\n";
      out_ += "}\n";
      // The balanced columns' height ends at their last line: the next section still
      // starts below the space the last paragraph leaves after it.
      if (const double after = space_after_columns(segment.back()); after > 0.0001) {
        // Weak, so that it gives way to a larger space next to it and vanishes at the top of a
        // page.
        out_ += "#v(" + pt(after) + ", weak: true)\n";
      }
    } else {
      const bool ruled = section_.column_separator != 0 && context_.container_width && std::isfinite(column_width) &&
                         column_width > 0;
      if (ruled) write_column_rules(count, column_width, spacing);
      out_ += "#columns(" + std::to_string(count) + ", gutter: " + pt(spacing) + ")[\n";
      write_section_lead_space(segment, j);
      auto written = write_blocks(out_, segment, context_, carried, false, false, false);
      if (!written) return written;
      out_ += "\n]\n";
      // Closes the body that write_column_rules opened.
      if (ruled) out_ += "]\n";
    }
    // The wrapper was opened before the shift and is closed before it in this order of statements.
    // All the closers are plain brackets, so only their number has to match.
    if (wrapper) out_ += "]\n";
    if (shifted) out_ += "]\n]\n";
  }
  return {};
}

// The columns' container drops its first paragraph's space before, which Word keeps in the
// first column where a section goes on down the page.
void FlowSectionWriter::write_section_lead_space(std::span<const model::Block> segment, std::size_t index) {
  // Applies only to the first segment of a continuous section. That segment views blocks_, where a
  // space moved into carried_ has already been set to 0, so it is not written a second time.
  if (!continuous_ || index != 0 || segment.empty()) return;
  const std::optional<model::BlockSpacing> first = model::block_spacing(segment.front());
  if (first && first->before > 0 && std::isfinite(first->before)) out_ += "#v(" + pt(first->before) + ")\n";
}

double FlowSectionWriter::space_after_columns(const model::Block& last) const {
  double after = 0.0;
  if (const std::optional<model::BlockSpacing> spacing = model::block_spacing(last)) after = spacing->after;
  if (const auto* paragraph = std::get_if<model::Paragraph>(&last.kind); paragraph && !paragraph->runs.empty()) {
    const model::ParagraphStyle& style = paragraph->style;
    if (!style.shading && !style.borders && !style.horizontal_rule) {
      if (const auto edges = paragraph_line_edges(paragraph->runs, style, context_.line_grid)) {
        // A plain paragraph also keeps the spare part of its last line, scaled by its largest text
        // size. A space after of 8, a spare of 0.2 and a size of 11 give 8 + 2.2 = 10.2. Shaded,
        // bordered and ruled paragraphs keep their space after alone.
        after += edges->spare * largest_run_size(paragraph->runs);
      }
    }
  }
  return finite_or(after, 0.0);
}

// Puts back the context state that belongs to one section and records what the next one compares
// itself with. It is reached only when the section was written in full.
void FlowSectionWriter::end_section() {
  context_.flow_section = false;
  context_.in_columns = false;
  context_.column_spans.clear();
  context_.unequal_columns = false;
  context_.frame_tracking = false;
  context_.page_not_top_aligned = false;
  // Has to be taken before content_width is reset below. The next section uses it to decide
  // whether floats stay in force.
  context_.previous_area =
      context_.content_width ? std::optional<Size2>(Size2{*context_.content_width, context_.content_height})
                             : std::nullopt;
  context_.content_width.reset();
  context_.section_has_frame_boxes = false;
  reset_vertical_align_top(out_, context_);
  context_.flow_cut_blocks = {};
  blocks_.clear();
  // Labels and state names are built from this number, and collect_continuous_header_sets counts
  // on exactly one step for each flow section.
  ++context_.section_index;
}

// The order matters: the scope opens before line numbering so that the rule lies inside it, the
// page setup comes before the page counter and format, and the content area is settled before the
// blocks are written.
ConvertOutcome<void> FlowSectionWriter::write(const std::vector<VerticalAlignCode>& alignments) {
  collect_continuous_header_sets();
  const model::FlowPage* previous = index_ > 0 ? flow_of(pages_[index_ - 1]) : nullptr;
  // Tells apply_continuous_fixes that this section starts right after a page or column break. A
  // previous page that is a slide or sheet counts as no break.
  context_.after_break = previous && !previous->blocks.empty() &&
                         (pages_holds<model::block::PageBreak>(previous->blocks.back()) ||
                          pages_holds<model::block::ColumnBreak>(previous->blocks.back()));
  context_.section_alignments = alignments;
  context_.page_in_section = 0;
  context_.page_not_top_aligned = false;
  size_ = apply_page_size_option(section_.width, section_.height, options_);
  // Off while the page setup is written and turned on again just before the body.
  context_.flow_section = false;
  if (!continuous_) {
    context_.previous_space_after = 0;
    open_page_scope(out_, context_);
  }
  write_line_numbering();
  // A section that names no format numbers in decimal, whatever the section before used.
  context_.number_format = static_cast<std::uint8_t>(
      section_.page_numbering ? shown_page_format(*section_.page_numbering) : model::PageNumberFormat::Decimal);
  // A page field in the body shows the number as the section's pages number.
  const PageNumberFormatScope body_number_format(context_.number_format);
  context_.flow_page_mode = true;
  const double text_width = size_.width - section_.margin_left - section_.margin_right;
  // A page 612 wide with side margins of 72 has 468 for its text. Margins that leave no room give
  // no value at all, so later code tests for a width instead of working with a negative one.
  context_.container_width = text_width > 0 && std::isfinite(text_width) ? std::optional(text_width) : std::nullopt;
  const bool grid = section_.line_pitch.has_value() && section_.snap_to_grid != 0;
  context_.tab_stop = context_.default_tab_stop && std::isfinite(*context_.default_tab_stop)
                          ? *context_.default_tab_stop
                          : (grid ? 40.0 : 36.0);
  // Copied before the continuous fixes run, as they change paragraphs in place.
  blocks_ = section_.blocks;
  context_.flow_cut_blocks = blocks_;
  if (!continuous_) {
    // Holds only while the page setup is written and is reset before the error test, so it does
    // not reach another section's setup.
    context_.later_pages_top = later_pages_top();
    auto written = write_section_page_setup(out_, section_, size_, false, context_);
    context_.later_pages_top.reset();
    if (!written) return written;
    out_ += "\n";
    // The engine gives the first page of the run its own foot, wherever the text breaks.
    if (const double reach = std::exchange(context_.first_page_reach, 0.0); reach != 0.0) {
      out_ += "#metadata(" + pt(reach) + ") <zvk-first-page-reach>\n";
    }
  } else {
    apply_continuous_fixes();
  }
  // Borders shown on the first page only, or on every page but the first, find that
  // page by the label.
  const bool border_label = section_.page_borders.display != model::TriState::NotSet &&
                            std::any_of(section_.page_borders.sides.begin(), section_.page_borders.sides.end(),
                                        [](const auto& side) { return side.has_value(); });
  if (section_.first_header || section_.first_footer || border_label) {
    out_ += "#metadata(none) <zvk-sec-" + std::to_string(context_.section_index) + ">\n";
  }
  if (section_.page_numbering) {
    if (section_.page_numbering->restart != 0) {
      // The number is written twice, once to set the page counter and once as labelled metadata
      // that can be looked up where the restart took place.
      const std::string start = std::to_string(section_.page_numbering->start);
      out_ += "#counter(page).update(" + start + ")\n#metadata(" + start + ") <zvk-page-restart>\n";
    }
    out_ += std::string("#zvk-page-format.update(\"") + page_format_pattern(shown_page_format(*section_.page_numbering)) +
            "\")\n";
  }
  context_.line_grid = section_.line_pitch;
  context_.line_grid_mode = section_.line_pitch ? section_.snap_to_grid : 0;
  context_.flow_section = true;
  write_vertical_align(out_, context_);
  write_flow_top_mark(out_, context_);
  // The page rule's margin suits the later pages' taller header; the first page's text
  // stands below its own.
  if (const double lift = std::exchange(context_.first_page_lift, 0.0); lift > 0.0 && !continuous_) {
    // Negative space moves the first page's text up from the larger margin that the later pages
    // need. The stored lift is cleared for continuous sections too, though nothing is written for
    // them.
    out_ += "#v(-" + pt(lift) + ")\n";
  }
  const double text_height = size_.height - section_.margin_top - section_.margin_bottom;
  // Floats in columns wrap the text of the columns they stand in as on a page of one.
  context_.column_spans =
      has_columns(section_) ? column_spans(section_, context_.container_width, blocks_.size()) : std::vector<ColumnSpan>{};
  context_.unequal_columns = std::holds_alternative<model::column_layout::Widths>(section_.columns);
  context_.in_columns = false;
  if (context_.container_width && !has_columns(section_) && text_height > 0 && std::isfinite(text_height)) {
    context_.content_width = context_.container_width;
    context_.content_height = text_height;
  } else if (!context_.column_spans.empty() && text_height > 0 && std::isfinite(text_height)) {
    // In columns, the first column's width stands for the content width, even where the others
    // differ.
    context_.content_width = context_.column_spans.front().width;
    context_.content_height = text_height;
    context_.in_columns = true;
  } else {
    context_.content_width.reset();
  }
  // Two unknown areas count as the same. Otherwise both must be known and match exactly in width
  // and height.
  const bool same_area =
      (!context_.content_width && !context_.previous_area) ||
      (context_.content_width && context_.previous_area && context_.previous_area->width == *context_.content_width &&
       context_.previous_area->height == context_.content_height);
  // Floats go on affecting the text only where a continuous section keeps the same area. A new
  // page or another text width makes their recorded places useless.
  if (!(continuous_ && same_area)) context_.floats.clear();
  context_.section_has_frame_boxes = std::any_of(section_.blocks.begin(), section_.blocks.end(), [](const auto& block) {
    const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind);
    return frame && (*frame)->anchor == 0 && (*frame)->wrap != 2;
  });
  auto written = has_columns(section_) ? write_with_columns() : write_without_columns();
  if (!written) return written;
  end_section();
  return {};
}

}  // namespace

// Closes a scope that is still open before opening its own, so page scopes do not nest.
void open_page_scope(std::string& out, TypstGenContext& context) {
  close_page_scope(out, context);
  out += "#[\n";
  context.page_scope_open = true;
}

void close_page_scope(std::string& out, TypstGenContext& context) {
  // Makes a second call harmless, which open_page_scope and the page loop both rely on.
  if (!context.page_scope_open) return;
  out += "\n]\n";
  context.page_scope_open = false;
  // The alignment the scope set ends with it.
  context.written_alignment = 0;
}

// Writes the pages in order and stops at the first failure. When the last page is a flow section,
// its scope is still open on return, with page_scope_open set in the context.
ConvertOutcome<void> write_pages(std::span<const model::Page> pages,
                                 const std::vector<std::vector<VerticalAlignCode>>& alignments, std::string& out,
                                 TypstGenContext& context, const ConvertOptions& options) {
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const model::Page& page = pages[p];
    if (p > 0 && !is_continuous_flow(page)) {
      // The scope ends before the break, so the page rule inside it does not take in the page that
      // follows. A continuous section skips this and stays in the open scope.
      close_page_scope(out, context);
      out += "\n#pagebreak()\n";
    }
    const bool is_slide = std::holds_alternative<model::FixedPage>(page.kind);
    // A page fill lasts until it is set again, so the first page after it that is not a slide must
    // clear it. Slides are passed over here.
    if (!is_slide && context.page_fill_in_force) {
      out += "#set page(fill: none)\n";
      context.page_fill_in_force = false;
    }
    ConvertOutcome<void> written;
    if (flow_of(page)) {
      FlowSectionWriter writer(pages, p, out, context, options);
      // A page without an entry in the alignments is written with an empty list.
      written = writer.write(p < alignments.size() ? alignments[p] : std::vector<VerticalAlignCode>{});
      // Changes only once a flow section has been written in full; slides and sheets leave it as
      // it is in this loop.
      if (written) context.first_page = false;
    } else if (const auto* slide = std::get_if<model::FixedPage>(&page.kind)) {
      written = write_slide_page(out, *slide, context, options);
    } else {
      // A page's set rules at the top level would stay in force for every later page, and
      // the engine's style lookups grow with the rules in force: a workbook of many sheets
      // took time in the square of its pages.
      out += "#[\n";
      // Reached by elimination: a new page kind without a branch of its own would make std::get
      // throw here.
      written = write_sheet_page(out, std::get<model::SheetPage>(page.kind), context, options);
      out += "\n]\n";
    }
    if (!written) return written;
  }
  return {};
}

}  // namespace kestrevane::typst_gen
