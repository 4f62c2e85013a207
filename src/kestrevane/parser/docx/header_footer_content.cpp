/*
 * Turns one header or footer paragraph into a list of inline items, walking its runs with a small
 * field state machine. Ordinary pieces gather in a builder, and a recognised field flushes them
 * and appends a placeholder, so items keep their reading order. Both the pieces and the
 * paragraph's own style go through the ordinary paragraph conversion, each time on a copy of the
 * paragraph with its children replaced. The builder's finish call must come last, since it flushes
 * what is left and moves the items out.
 */
#include "kestrevane/parser/docx/header_footer_content.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace kestrevane::parser::docx {

namespace {

// Instruction lies between begin and separate; the two result states lie between separate and end
// and differ in whether the cached text is kept.
enum class FieldState : std::uint8_t { Outside, Instruction, ShownResult, HiddenResult };

// Collects the kept run pieces and turns them into items when a placeholder comes.
class FragmentBuilder {
 public:
  // Both arguments are held by reference and have to outlive the builder.
  FragmentBuilder(const DocxParagraph& paragraph, const ConversionTables& tables)
      : paragraph_(paragraph), tables_(tables) {}

  // Consecutive pieces of one source run share one output run. The source's address tells runs
  // apart, so two neighbouring runs with equal properties stay separate.
  void keep(const DocxRun& source, DocxRunChild child) {
    if (!open_ || open_source_ != &source) {
      DocxRun run;
      run.properties = source.properties;
      run.hyperlink_id = source.hyperlink_id;
      pending_.emplace_back(std::move(run));
      open_ = true;
      open_source_ = &source;
    }
    std::get<DocxRun>(pending_.back()).children.push_back(std::move(child));
  }

  // Text kept so far is flushed first, or it would land after the placeholder.
  void placeholder(PlaceholderField kind, const DocxRun& styled_by) {
    flush();
    DocxRun probe;
    probe.properties = styled_by.properties;
    // The style is found by converting a one-character run with the same properties and reading
    // the style off the result. The text must not be empty, because convert drops runs without
    // text. If no run comes back, the style stays at its defaults.
    probe.children.emplace_back(DocxText{"0"});
    model::TextStyle style;
    if (auto runs = convert({DocxParagraphChild{std::move(probe)}}); !runs.empty()) {
      if (const auto* run = std::get_if<model::Run>(&runs.front())) style = run->style;
    }
    if (kind == PlaceholderField::PageNumber) items_.emplace_back(model::inline_item::PageNumber{style});
    if (kind == PlaceholderField::PageCount) items_.emplace_back(model::inline_item::PageCount{style});
  }

  // The paragraph style comes from converting the paragraph with no children, so it is available
  // even when no text was kept.
  model::ParagraphFragment finish() {
    flush();
    DocxParagraph bare = paragraph_;
    bare.children.clear();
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
    // Copied only after the loop has filled in the style.
    fragment.borders = fragment.style.borders;
    fragment.border_spacing = fragment.style.border_spacing;
    fragment.items = std::move(items_);
    return fragment;
  }

 private:
  // Each call starts with a fresh context, so nothing carries over from one group of pieces to the
  // next.
  std::vector<model::InlineItem> convert(std::vector<DocxParagraphChild> children) {
    DocxParagraph part = paragraph_;
    part.children = std::move(children);
    // The paragraph may be converted in several parts, and its section must not be repeated with
    // each.
    part.section.reset();
    DocxContext context;
    std::vector<model::InlineItem> out;
    for (BodyItem& item : convert_paragraph_with_mark(part, tables_, context)) {
      for (model::Block& block : item.blocks) {
        auto* converted = std::get_if<model::Paragraph>(&block.kind);
        if (!converted) continue;
        for (model::Run& run : converted->runs) {
          if (!run.text.empty()) out.emplace_back(std::move(run));
        }
      }
    }
    return out;
  }

  void flush() {
    // Closing the run here makes the next kept piece start a new one. Otherwise keep would append
    // to the back of an emptied list when a run continues after a field.
    open_ = false;
    if (pending_.empty()) return;
    for (model::InlineItem& item : convert(std::move(pending_))) items_.push_back(std::move(item));
    // The vector was moved from, so it is cleared to a known empty state before reuse.
    pending_.clear();
  }

  const DocxParagraph& paragraph_;
  const ConversionTables& tables_;
  std::vector<DocxParagraphChild> pending_;
  std::vector<model::InlineItem> items_;
  bool open_ = false;
  // Only compared, never dereferenced.
  const DocxRun* open_source_ = nullptr;
};

}  // namespace

// Whatever follows the first word is ignored: " page \* MERGEFORMAT" gives the word PAGE and so a
// page number. An empty or blank instruction gives None.
PlaceholderField placeholder_field_kind(std::string_view instruction) {
  std::size_t begin = 0;
  while (begin < instruction.size() && std::isspace(static_cast<unsigned char>(instruction[begin]))) ++begin;
  std::size_t end = begin;
  while (end < instruction.size() && !std::isspace(static_cast<unsigned char>(instruction[end]))) ++end;
  std::string word(instruction.substr(begin, end - begin));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "PAGE") return PlaceholderField::PageNumber;
  if (word == "NUMPAGES") return PlaceholderField::PageCount;
  return PlaceholderField::None;
}

// Children that are not runs are skipped, and so are instruction pieces outside an instruction.
model::ParagraphFragment convert_header_footer_paragraph(const DocxParagraph& paragraph,
                                                         const ConversionTables& tables) {
  FragmentBuilder builder(paragraph, tables);
  FieldState state = FieldState::Outside;
  std::string instruction;
  const DocxRun* field_run = nullptr;
  // Runs once per instruction, at its separate, at its end, or after the last run. The field run
  // is set by then, because only a begin mark enters the Instruction state and it stores the run.
  const auto settle = [&]() {
    // The instruction is complete: a placeholder replaces the cached result.
    const PlaceholderField kind = placeholder_field_kind(instruction);
    // Fields of other kinds are shown through their cached result.
    if (kind == PlaceholderField::None) return FieldState::ShownResult;
    builder.placeholder(kind, *field_run);
    return FieldState::HiddenResult;
  };
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    for (const DocxRunChild& piece : run->children) {
      if (const auto* mark = std::get_if<DocxFieldChar>(&piece)) {
        if (mark->type == "begin") {
          // A begin inside a field abandons the outer one.
          state = FieldState::Instruction;
          instruction.clear();
          field_run = run;
        } else if (mark->type == "separate") {
          // A separate mark in any other state is ignored, which covers the one left over from an
          // abandoned outer field.
          if (state == FieldState::Instruction) state = settle();
        } else if (mark->type == "end") {
          // A field with no separate mark has no cached result, but its placeholder is still due.
          // The returned state is dropped because the field ends here.
          if (state == FieldState::Instruction) settle();
          state = FieldState::Outside;
        }
        continue;
      }
      if (const auto* text = std::get_if<DocxInstrText>(&piece)) {
        if (state == FieldState::Instruction) {
          // An instruction may be split over several runs, as in "PA" and "GE", so it is joined
          // before being read. The last run that contributes text also gives the placeholder its
          // style.
          instruction += text->text;
          field_run = run;
        }
        continue;
      }
      if (state == FieldState::Instruction || state == FieldState::HiddenResult) continue;
      builder.keep(*run, piece);
    }
  }
  // A field still open at the end closes there.
  if (state == FieldState::Instruction) settle();
  return builder.finish();
}

}  // namespace kestrevane::parser::docx
