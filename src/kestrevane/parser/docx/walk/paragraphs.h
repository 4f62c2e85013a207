// Body paragraphs, content controls and tables turned into block groups, and a section's
// groups into its flow page. This is the plain-paragraph road: runs with their styles,
// text, tabs and breaks; a table gives its cells' paragraphs row by row so that no text
// is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/docx/walk/list_counting.h"
#include "kestrevane/parser/docx/walk/relative_size.h"
#include "kestrevane/parser/docx/objects/numbering.h"
#include "kestrevane/parser/docx/prescan/scan_part.h"
#include "kestrevane/parser/docx/prescan/smartart.h"
#include "kestrevane/parser/docx/objects/style_table.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/objects/endnote_properties.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline walk {

// Where a frame stands, in the terms of its frame properties; the section's page set-up
// turns it into the frame's offsets.
struct FramePlacement {
  std::uint8_t horizontal_anchor = 2;  // 0 page, 1 margin, 2 text or column
  std::uint8_t vertical_anchor = 1;    // 0 page, 1 margin
  std::uint8_t x_alignment = 255;      // 0 start, 1 centre, 2 end, 255 none
  double h_space = 0.0;                // pt
  double v_space = 0.0;
  bool wrap_not_beside = false;
  bool wrap_around = false;  // placed on the page or margins, text beside it
  bool operator==(const FramePlacement&) const = default;
};

// What the built `FloatingTable` does not carry; the section's flow placement reads it.
struct FloatingTablePlacement {
  std::uint8_t horizontal_anchor = 2;  // 0 page, 1 margin, 2 text or column
  std::uint8_t vertical_anchor = 1;
  std::uint8_t x_alignment = 255;  // 0 start, 1 centre, 2 end, 255 none
  std::uint8_t y_alignment = 255;
  bool anchored_to_text = false;
  bool operator==(const FloatingTablePlacement&) const = default;
};

// Flag 0: plain blocks; any other flag: a list paragraph, whose one block is the
// paragraph.
struct BodyItem {
  std::uint8_t flag = 0;
  std::vector<model::Block> blocks;
  std::optional<std::uint64_t> num_id;
  std::uint32_t level = 0;
  bool indent_from_style = false;      // the start indent comes from the paragraph's style
  bool first_line_from_style = false;  // so does the first-line indent
  std::optional<FramePlacement> frame;  // the one block is a frame still to be placed
  std::optional<FloatingTablePlacement> table;  // the one block is a floating table still to be placed
};

// What a table style gives its cells' paragraphs where neither they nor their styles say.
struct TableParagraphFallback {
  std::optional<double> space_before;  // pt
  std::optional<double> indent_left;
  std::optional<double> indent_right;
  std::optional<double> first_line_indent;  // negative: hanging
  bool empty() const { return !space_before && !indent_left && !indent_right && !first_line_indent; }
};

// What every converter of one document shares.
struct DocxContext {
  std::optional<model::Block> pending_mark;
  std::vector<std::string> note_reference_styles;
  // SEQ counters by identifier, for the whole part.
  std::map<std::string, std::uint64_t> seq_counters;
  // What the object model loses, read from the part's raw XML.
  DocxPartScans scans;
  DocxNotes notes;
  // The body's SmartArt drawings, matched to the run drawings by their numbers.
  std::vector<SmartArtSlot> smartart_slots;
  // The anchored charts of the body element being converted, in the order of their
  // drawings, and how many of them its drawings took.
  std::vector<const model::Chart*> floating_charts;  // into the walk's chart map
  std::size_t floating_charts_taken = 0;
  // Its charts in the line, likewise: a drawn one stands in its paragraph's line.
  std::vector<const model::Chart*> inline_charts;
  std::size_t inline_charts_taken = 0;
  // The table style's spacing after and line spacing for the cell being converted.
  std::optional<double> fallback_space_after;
  std::optional<model::LineSpacing> fallback_line_spacing;
  // The table style's character formatting for the cell being converted.
  std::optional<model::TextStyle> fallback_text_style;
  // The table style's space before and indents for the cell being converted.
  TableParagraphFallback fallback_layout;
  // What a line of spacing given in lines measures in the current section: its grid's
  // pitch when the text snaps to one, else 12 pt.
  double spacing_line = 12.0;
  // The current section's text snaps to its line grid.
  bool grid_snaps = false;
  // The settings balance single-byte and double-byte widths: doubled spaces are widened.
  bool balance_byte_widths = false;
  // The current section's page and margins, which a drawing may take a share of.
  std::optional<SectionBox> section_box;
  // Levels of text boxes, tables and content controls around the paragraph being converted.
  std::uint32_t content_depth = 0;
  // Converting a content control of the body itself, whose tables float as the body's do.
  bool in_body_control = false;
  // The paragraph converted is a piece between fields, not one that ends where its runs do.
  bool paragraph_piece = false;
  // Lists in table cells count on from one cell to the next.
  ListCounting cell_lists;
  // Endnotes are numbered on their own and stand at the end of the document or of their
  // section: the settings' properties, the current section's scheme, the notes numbered
  // since the numbering began and those not yet placed.
  DocxEndnoteProperties endnote_settings;
  EndnoteScheme endnote_scheme;
  std::uint32_t endnotes_numbered = 0;
  std::vector<model::Paragraph> endnotes;
};

struct ConversionTables {
  const std::map<std::string, model::Image>* images = nullptr;
  const std::map<std::string, std::string>* hyperlinks = nullptr;
  const StyleTable* styles = nullptr;
  const CharacterStyleMap* character_styles = nullptr;
  const ThemeFonts* theme_fonts = nullptr;
  const std::vector<DocxStyle>* style_records = nullptr;  // for numbering a style gives
  const NumberingDefinitions* numbering = nullptr;  // lists inside text boxes
  // The package has a style sheet: a paragraph given no space after keeps none, also
  // where the sheet has no paragraph defaults. Only a package without one takes 8 pt.
  bool zero_default_space_after = false;
  // Word before compatibility mode 15: a table style's line spacing applies in its cells.
  bool legacy_layout = false;
  const DocxFaceNames* faces = nullptr;  // the font table's faces, for parts read later
  const model::TextStyle* default_text_style = nullptr;  // the document defaults' alone
};

std::vector<BodyItem> convert_paragraph_with_mark(const DocxParagraph& paragraph, const ConversionTables& tables,
                                                  DocxContext& context);

// An empty paragraph whose mark is hidden, as Word writes one for a bookmark before a
// heading: it prints nothing and its list counts no number. A paragraph that ends a
// section, a cell or the body keeps its line.
bool is_hidden_empty_paragraph(const DocxParagraph& paragraph, const std::vector<BodyItem>& items);
// A drawn chart keeps its drawing's extent in its paragraph's line, as a picture does.
bool chart_stands_in_line(const model::Chart& chart);

// A paragraph whose style spaces it automatically and whose own spacing states a space but
// not whether it is automatic keeps the automatic space: Word reads the attributes one by
// one down the chain.
void inherit_automatic_spacing(std::vector<DocxBodyElement>& body, const StyleTable& styles);

// Word's automatic spacing stays out from between two items of one list: only the list's
// first item keeps it before, and its last one after.
void drop_automatic_space_in_lists(std::vector<DocxBodyElement>& body, const StyleTable& styles,
                                   const std::vector<DocxStyle>& style_records, const NumberingDefinitions& numbering);

// Content of a content control or of a table's cells; `depth` counts the levels of
// content controls and tables around it.
std::vector<BodyItem> convert_docx_children(const std::vector<DocxBodyElement>& children,
                                            const ConversionTables& tables, DocxContext& context,
                                            std::uint32_t depth = 0);

std::vector<BodyItem> convert_table_paragraphs(const DocxTable& table, const ConversionTables& tables,
                                               DocxContext& context, std::uint32_t depth = 0);

std::optional<model::Block> take_pending_paragraph_mark(DocxContext& context);

struct SectionScanFacts {
  std::optional<model::LineNumbering> line_numbering;
  std::optional<SectionColumns> columns;
  std::optional<model::PageBorders> page_borders;
  std::optional<model::PageNumbering> page_numbering;
  std::uint8_t vertical_alignment = 255;
  // Word sets the lines of a lone column as long as it says, also past the right margin.
  std::optional<double> lone_column_width;
};

struct HeaderFooterState {
  std::optional<model::HeaderFooter> first_header;
  std::optional<model::HeaderFooter> first_footer;
};

using HeaderFooterMap = std::map<std::string, model::HeaderFooter>;

struct HeaderFooterSources {
  const HeaderFooterMap* headers = nullptr;
  const HeaderFooterMap* footers = nullptr;
  std::optional<model::HeaderFooter> previous_header;
  std::optional<model::HeaderFooter> previous_footer;
  std::optional<model::HeaderFooter> previous_even_header;
  std::optional<model::HeaderFooter> previous_even_footer;
  HeaderFooterState previous_first;
  bool even_and_odd = false;  // the document's different odd and even pages
};

struct FlowPageBuild {
  model::FlowPage page;
  HeaderFooterState state;
};

FlowPageBuild build_docx_flow_page(const DocxSectionProperties& section, std::vector<BodyItem> items,
                                   const NumberingDefinitions& numbering, const HeaderFooterSources& sources,
                                   const SectionScanFacts& facts,
                                   const StyleTable& styles, std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::docx::walk
