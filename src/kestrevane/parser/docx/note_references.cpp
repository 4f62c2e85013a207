/*
 * Finds the note by id in the endnote or footnote map, settles one base style for the whole note,
 * and copies its runs as children of a new run.
 */
#include "kestrevane/parser/docx/note_references.h"

namespace kestrevane::parser::docx {

std::optional<model::Run> note_reference_run(const DocxNoteReference& reference, const DocxNotes& notes,
                                             const StyleTable& styles) {
  const NoteMap& map = reference.endnote ? notes.endnotes : notes.footnotes;
  const auto found = map.find(reference.id);
  if (found == map.end()) return std::nullopt;
  const NoteContent& note = found->second;
  const StyleRecord* style = nullptr;
  if (note.paragraph_style) {
    const auto record = styles.find(*note.paragraph_style);
    if (record != styles.end()) style = &record->second;
  }
  // Reached both when the note names no paragraph style and when the table lacks the one named.
  if (!style) {
    const auto defaults = styles.find(kDocDefaultsStyleId);
    if (defaults != styles.end()) style = &defaults->second;
  }
  model::Run run;
  // Set before the loop, so a note without runs still yields a footnote, with no children.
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

}  // namespace kestrevane::parser::docx
