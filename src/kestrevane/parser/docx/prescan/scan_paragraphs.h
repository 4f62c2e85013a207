// Paragraph properties the DOCX object model loses (direction, shading, word wrap, a
// deleted paragraph mark), recovered from a story part's raw XML: one entry per counted
// paragraph, handed out through a cursor that checks each paragraph's style id.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

template <typename T>
struct ParagraphEntry {
  std::optional<std::string> style_id;
  T value{};
  bool operator==(const ParagraphEntry&) const = default;
};

template <typename T>
struct ParagraphCursor {
  std::vector<ParagraphEntry<T>> values;
  std::string_view name;
  std::size_t position = 0;
  bool desynced = false;

  // One call per converted paragraph; the first style mismatch silences the cursor for
  // the rest of the part, so a drifted scan never lends a neighbour's property.
  std::optional<T> next(const std::optional<std::string>& style_id) {
    const std::size_t at = position++;
    if (desynced || at >= values.size()) return std::nullopt;
    if (values[at].style_id != style_id) {
      desynced = true;
      return std::nullopt;
    }
    return values[at].value;
  }
};

inline constexpr std::string_view kBidiCursor = "w:bidi";
inline constexpr std::string_view kShadingCursor = "w:shd";
inline constexpr std::string_view kWordWrapCursor = "w:wordWrap";
inline constexpr std::string_view kDeletedMarkCursor = "w:pPr/w:rPr/w:del|w:moveFrom";

ParagraphCursor<bool> scan_paragraph_bidi(const std::string* part_xml);
ParagraphCursor<std::optional<model::Rgb>> scan_paragraph_shading(const std::string* part_xml);
ParagraphCursor<model::TriState> scan_paragraph_word_wrap(const std::string* part_xml);
// A paragraph whose mark is deleted or moved away is parked in the context's pending
// mark by the paragraph converter.
ParagraphCursor<bool> scan_deleted_paragraph_marks(const std::string* part_xml);

// Subtrees whose paragraphs and drawings the object model does not walk (VML, embedded
// objects, fallbacks) or that hold old, tracked formatting.
bool is_skipped_subtree(std::string_view local_name);

// Tracks the subtrees of `is_skipped_subtree` through a pull read: each call says whether
// the event lies inside one (or opens one), for the caller to pass over.
class SkippedSubtrees {
 public:
  bool on_open(const xml::Event& event);
  bool on_end(std::string_view local_name);

 private:
  std::size_t depth_ = 0;
};
// "val" is false only when exactly "false", "off" or "0"; absent is true.
bool read_on_off_attr(const xml::Event& tag);
std::optional<model::Rgb> read_shading_fill(const xml::Event& tag);
// Local part equal to `key`, references resolved; malformed attributes skipped.
std::optional<std::string> read_attr_decoded(const xml::Event& tag, std::string_view key);

}  // namespace kestrevane::parser::docx::prescan
