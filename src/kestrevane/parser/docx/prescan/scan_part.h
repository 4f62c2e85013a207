// Every raw-XML scanner of one Word story part, run once beside the object model; the
// converters take the entries back through the cursors in document order.
#pragma once

#include <optional>
#include <string>

#include "kestrevane/parser/docx/prescan/notes.h"
#include "kestrevane/parser/docx/prescan/scan_contextual_spacing.h"
#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/docx/prescan/scan_runs.h"
#include "kestrevane/parser/docx/prescan/scan_shapes.h"
#include "kestrevane/parser/docx/prescan/scan_tables.h"
#include "kestrevane/parser/docx/prescan/scan_vml.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline prescan {

struct DocxPartScans {
  ParagraphCursor<bool> bidi;
  ParagraphCursor<std::optional<model::Rgb>> shading;
  ParagraphCursor<model::TriState> word_wrap;
  ParagraphCursor<bool> deleted_marks;
  ParagraphCursor<RunScanParagraph> runs;
  SmallCapsRuns small_caps;
  DrawingCursor<PictureAnchorInfo> picture_anchors;
  DrawingCursor<AnchorWrapInfo> anchor_wraps;
  DrawingShapeScan shapes;
  TableRowScan table_rows;
  TableStyleScan table_styles;
  ContextualSpacing contextual_spacing;
  VmlShapeScan vml_shapes;
};

DocxPartScans scan_docx_part(const std::string* part_xml, const std::string* styles_xml,
                             const std::string* theme_xml, const DocxFaceNames* faces = nullptr);

struct DocxNotes {
  NoteMap footnotes;
  NoteMap endnotes;
};

// "word/footnotes.xml" and "word/endnotes.xml", when the package has them.
DocxNotes read_docx_notes(const OpenedPackage& package, const ThemeFonts& theme_fonts,
                          const DocxFaceNames* faces = nullptr);

}  // namespace kestrevane::parser::docx::prescan
