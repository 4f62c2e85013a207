/*
 * Runs the raw-XML scans of one story part as a batch of jobs and gathers their results in one
 * `DocxPartScans`. The scans need no order among themselves, because none reads another's field.
 * Footnotes and endnotes are read by a separate call, straight from the package.
 */
#include "kestrevane/parser/docx/prescan/scan_part.h"

#include <functional>

#include "kestrevane/parser/docx/package/large_stack.h"
#include "kestrevane/parser/package_parts.h"

namespace kestrevane::parser::docx::inline prescan {

DocxPartScans scan_docx_part(const std::string* part_xml, const std::string* styles_xml,
                             const std::string* theme_xml, const DocxFaceNames* faces) {
  // Each scan reads the part on its own and writes only its own field: a long document's
  // scans run side by side.
  DocxPartScans scans;
  // The jobs capture `scans` and the arguments by reference, so they must all have finished before
  // this function returns. Scans that share a job run one after the other.
  const std::function<void()> jobs[] = {
      [&] { scans.shapes = scan_drawing_shapes(part_xml, theme_xml, faces); },
      [&] { scans.runs = scan_runs(part_xml); },
      [&] { scans.picture_anchors = scan_picture_anchors(part_xml, theme_xml); },
      [&] { scans.contextual_spacing = scan_contextual_spacing(part_xml, styles_xml); },
      [&] {
        scans.anchor_wraps = scan_anchor_wraps(part_xml);
        scans.vml_shapes = scan_vml_wraps(part_xml);
      },
      [&] {
        scans.bidi = scan_paragraph_bidi(part_xml);
        scans.shading = scan_paragraph_shading(part_xml);
      },
      [&] {
        scans.word_wrap = scan_paragraph_word_wrap(part_xml);
        scans.deleted_marks = scan_deleted_paragraph_marks(part_xml);
      },
      [&] {
        scans.small_caps = scan_small_caps_runs(part_xml);
        scans.table_rows = scan_table_rows(part_xml);
        scans.table_styles = scan_table_styles(part_xml, styles_xml);
      },
  };
  // A null part passes a length of 0, and the jobs still run.
  run_all_with_large_stacks(jobs, part_xml != nullptr ? part_xml->size() : 0);
  return scans;
}

DocxNotes read_docx_notes(const OpenedPackage& package, const ThemeFonts& theme_fonts, const DocxFaceNames* faces) {
  DocxNotes notes;
  const NoteThemeFonts fonts{theme_fonts.minor, theme_fonts.major, faces};
  // A package without the part leaves its map empty.
  if (const auto& text = package.part_text("word/footnotes.xml")) notes.footnotes = read_notes(*text, fonts);
  if (const auto& text = package.part_text("word/endnotes.xml")) notes.endnotes = read_notes(*text, fonts);
  return notes;
}

}  // namespace kestrevane::parser::docx::prescan
