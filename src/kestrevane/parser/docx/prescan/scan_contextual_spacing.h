// Contextual spacing: which paragraphs drop their space before and after where they meet
// a paragraph of the same style, resolved from the styles part and one story part.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"

namespace kestrevane::parser::docx::inline prescan {

struct ContextualSpacingFlags {
  bool suppress_before = false;
  bool suppress_after = false;
  bool previous_suppresses_after = false;
  std::size_t previous_index = 0;  // meaningful with previous_suppresses_after
  bool operator==(const ContextualSpacingFlags&) const = default;
};

inline constexpr std::string_view kContextualSpacingCursor = "w:contextualSpacing";

struct ContextualSpacing {
  ParagraphCursor<ContextualSpacingFlags> cursor;
  // Filled and read by the paragraph converter: the spacing applied per paragraph index.
  std::map<std::size_t, double> applied_spacing;
};

// Linear in the paragraphs and styles: every style's switch is resolved once.
ContextualSpacing scan_contextual_spacing(const std::string* part_xml, const std::string* styles_xml);

}  // namespace kestrevane::parser::docx::prescan
