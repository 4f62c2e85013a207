/*
 * Looks up the note a reference names and turns its text into model runs. A footnote becomes one
 * run that holds the note's runs as children, while an endnote becomes a mark for the body and a
 * separate paragraph for the end of the document. Both take the note paragraph's style from the
 * same lookup, lay each note run's own style over it, and return nothing for an id the notes do
 * not hold.
 */
#include "kestrevane/parser/docx/walk/note_references.h"

#include <string>

#include "kestrevane/parser/docx/walk/docx_lists.h"

namespace kestrevane::parser::docx::inline walk {
namespace {

// A style id missing from the table falls through to the document defaults, as does a note without
// one. Null means the defaults are missing too, and the callers then start from a default text
// style. The pointer refers into `styles`.
const StyleRecord* note_style(const NoteContent& note, const StyleTable& styles) {
  if (note.paragraph_style) {
    const auto record = styles.find(*note.paragraph_style);
    if (record != styles.end()) return &record->second;
  }
  const auto defaults = styles.find(kDocDefaultsStyleId);
  return defaults == styles.end() ? nullptr : &defaults->second;
}

}  // namespace

std::optional<Endnote> endnote_of(const DocxNoteReference& reference, const DocxNotes& notes, const StyleTable& styles,
                                  std::uint32_t number, std::string_view format,
                                  const model::TextStyle& reference_style) {
  const auto found = notes.endnotes.find(reference.id);
  if (found == notes.endnotes.end()) return std::nullopt;
  const NoteContent& note = found->second;
  const StyleRecord* style = note_style(note, styles);
  Endnote out;
  out.mark.text = format_list_number(number, format);
  out.mark.style = reference_style;
  out.mark.style.vertical_align = model::VerticalAlign::Superscript;
  const model::TextStyle text_style = style ? style->text_style : model::TextStyle{};
  if (style) out.paragraph.style = style->paragraph_style;
  // Only an unset space after becomes 0; one the note's style states is kept.
  if (!out.paragraph.style.space_after) out.paragraph.style.space_after = 0.0;
  model::Run lead;
  lead.text = out.mark.text;
  lead.style = text_style;
  lead.style.vertical_align = model::VerticalAlign::Superscript;
  out.paragraph.runs.push_back(std::move(lead));
  model::Run space;
  space.text = " ";
  space.style = text_style;
  out.paragraph.runs.push_back(std::move(space));
  for (const NoteRun& note_run : note.runs) {
    model::Run run;
    run.text = note_run.text;
    run.style = text_style;
    model::overlay_text_style(run.style, note_run.style);
    out.paragraph.runs.push_back(std::move(run));
  }
  return out;
}

model::Paragraph endnote_separator() {
  model::Paragraph separator;
  separator.style.space_before = 12.0;
  separator.style.space_after = 0.0;
  separator.style.line_spacing = model::LineSpacing{1, 6.0};
  separator.style.horizontal_rule = model::HorizontalRule{.absolute_width = true, .width = 144.0, .height = 0.5};
  return separator;
}

std::optional<model::Run> note_reference_run(const DocxNoteReference& reference, const DocxNotes& notes,
                                             const StyleTable& styles) {
  const NoteMap& map = reference.endnote ? notes.endnotes : notes.footnotes;
  const auto found = map.find(reference.id);
  if (found == map.end()) return std::nullopt;
  const NoteContent& note = found->second;
  const StyleRecord* style = note_style(note, styles);
  model::Run run;
  // Set before the loop, so that a note without runs still yields a run that counts as a footnote.
  run.footnote.emplace();
  for (const NoteRun& note_run : note.runs) {
    model::Run child;
    child.text = note_run.text;
    if (style) child.style = style->text_style;
    model::overlay_text_style(child.style, note_run.style);
    run.footnote->push_back(std::move(child));
  }
  return run;
}

}  // namespace kestrevane::parser::docx::walk
