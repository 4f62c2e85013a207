// The raw pre-scan of a DOCX package: what the object model does not carry, read from
// the parts' XML beside it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"
#include "kestrevane/parser/core_properties.h"
#include "kestrevane/parser/opened_package.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"
#include "kestrevane/parser/docx/prescan/scan_part.h"
#include "kestrevane/parser/docx/prescan/smartart.h"
#include "kestrevane/parser/docx/objects/style_table.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline prescan {

struct PageBorderSide {
  double width = 0.0;  // pt
  model::Rgb color;
  std::uint8_t style = 0;  // 0 solid, 1 dashed, 2 dotted, 3 dot-dash, 4 dot-dot-dash, 5 double
  bool operator==(const PageBorderSide&) const = default;
};

struct PageBorderSettings {
  std::optional<PageBorderSide> top;
  std::optional<PageBorderSide> bottom;
  std::optional<PageBorderSide> left;
  std::optional<PageBorderSide> right;
  double space_top = 0.0;  // pt
  double space_right = 0.0;
  double space_bottom = 0.0;
  double space_left = 0.0;
  std::uint8_t display = 0;  // 0 all pages, 1 first page only, 2 all but the first
  bool offset_from_page = false;
  bool behind_text = false;
  bool operator==(const PageBorderSettings&) const = default;
};

// The page-border settings of a flow page; the default ones without borders.
model::PageBorders convert_page_borders(const std::optional<PageBorderSettings>& borders);

// One entry per section of the body, in document order.
struct SectionPrescan {
  std::uint8_t vertical_alignment = 255;  // 0 top, 1 centre, 2 bottom, 3 both, 255 not set
  std::optional<model::LineNumbering> line_numbering;
  std::optional<SectionColumns> columns;
  std::optional<model::PageNumbering> page_numbering;
  std::optional<PageBorderSettings> page_borders;
  std::optional<double> lone_column_width;  // pt: one column that names its own width
  bool operator==(const SectionPrescan&) const = default;
};

struct DocumentPrescan {
  std::vector<SectionPrescan> sections;
  ThemeFonts theme_fonts;
  StylePrescan styles;
  CoreProperties core;
  std::optional<model::DocumentLanguage> language;
  std::map<std::string, model::Image> metafile_pictures;  // by relationship id, as SVG
  DocxPartScans scans;  // of the document part
  DocxNotes notes;
  std::vector<SmartArtSlot> smartart_slots;
  std::vector<ConversionWarning> warnings;
};

// The qualifying sections of a document part: a sectPr directly under the body or a
// paragraph's pPr, not inside a cell, a text box or a tracked change.
std::vector<SectionPrescan> scan_sections(std::string_view document_xml);

// `east_asian_language` ("zh-CN") picks the script face a font scheme names for East Asian
// text when its own East Asian face is left empty. The complex-script faces are the scheme's
// own, else the face its list names for `bidi_script` ("Thai"), the script of the document's
// complex-script language.
ThemeFonts read_theme_fonts(std::string_view theme_xml, std::string_view east_asian_language = {},
                            std::string_view bidi_script = {});

// The East Asian language of the document defaults' runs ("zh-CN"), empty when none is given.
std::string scan_east_asian_language(std::string_view styles_xml);

// `document_xml`, when given, is the document part's text already read from the package.
// Note runs read their fonts through `faces` (the font table's faces).
DocumentPrescan prescan_docx_document(const OpenedPackage& package, const std::string* document_xml = nullptr,
                                      const DocxFaceNames* faces = nullptr);

}  // namespace kestrevane::parser::docx::prescan
