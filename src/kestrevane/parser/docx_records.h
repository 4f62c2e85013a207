// The WordprocessingML records the DOCX reader fills and these helpers read: only the
// fields the helpers need, each absent when the file leaves it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrevane::parser {

struct DocxIndent {
  std::optional<double> start;  // twips
  std::optional<double> end;
  std::optional<double> first_line;  // the special indent: at most one of these two
  std::optional<double> hanging;
};

struct DocxSpacing {
  std::optional<double> before;  // twips
  std::optional<double> after;
  std::optional<double> line;  // twips, or 240ths of a line for "auto"
  std::optional<std::string> line_rule;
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
};

struct DocxParagraphProperties {
  std::optional<std::string> justification;
  std::optional<DocxIndent> indent;
  std::optional<DocxSpacing> spacing;
  std::optional<std::vector<DocxTab>> tabs;
  std::optional<DocxParagraphBorders> borders;
};

struct DocxFonts {
  std::optional<std::string> ascii;
  std::optional<std::string> hi_ansi;
  std::optional<std::string> h_ansi;
  std::optional<std::string> east_asia;
  std::optional<std::string> ascii_theme;
  std::optional<std::string> hi_ansi_theme;
  std::optional<std::string> h_ansi_theme;
};

struct DocxRunProperties {
  std::optional<std::string> style;  // a character style id
  std::optional<std::string> vert_align;
  std::optional<bool> caps;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> underline;
  std::optional<bool> strike;
  std::optional<double> sz;  // half-points
  std::optional<std::string> color;
  std::optional<DocxFonts> fonts;
  std::optional<std::string> highlight;
  std::optional<std::int64_t> character_spacing;  // twips; only whole numbers count
  std::optional<double> kern;  // half-points
};

struct DocxLevel {
  std::uint32_t index = 0;  // the level's ilvl
  std::optional<DocxParagraphProperties> paragraph_properties;
  std::optional<DocxRunProperties> run_properties;
  std::optional<std::string> suffix;
  std::optional<std::string> format;
  std::optional<std::string> text;
  std::optional<std::uint32_t> restart;
  std::uint32_t start = 0;
  bool is_lgl = false;
};

enum class DocxStyleType : std::uint8_t { Paragraph, Character, Table, Numbering };

struct DocxStyle {
  std::string id;
  std::optional<std::string> based_on;
  DocxStyleType type = DocxStyleType::Paragraph;
};

// Body content.

struct DocxText {
  std::string text;
};

// A drawing inside a run, as far as the table converter looks at it.
struct DocxDrawing {
  bool holds_picture = false;
  bool floating = false;  // positioned by an anchor, not inline
  bool layout_in_cell = false;
  std::int64_t height = 0;  // EMU
};

struct DocxOtherRunChild {};

using DocxRunChild = std::variant<DocxText, DocxDrawing, DocxOtherRunChild>;

struct DocxRun {
  std::vector<DocxRunChild> children;
};

struct DocxBookmarkStart {};
struct DocxBookmarkEnd {};
struct DocxCommentRangeStart {};
struct DocxCommentRangeEnd {};
struct DocxOtherParagraphChild {};

using DocxParagraphChild = std::variant<DocxRun, DocxBookmarkStart, DocxBookmarkEnd,
                                        DocxCommentRangeStart, DocxCommentRangeEnd,
                                        DocxOtherParagraphChild>;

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
  bool operator==(const DocxFrameProperties&) const = default;
};

// A paragraph or another item of the body (a table, a section mark, ...).
struct DocxBodyItem {
  std::optional<DocxFrameProperties> frame;
  std::optional<std::vector<DocxParagraphChild>> paragraph;  // absent: not a paragraph
};

struct DocxTableCell {
  std::optional<std::int64_t> grid_span;
};

}  // namespace kestrevane::parser
