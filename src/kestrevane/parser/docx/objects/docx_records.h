// The WordprocessingML records the DOCX reader fills and these helpers read: only the
// fields the helpers need, each absent when the file leaves it out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/box.h"
#include "kestrevane/model/heap_optional.h"

namespace kestrevane::parser::docx::inline objects {

struct DocxIndent {
  std::optional<double> start;  // twips
  std::optional<double> end;
  std::optional<double> first_line;  // the special indent: at most one of these two
  std::optional<double> hanging;
};

struct DocxSpacing {
  std::optional<double> before;  // twips
  std::optional<double> after;
  std::optional<double> before_lines;  // hundredths of a line, in place of `before`
  std::optional<double> after_lines;
  std::optional<double> line;  // twips, or 240ths of a line for "auto"
  std::optional<std::string> line_rule;
  bool before_automatic = false;  // beforeAutospacing: Word's 14 pt, none at the top of a story or cell
  bool after_automatic = false;   // afterAutospacing
  // The element names beforeAutospacing or afterAutospacing itself, on or off.
  bool before_automatic_stated = false;
  bool after_automatic_stated = false;
};

struct DocxTab {
  std::optional<double> position;  // twips
  std::optional<std::string> val;  // the kind
  std::optional<std::string> leader;
};

struct DocxBorder {
  std::optional<std::string> val;
  std::optional<std::string> border_type;  // read when val is absent
  std::optional<double> size;  // eighths of a point
  std::optional<std::string> color;
  std::optional<double> space;  // points
};

struct DocxParagraphBorders {
  std::optional<DocxBorder> top;
  std::optional<DocxBorder> bottom;
  std::optional<DocxBorder> left;
  std::optional<DocxBorder> right;
  std::optional<DocxBorder> between;
};

struct DocxParagraphProperties {
  std::optional<std::string> justification;
  std::optional<DocxIndent> indent;
  std::optional<DocxSpacing> spacing;
  model::HeapOptional<std::vector<DocxTab>> tabs;
  model::HeapOptional<DocxParagraphBorders> borders;
  std::optional<bool> page_break_before;
  std::optional<bool> keep_next;
  std::optional<bool> keep_lines;
  std::optional<bool> widow_control;
  std::optional<bool> snap_to_grid;
};

// A declared face name, trimmed and ASCII-lowered, to the face Word sets it in (the font
// table's alternate where Word has no face of that name).
using DocxFaceNames = std::map<std::string, std::string>;

struct DocxFonts {
  std::optional<std::string> ascii;
  std::optional<std::string> hi_ansi;
  std::optional<std::string> h_ansi;
  std::optional<std::string> east_asia;
  std::optional<std::string> ascii_theme;
  std::optional<std::string> hi_ansi_theme;
  std::optional<std::string> h_ansi_theme;
  std::optional<std::string> east_asia_theme;
  std::optional<std::string> complex;        // cs: the face of complex-script text
  std::optional<std::string> complex_theme;  // cstheme
  std::optional<std::string> hint;           // "cs" sets neutral characters as complex script
};

struct DocxRunProperties {
  std::optional<std::string> style;  // a character style id
  std::optional<std::string> vert_align;
  std::optional<bool> caps;
  std::optional<bool> small_caps;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> underline;
  std::optional<bool> strike;
  std::optional<double> sz;  // half-points
  std::optional<std::string> color;
  model::HeapOptional<DocxFonts> fonts;
  std::optional<std::string> highlight;
  std::optional<std::int64_t> character_spacing;  // twips; only whole numbers count
  std::optional<double> kern;  // half-points
  std::optional<double> position;  // half-points the text stands above its baseline
  std::optional<bool> vanish;  // hidden text
  // What complex-script text (Thai, Arabic, Hebrew, the Indic scripts) takes instead.
  std::optional<double> sz_cs;  // half-points
  std::optional<bool> bold_cs;
  std::optional<bool> italic_cs;
  std::optional<bool> complex_script;  // cs: every character of the run is complex script
  std::optional<bool> right_to_left;   // rtl: so is a right-to-left run
};

struct DocxLevel {
  std::uint32_t index = 0;  // the level's ilvl
  std::optional<DocxParagraphProperties> paragraph_properties;
  std::optional<DocxRunProperties> run_properties;
  std::optional<std::string> suffix;
  std::optional<std::string> justification;  // lvlJc
  std::optional<std::string> format;
  std::optional<std::string> text;
  std::optional<std::uint32_t> restart;
  std::uint32_t start = 0;
  bool is_lgl = false;
};

struct DocxFrameProperties {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::string> h_anchor;
  std::optional<std::string> v_anchor;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::string> x_align;
  std::optional<std::string> y_align;
  std::optional<std::string> wrap;
  std::optional<std::string> h_rule;
  std::optional<double> h_space;
  std::optional<double> v_space;
  std::optional<std::string> drop_cap;  // "drop" or "margin": a large first letter
  std::optional<std::uint32_t> lines;   // the lines the letter sinks into
  bool operator==(const DocxFrameProperties&) const = default;
};

struct DocxNumberingReference {
  std::optional<std::uint64_t> num_id;
  std::optional<std::uint32_t> level;
};

enum class DocxStyleType : std::uint8_t { Paragraph, Character, Table, Numbering };

struct DocxStyle {
  std::string id;
  std::optional<std::string> based_on;
  DocxStyleType type = DocxStyleType::Paragraph;
  std::optional<std::string> name;
  std::optional<DocxParagraphProperties> paragraph_properties;
  std::optional<DocxRunProperties> run_properties;
  std::optional<std::uint32_t> outline_level;
  std::optional<DocxFrameProperties> frame;
  std::optional<DocxNumberingReference> numbering;  // the style's own numPr
  bool is_default = false;
};

// docDefaults: rPrDefault/rPr and pPrDefault/pPr.
struct DocxDocDefaults {
  DocxRunProperties run_properties;
  DocxParagraphProperties paragraph_properties;
};

struct DocxStyles {
  DocxDocDefaults doc_defaults;
  std::vector<DocxStyle> styles;  // document order
};

struct DocxAbstractNumbering {
  std::uint64_t id = 0;
  std::vector<DocxLevel> levels;
  std::optional<std::string> style_link;      // the list style these levels define
  std::optional<std::string> num_style_link;  // the list style whose levels these take
};

struct DocxLevelOverride {
  std::uint32_t index = 0;
  std::optional<DocxLevel> level;
  std::optional<std::uint32_t> start_override;
};

struct DocxNumberingInstance {
  std::uint64_t id = 0;
  std::uint64_t abstract_id = 0;
  std::vector<DocxLevelOverride> overrides;
};

struct DocxNumbering {
  std::vector<DocxAbstractNumbering> abstract_numberings;
  std::vector<DocxNumberingInstance> instances;
};

// Body content.

struct DocxText {
  std::string text;
};

struct DocxBodyElement;

// What a drawing's graphic holds; a shape with a text box is a text box.
enum class DocxDrawingKind : std::uint8_t { Other, Picture, TextBox, Shape, Group, Canvas, Chart };

// A drawing inside a run: its picture, extent and anchor offsets.
// A floating drawing's side given as a share of the page or of one of its margins.
struct DocxRelativeSize {
  std::string from;  // the relativeFrom as written
  std::int32_t percent = 0;  // thousandths of a percent
};

struct DocxDrawing {
  bool holds_picture = false;
  bool floating = false;  // positioned by an anchor, not inline
  bool layout_in_cell = false;
  std::int64_t height = 0;  // EMU, the extent's cy
  std::optional<std::string> image_id;  // the picture's blip relationship
  std::uint32_t extent_cx = 0;           // EMU
  std::uint32_t extent_cy = 0;           // EMU
  std::optional<std::int32_t> offset_x;  // EMU; none when aligned instead
  std::optional<std::int32_t> offset_y;
  // The newer position given first named the edge itself (an offset of no percent), so the
  // older one after it, measured from another frame, is not read.
  bool edge_x = false;
  bool edge_y = false;
  std::uint16_t rotation = 0;  // degrees
  std::optional<DocxRelativeSize> relative_width;
  std::optional<DocxRelativeSize> relative_height;
  DocxDrawingKind kind = DocxDrawingKind::Other;
  std::vector<DocxBodyElement> text_box;  // TextBox: the paragraphs and tables of its txbxContent
};

// w:footnoteReference or w:endnoteReference.
struct DocxNoteReference {
  bool endnote = false;
  std::uint64_t id = 0;
};

// The v:textbox of one VML shape.
struct DocxVmlTextBox {
  std::optional<std::string> inset;      // "left,top,right,bottom" lengths, any of them left out
  std::vector<DocxBodyElement> content;  // the paragraphs and tables of its txbxContent
  std::string kind;                      // the shape's element: "shape", "rect", "roundrect" or "oval"
  std::optional<std::string> arc_size;   // a rounded rectangle's corners
  // The outline: the shape's stroked, strokecolor and strokeweight, or its v:stroke's.
  std::optional<std::string> stroked;
  std::optional<std::string> stroke_color;
  std::optional<std::string> stroke_weight;
};

// A VML shape of a w:pict: its first shape's style and picture.
struct DocxVmlShape {
  std::optional<std::string> style;
  std::optional<std::string> image_id;
  std::optional<std::string> fill_color;  // the first shape's, unless it is not filled
  std::uint32_t shape_count = 0;  // v:shape elements, not counting those nested in one
  std::vector<DocxVmlTextBox> text_boxes;  // one per counted v:shape, in order
  // The first shape's v:textpath (its string and style) and v:fill opacity: Word's text
  // watermark.
  std::optional<std::string> text_path;
  std::optional<std::string> text_path_style;
  std::optional<std::string> fill_opacity;
};

struct DocxOtherRunChild {};

struct DocxTabChar {};
struct DocxBreak {
  std::optional<std::string> type;  // "page", "column", "textWrapping"; absent: a line break
  std::optional<std::string> clear;  // "left", "right", "all": the next line starts below those floats
};
struct DocxCarriageReturn {};
struct DocxFieldChar {
  std::string type;  // "begin", "separate" or "end"
};
struct DocxInstrText {
  std::string text;
};

using DocxRunChild = std::variant<DocxText, DocxDrawing, DocxOtherRunChild, DocxTabChar, DocxBreak,
                                  DocxCarriageReturn, DocxFieldChar, DocxInstrText, DocxNoteReference,
                                  DocxVmlShape>;

struct DocxRun {
  std::vector<DocxRunChild> children;
  model::HeapOptional<DocxRunProperties> properties;
  model::HeapOptional<std::string> hyperlink_id;  // the run stands inside a hyperlink with this r:id
};

struct DocxBookmarkStart {};
struct DocxBookmarkEnd {};
struct DocxCommentRangeStart {};
struct DocxCommentRangeEnd {};
struct DocxOtherParagraphChild {};
// An m:oMath among the runs, or an m:oMathPara (`display`), already in Typst math text.
struct DocxMath {
  std::string typst_math;
  bool display = false;
};

using DocxParagraphChild = std::variant<DocxRun, DocxBookmarkStart, DocxBookmarkEnd,
                                        DocxCommentRangeStart, DocxCommentRangeEnd,
                                        DocxOtherParagraphChild, DocxMath>;


// A paragraph or another item of the body (a table, a section mark, ...).
struct DocxBodyItem {
  std::optional<DocxFrameProperties> frame;
  std::optional<std::vector<DocxParagraphChild>> paragraph;  // absent: not a paragraph
};

struct DocxHeaderFooterReference {
  std::string type;  // "default", "first", "even"
  std::string id;    // relationship id
};

// A w:endnotePr, of the settings or of a section: what it leaves out is inherited.
struct DocxEndnoteProperties {
  std::optional<bool> at_section_end;          // w:pos: "sectEnd", else the document's end
  std::optional<std::string> number_format;    // w:numFmt
  std::optional<std::uint32_t> number_start;   // w:numStart
  std::optional<bool> restart_each_section;    // w:numRestart: "eachSect", else continuous
  bool operator==(const DocxEndnoteProperties&) const = default;
};

struct DocxSectionProperties {
  std::optional<double> page_width;  // twips
  std::optional<double> page_height;
  std::optional<std::string> orientation;
  std::optional<std::int32_t> margin_top;  // twips
  std::optional<std::int32_t> margin_left;
  std::optional<std::int32_t> margin_bottom;
  std::optional<std::int32_t> margin_right;
  std::optional<std::int32_t> margin_header;
  std::optional<std::int32_t> margin_footer;
  std::uint32_t column_count = 0;
  std::uint32_t column_space = 0;  // twips
  std::optional<bool> title_page;
  std::optional<double> grid_line_pitch;  // twips
  std::optional<std::string> grid_type;
  std::optional<std::uint8_t> type;  // 0 nextPage, 1 nextColumn, 2 continuous, 3 evenPage, 4 oddPage
  std::vector<DocxHeaderFooterReference> headers;
  std::vector<DocxHeaderFooterReference> footers;
  std::optional<DocxEndnoteProperties> endnotes;
};


struct DocxParagraph {
  std::optional<std::string> style_id;
  DocxParagraphProperties properties;
  std::optional<DocxNumberingReference> numbering;
  model::HeapOptional<DocxFrameProperties> frame;
  model::HeapOptional<DocxRunProperties> mark_run_properties;
  model::HeapOptional<DocxSectionProperties> section;
  std::vector<DocxParagraphChild> children;
};

enum class DocxBodyKind : std::uint8_t {
  Paragraph,
  Table,
  BookmarkStart,
  BookmarkEnd,
  CommentRangeStart,
  CommentRangeEnd,
  StructuredDocumentTag,
  Other,
};

// A width or margin side: `w` in twips when `type` is "dxa" or absent.
struct DocxTableWidth {
  std::optional<double> w;
  std::optional<std::string> type;
};

struct DocxTableMargins {
  std::optional<DocxTableWidth> top;
  std::optional<DocxTableWidth> right;
  std::optional<DocxTableWidth> bottom;
  std::optional<DocxTableWidth> left;
};

// tblBorders or tcBorders; an absent side is inherited.
struct DocxTableBorders {
  std::optional<DocxBorder> top;
  std::optional<DocxBorder> bottom;
  std::optional<DocxBorder> left;
  std::optional<DocxBorder> right;
  std::optional<DocxBorder> inside_h;
  std::optional<DocxBorder> inside_v;
};

struct DocxTableCell {
  std::optional<std::int64_t> grid_span;
  std::optional<std::string> vertical_merge;  // vMerge without val reads "continue"
  std::optional<DocxTableWidth> width;
  std::optional<DocxTableBorders> borders;
  bool shading_stated = false;
  std::optional<std::string> shading_fill;
  std::optional<std::string> vertical_align;
  std::optional<DocxTableMargins> margins;
  std::vector<DocxBodyElement> content;
};

struct DocxTableRow {
  std::optional<double> height;  // twips
  std::optional<std::string> height_rule;
  bool cant_split = false;
  bool header = false;
  std::vector<DocxTableCell> cells;
};

// tblpPr: the table floats; lengths in twips.
struct DocxTablePosition {
  std::optional<std::string> horizontal_anchor;
  std::optional<std::string> vertical_anchor;
  std::optional<std::string> x_alignment;
  std::optional<std::string> y_alignment;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> left_from_text;
  std::optional<double> right_from_text;
  std::optional<double> top_from_text;
  std::optional<double> bottom_from_text;
};

struct DocxTable {
  std::vector<double> grid;  // twips
  std::optional<DocxTablePosition> position;
  std::optional<std::string> style_id;
  std::optional<std::string> justification;
  std::optional<DocxTableWidth> width;
  std::optional<double> indent;  // twips; a tblInd in twentieths of a point
  std::optional<double> cell_spacing;  // twips, tblCellSpacing
  std::optional<DocxTableMargins> margins;
  std::optional<DocxTableBorders> borders;
  bool bidi_visual = false;
  std::vector<DocxTableRow> rows;
};

// One direct child of the body, of a cell, or of a content control's content.
struct DocxBodyElement {
  DocxBodyKind kind = DocxBodyKind::Other;
  DocxParagraph paragraph;               // Paragraph
  // Table: held apart, since a table record inline would nearly double every paragraph.
  std::optional<model::Box<DocxTable>> table;
  std::vector<DocxBodyElement> content;  // StructuredDocumentTag: its sdtContent
};

struct DocxMedia {
  std::string id;  // relationship id
  std::string path;
  std::vector<std::uint8_t> data;
};

struct DocxHyperlinkRelationship {
  std::string id;
  std::string target;
};

// The object model of one package.
struct DocxDocument {
  DocxStyles styles;
  DocxNumbering numbering;
  std::vector<DocxMedia> media;
  std::vector<DocxHyperlinkRelationship> hyperlinks;
  std::vector<DocxBodyElement> body;
  std::optional<DocxSectionProperties> body_section;
  std::optional<std::string> background_color;  // w:background's colour
};

}  // namespace kestrevane::parser::docx::objects
