/*
 * Reads single attributes off drawing tags and turns them into codes, flags and lengths in points.
 * Every reader but the keyword one goes through raw_attr, which compares local names and returns
 * the value undecoded, so a value spelt with character references matches none of the words tested
 * here. attr_emu_pt adds the number parsing on which the text box reader relies for its insets.
 */
#include "kestrevane/parser/docx/prescan/drawing_tags.h"

#include <cmath>

#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::docx::inline prescan {

namespace {

std::optional<std::string_view> raw_attr(const xml::Event& tag, std::string_view local_name) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() == local_name) return a.raw_value;
  }
  return std::nullopt;
}

}  // namespace

std::uint8_t shape_anchor_align_code(std::string_view keyword) {
  if (keyword == "inside") return 0;
  if (keyword == "outside") return 2;
  return anchor_align_code(keyword);
}

bool read_behind_doc(const xml::Event& anchor) {
  const auto value = raw_attr(anchor, "behindDoc");
  return value && (*value == "true" || *value == "1");
}

void read_text_box_body_props(const xml::Event& body_pr, TextBoxBodyProps* target) {
  if (!target) return;
  // An inset that is absent or unreadable takes the default, but a zero that is written stays
  // zero.
  target->inset_left = attr_emu_pt(body_pr, "lIns").value_or(7.2);
  target->inset_right = attr_emu_pt(body_pr, "rIns").value_or(7.2);
  target->inset_top = attr_emu_pt(body_pr, "tIns").value_or(3.6);
  target->inset_bottom = attr_emu_pt(body_pr, "bIns").value_or(3.6);
  target->anchor_bottom = raw_attr(body_pr, "anchor") == "b";
  // An absent wrap differs from none, so wrapping stays on unless it is switched off.
  target->wrap_text = raw_attr(body_pr, "wrap") != "none";
}

std::optional<std::string> attr_value_raw(const xml::Event& tag, std::string_view local_name) {
  const auto value = raw_attr(tag, local_name);
  if (!value || !xml::is_valid_utf8(*value)) return std::nullopt;
  return std::string(*value);
}

std::optional<double> attr_emu_pt(const xml::Event& tag, std::string_view local_name) {
  const auto value = raw_attr(tag, local_name);
  if (!value || !xml::is_valid_utf8(*value)) return std::nullopt;
  const auto number = drawingml::parse_drawing_f64(qv::base::trim_white_space(*value));
  // A value that is not finite would reach the page as "inf": it counts as not given.
  if (!number || !std::isfinite(*number / 12700.0)) return std::nullopt;
  // A point is 12700 EMU: 91440 gives 7.2, the default side inset.
  return *number / 12700.0;
}

}  // namespace kestrevane::parser::docx::prescan
