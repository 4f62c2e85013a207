// Readers of single drawing tags of Word story parts. Attribute names are
// compared by their local part; a malformed attribute is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

// A wp:align keyword as a code: 0 start (left, top, inside), 1 centre, 2 end (right,
// bottom, outside), 255 none known.
std::uint8_t shape_anchor_align_code(std::string_view keyword);

// A wp:anchor's "behindDoc" is exactly "true" or "1", as written.
bool read_behind_doc(const xml::Event& anchor);

struct TextBoxBodyProps {
  double inset_left = 7.2;  // pt
  double inset_right = 7.2;
  double inset_top = 3.6;
  double inset_bottom = 3.6;
  bool anchor_bottom = false;
  bool wrap_text = true;
  bool operator==(const TextBoxBodyProps&) const = default;
};

// Insets of a wps:bodyPr (defaults where none is given), its bottom anchor and its wrap;
// without a target nothing is read.
void read_text_box_body_props(const xml::Event& body_pr, TextBoxBodyProps* target);

// As written, not unescaped; none when absent or not UTF-8.
std::optional<std::string> attr_value_raw(const xml::Event& tag, std::string_view local_name);

// EMU to points; none when absent, unparsable or not finite.
std::optional<double> attr_emu_pt(const xml::Event& tag, std::string_view local_name);

}  // namespace kestrevane::parser::docx::prescan
