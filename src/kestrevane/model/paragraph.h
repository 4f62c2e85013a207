#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrevane/model/box.h"
#include "kestrevane/model/common.h"
#include "kestrevane/model/heap_optional.h"
#include "kestrevane/model/heap_vector.h"
#include "kestrevane/model/packed_optional.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::model {

struct Block;  // block.h
struct InlineTextBox;

namespace link_target {

// Zero-based index of the target page or slide.
struct Internal {
  std::uint64_t index = 0;
  bool operator==(const Internal&) const = default;
};
struct Url {
  std::string url;
  bool operator==(const Url&) const = default;
};

}  // namespace link_target

using LinkTarget = std::variant<link_target::Internal, link_target::Url>;

// One stretch of text with one style. In `text`, "\t" is a tab, U+000A (DOCX) or
// U+000B a line break, U+0011 the page number, U+0012 the page count, U+200B a
// zero-width space and U+E001 a DOCX automatic space; a slide paragraph without
// visible content holds the one run U+E000 U+E001, which keeps the empty line's height.
// The float-wrap breaks of a paragraph count its U+000A line breaks only.
// An equation in Typst math syntax, owned and escaped by the math reader: set within
// its line, or on a line of its own when `display`.
struct RunMath {
  std::string typst_math;
  bool display = false;
  bool operator==(const RunMath&) const = default;
};

struct Run {
  std::string text;
  TextStyle style;
  HeapOptional<LinkTarget> link;
  HeapOptional<std::vector<Run>> footnote;  // the note's text, in place of the run
  HeapOptional<InlineTextBox> text_box;
  HeapOptional<RunMath> math;  // in place of the run's text
  bool operator==(const Run&) const = default;
};

// An inline box holding blocks, kept inside the line.
struct InlineTextBox {
  InlineTextBox();
  InlineTextBox(const InlineTextBox&);
  InlineTextBox(InlineTextBox&&) noexcept;
  InlineTextBox& operator=(const InlineTextBox&);
  InlineTextBox& operator=(InlineTextBox&&) noexcept;
  ~InlineTextBox();
  bool operator==(const InlineTextBox&) const;

  std::vector<Block> blocks;
  std::optional<LineStyle> border;
  double width = 0.0;
  double height = 0.0;
  Insets insets;
  std::optional<Rgb> fill;
};

// Where no stop is set a tab moves the pen to the next multiple of this (pt).
inline constexpr double kDefaultTabInterval = 36.0;

// The advance of a tab from pen position `pen` to the next multiple of `interval`: a whole
// interval from a multiple.
inline double tab_interval_advance(double pen, double interval = kDefaultTabInterval) {
  const double remainder = std::fmod(std::abs(pen), interval);
  return remainder == 0 ? interval : interval - remainder;
}

struct TabStop {
  double position = 0.0;      // pt from the paragraph's start edge
  std::uint8_t alignment = 0;  // 0 left, 1 centre, 2 right, 3 decimal
  std::uint8_t leader = 0;     // 0 none, 1 dots, 2 hyphens, 3 underscore; 255 a clear entry
  bool operator==(const TabStop&) const = default;
};

struct LineSpacing {
  std::uint8_t rule = 0;  // 0 proportional, 1 exact, 2 at least
  double value = 1.0;     // rule 0: multiple of single spacing; else pt
  bool operator==(const LineSpacing&) const = default;
};

template <>
struct PackedEmpty<LineSpacing> {
  static LineSpacing make() { return LineSpacing{0, PackedEmpty<double>::make()}; }
  static bool is(const LineSpacing& spacing) { return PackedEmpty<double>::is(spacing.value); }
};

struct ParagraphBorders {
  std::optional<LineStyle> top;
  std::optional<LineStyle> bottom;
  std::optional<LineStyle> left;
  std::optional<LineStyle> right;
  // Drawn between neighbours that share these borders, `between_space` pt from each.
  std::optional<LineStyle> between;
  double between_space = 0.0;
  bool operator==(const ParagraphBorders&) const = default;
};

// A rule drawn under the paragraph.
struct HorizontalRule {
  bool absolute_width = false;  // `width` in pt rather than a fraction of the line
  double width = 0.0;
  double height = 0.0;
  std::optional<Rgb> color;
  std::uint8_t alignment = 0;  // 0 left, 1 centre, 2 right
  bool operator==(const HorizontalRule&) const = default;
};

// Carried between readers and the float-wrap writer.
struct ExtraRecord {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool operator==(const ExtraRecord&) const = default;
};

struct ParagraphStyle {
  OptionalDouble indent_left;
  OptionalDouble indent_right;
  OptionalDouble first_line_indent;  // negative: hanging
  HeapOptional<TextEdges> text_edges;
  OptionalDouble space_before;
  OptionalDouble space_after;
  OptionalDouble extra_spacing_a;  // space-before offset of a continuing section's first paragraph
  OptionalDouble extra_spacing_b;  // top space taken in place of the space before after a page break
  OptionalDouble space_before_lines;  // set only when `space_before` is not
  OptionalDouble space_after_lines;   // set only when `space_after` is not
  OptionalDouble default_tab_width;
  PackedOptional<LineSpacing> line_spacing;
  HeapVector<ExtraRecord> extra_records;
  HeapOptional<std::vector<TabStop>> tab_stops;  // sorted by position
  HeapOptional<ParagraphBorders> borders;
  HeapOptional<Insets> border_spacing;
  HeapOptional<HorizontalRule> horizontal_rule;
  HeapOptional<std::string> line_font_family;
  HeapOptional<TextStyle> mark_style;
  HeapOptional<TextStyle> aux_style;  // the list marker's style
  HeapOptional<std::string> aux_text;
  HeapOptional<std::string> lead_text;
  std::optional<Rgb> shading;
  std::optional<std::uint8_t> outline_level;  // a heading of this level
  std::uint8_t keep_flag = 0;  // keeps its space before at the page top
  std::uint8_t bullet_marker = 0;
  std::uint8_t flag_a = 0;  // begins with a lead-in run
  std::uint8_t flag_b = 0;  // 1: begins with two lead-in runs
  TriState tri_state = TriState::NotSet;  // line-box fit: off only when Off
  TriState right_to_left = TriState::NotSet;
  std::uint8_t marker_suffix = kCodeNotSet;  // word-processor list suffix: 0 tab, 1 space, 2 nothing
  std::uint8_t alignment = kCodeNotSet;  // 0 left, 1 centre, 2 right, 3 justified
  // The paragraph's content began with a page or column break.
  std::uint8_t starts_after_break = 0;
  // Taken in place of `space_before` when the border-group code removed the top border.
  OptionalDouble space_before_override;
  // Word's pagination: on the page of the next paragraph, all lines on one page, and no
  // first or last line alone on a page (widow control is on unless Off).
  TriState keep_next = TriState::NotSet;
  TriState keep_lines = TriState::NotSet;
  TriState widow_control = TriState::NotSet;
  // On: the section's line grid sets the lines, each a whole number of its pitches; Off:
  // the paragraph keeps its own line height on a grid.
  TriState snap_to_grid = TriState::NotSet;
  bool operator==(const ParagraphStyle&) const = default;
};

// A paragraph without runs is an empty line.
// A large first letter sunk into its paragraph's first lines, which stand beside it, or
// set in the margin before them.
struct DropCap {
  ParagraphStyle style;
  std::vector<Run> runs;
  std::uint32_t lines = 1;
  bool in_margin = false;
  double gap = 0.0;  // pt between the letter and the text
  bool operator==(const DropCap&) const = default;
};

struct Paragraph {
  ParagraphStyle style;
  std::vector<Run> runs;
  HeapOptional<DropCap> drop_cap;
  bool operator==(const Paragraph&) const = default;
};

}  // namespace kestrevane::model
