// Footnote and endnote references of body runs: the note's text travels with the run.
#pragma once

#include <optional>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/scan_part.h"
#include "kestrevane/parser/docx/style_table.h"
#include "kestrevane/parser/docx/docx_records.h"

namespace kestrevane::parser::docx {

// A run whose children are the note's runs, each in the note paragraph's style overlaid
// by its own; none when the note is not among `notes`. Endnotes are set as footnotes.
std::optional<model::Run> note_reference_run(const DocxNoteReference& reference, const DocxNotes& notes,
                                             const StyleTable& styles);

}  // namespace kestrevane::parser::docx
