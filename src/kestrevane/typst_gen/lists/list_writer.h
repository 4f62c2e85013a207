// A list block: one "#list(" or "#enum(" call with its parameters, its items, nested
// calls for deeper levels and, on word-processor pages, the construction that pushes
// the text after a marker to the next tab stop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/list.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/line_metrics.h"

namespace kestrevane::typst_gen {

// Lists nest at most this deep; deeper items become items of the deepest list. The
// engine stops at 31 bare nested lists, fewer inside cells and frames; documents use 9.
inline constexpr std::size_t kMaxListNesting = 16;

struct ListContext {
  std::optional<FirstLineEdges> edges;
  std::optional<double> content_width;
  std::optional<SnapBaseline> snap;
  bool word_lists = false;
  bool keep_negative_indents = false;
  // The spacing below each line that goes between them instead, so that the last line at
  // the page's foot needs only its own height; the edges the items' lines have without it.
  double foot_spare = 0.0;
  std::optional<std::string> plain_leading;
};

struct ListIndent {
  double marker_start = 0.0;
  double hanging = 0.0;  // from the marker start to the body
};

struct LevelMarkerStyles {
  std::optional<model::TextStyle> base;
  std::vector<std::pair<std::uint32_t, model::TextStyle>> exceptions;  // by item number
};

struct ListParameters {
  std::optional<ListIndent> indent;
  std::optional<double> spacing;
  double foot_spare = 0.0;  // added to a spacing given
  std::optional<SnapBaseline> snap;
  bool has_start = false;
  std::uint32_t start = 0;
  std::uint64_t last_counter = 0;  // the largest counter the items reach
  // Word's markers: kept on one line past the hanging indent, aligned by the level.
  bool word_markers = false;
  // The height above the baseline the marker's face gives its line, where it passes the text's.
  std::optional<double> marker_ascent;
  // The lists around a bullet list that has no marker of its own, where the engine does
  // not see them all.
  std::optional<std::size_t> bullet_depth;
  // Some item's first line is raised by a picture: each marker asks the inline-marker
  // state whether its item sets the marker on its own first line instead.
  bool inline_markers = false;
};

// The largest counter the items at `level` reach, counting from each restart.
std::uint64_t last_list_counter(std::span<const model::ListItem> items, std::uint32_t level);

ConvertOutcome<void> write_list_block(std::string& out, const model::List& list,
                                      const std::optional<std::string>& leading_settings, bool text_body_mode,
                                      ListContext& list_context, TypstGenContext& context);

model::ListLevel lookup_list_level(const model::List& list, std::uint32_t level);
LevelMarkerStyles level_marker_styles(std::span<const model::ListItem> items, std::uint32_t level, bool bulleted);
std::optional<ListIndent> hanging_indent(std::span<const model::ListItem> items, std::uint32_t level,
                                         bool keep_negative_indents);
void write_list_parameters(std::string& out, std::string_view prefix, const model::ListLevel& level,
                           const LevelMarkerStyles& marker_styles, const ListParameters& parameters);

}  // namespace kestrevane::typst_gen
