// Footnote and endnote references of body runs: the note's text travels with the run.
#pragma once

#include <optional>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/prescan/scan_part.h"
#include "kestrevane/parser/docx/objects/style_table.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline walk {

// A run whose children are the note's runs, each in the note paragraph's style overlaid
// by its own; none when the note is not among `notes`.
std::optional<model::Run> note_reference_run(const DocxNoteReference& reference, const DocxNotes& notes,
                                             const StyleTable& styles);

// An endnote: the mark its reference prints, raised, and the note's paragraph for the end
// of the document, led by the same mark.
struct Endnote {
  model::Run mark;
  model::Paragraph paragraph;
};
// None when the note is not among `notes`. `number` is shown in the w:numFmt `format`;
// `reference_style` is the referring run's.
std::optional<Endnote> endnote_of(const DocxNoteReference& reference, const DocxNotes& notes, const StyleTable& styles,
                                  std::uint32_t number, std::string_view format,
                                  const model::TextStyle& reference_style);

// The rule Word draws above the endnotes.
model::Paragraph endnote_separator();

}  // namespace kestrevane::parser::docx::walk
