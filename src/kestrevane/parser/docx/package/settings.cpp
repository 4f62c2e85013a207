/*
 * Reads single values out of the settings part's text, each function making its own pass and
 * keeping no state between calls. Some functions search the raw text for a literal tag and cut the
 * value out with tag_value, so they find only elements written with the prefix "w". The on/off
 * switches and the endnote properties walk the part with an xml::Reader and resolve namespaces, so
 * any prefix bound to the right namespace works there. An absent element comes back as nullopt,
 * false or default properties, not as an error.
 */
#include "kestrevane/parser/docx/package/settings.h"

#include <cmath>

#include "base/number_parse.h"
#include "kestrevane/parser/ooxml_length.h"
#include "kestrevane/parser/docx/objects/endnote_properties.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline package {

namespace {

// The value of `key` ("w:val=\"") inside the tag that begins at `at`.
std::optional<std::string_view> tag_value(std::string_view text, std::size_t at, std::string_view key,
                                          std::string_view* tag_out = nullptr) {
  // The search stays inside this one tag, so a key in a later element is not picked up. A tag or a
  // quoted value that does not end gives nullopt.
  const std::size_t close = text.find('>', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view tag = text.substr(at, close - at);
  if (tag_out) *tag_out = tag;
  const std::size_t found = tag.find(key);
  if (found == std::string_view::npos) return std::nullopt;
  const std::size_t begin = found + key.size();
  const std::size_t end = tag.find('"', begin);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(begin, end - begin);
}

}  // namespace

std::optional<double> default_tab_stop_in(std::string_view text) {
  const std::size_t at = text.find("<w:defaultTabStop");
  if (at == std::string_view::npos) return std::nullopt;
  const auto value = tag_value(text, at, "w:val=\"");
  if (!value) return std::nullopt;
  const auto number = parse_ooxml_length(*value, kTwipsPerPoint);
  // Written as a negation so that NaN is refused along with zero and negative lengths. With 20
  // twips to a point, a parsed 720 gives 36 points.
  if (!number || !(*number > 0)) return std::nullopt;
  return *number / kTwipsPerPoint;
}

// Checks each w:compatSetting in turn until one is named compatibilityMode. That one decides: if
// its value is missing or not a number, later ones are not tried.
std::optional<std::uint32_t> compatibility_mode_in(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find("<w:compatSetting", at)) != std::string_view::npos) {
    std::string_view tag;
    const std::size_t close = text.find('>', at);
    if (close == std::string_view::npos) {
      at += 1;
      continue;
    }
    tag = text.substr(at, close - at);
    if (tag.find("w:name=\"compatibilityMode\"") != std::string_view::npos) {
      const auto value = tag_value(text, at, "w:val=\"");
      if (!value) return std::nullopt;
      return qv::base::parse_u32(*value);
    }
    // Steps past the start of this match; otherwise find would return the same position again and
    // the loop would not end.
    at += 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_w_val_attribute(const xml::Event& tag, const xml::NamespaceScope& scope) {
  for (const xml::Attribute& attribute : tag.attributes()) {
    if (attribute.local_name() != "val") continue;
    if (!is_wordprocessingml_namespace(scope.resolve_attribute(attribute.name))) continue;
    const auto value = attribute.value();
    // A value that cannot be decoded is passed over, so a later matching attribute can still
    // answer.
    if (!value) continue;
    return value->str();
  }
  return std::nullopt;
}

bool on_off_is_true(const std::optional<std::string>& value) {
  return !value || *value == "1" || *value == "on" || *value == "true";
}

namespace {

// A direct child of the settings element read as an on/off switch; false when absent.
bool settings_switch_in(std::string_view text, std::string_view name) {
  xml::Reader reader(text, {.check_end_names = true, .resolve_namespaces = true});
  std::size_t depth = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return false;
    if (event->opens()) {
      const bool in_w = is_wordprocessingml_namespace(reader.resolve_element(*event));
      // The root must be the settings element, or no child of it is looked at.
      if (depth == 0 && (!in_w || event->local_name() != "settings")) return false;
      if (depth == 1 && in_w && event->local_name() == name) {
        return on_off_is_true(find_w_val_attribute(*event, reader.namespaces()));
      }
      // An empty element gets no End here, so only a Start raises the depth.
      if (event->is(xml::EventKind::Start)) ++depth;
    } else if (event->is(xml::EventKind::End)) {
      // At depth 1 this End closes the root, so no direct child had the name.
      if (depth <= 1) return false;
      --depth;
    }
  }
}

}  // namespace

bool auto_hyphenation_in(std::string_view text) { return settings_switch_in(text, "autoHyphenation"); }

bool compresses_punctuation_in(std::string_view text) {
  const std::size_t at = text.find("<w:characterSpacingControl");
  if (at == std::string_view::npos) return false;
  const auto value = tag_value(text, at, "w:val=\"");
  return value && (*value == "compressPunctuation" || *value == "compressPunctuationAndJapaneseKana");
}

bool balances_byte_widths_in(std::string_view text) {
  // The closing bracket in the pattern keeps it from matching w:compatSetting.
  const std::size_t compat = text.find("<w:compat>");
  if (compat == std::string_view::npos) return false;
  const std::size_t end = text.find("</w:compat>", compat);
  // Without an end tag the search runs to the end of the text.
  const std::string_view inside = text.substr(compat, end == std::string_view::npos ? std::string_view::npos : end - compat);
  const std::size_t at = inside.find("<w:balanceSingleByteDoubleByteWidth");
  if (at == std::string_view::npos) return false;
  const auto value = tag_value(inside, at, "w:val=\"");
  return !value || (*value != "0" && *value != "false" && *value != "off");
}

bool even_and_odd_headers_in(std::string_view text) { return settings_switch_in(text, "evenAndOddHeaders"); }

bool display_background_shape_in(std::string_view text) { return settings_switch_in(text, "displayBackgroundShape"); }

DocxEndnoteProperties endnote_properties_in(std::string_view text) {
  DocxEndnoteProperties properties;
  xml::Reader reader(text, {.check_end_names = true, .resolve_namespaces = true});
  std::size_t depth = 0;
  // With the root open, endnotePr is met at depth 1 and this becomes 2; its direct children are
  // then met at depth 2, and deeper elements are skipped.
  std::optional<std::size_t> properties_depth;  // inside the settings' w:endnotePr
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return properties;
    if (event->opens()) {
      const bool in_w = is_wordprocessingml_namespace(reader.resolve_element(*event));
      if (depth == 1 && in_w && event->local_name() == "endnotePr" && event->is(xml::EventKind::Start)) {
        properties_depth = depth + 1;
      } else if (properties_depth && depth == *properties_depth && in_w) {
        read_endnote_property(properties, event->local_name(), find_w_val_attribute(*event, reader.namespaces()));
      }
      if (event->is(xml::EventKind::Start)) ++depth;
    } else if (event->is(xml::EventKind::End)) {
      if (depth == 0) return properties;
      --depth;
      // The End of endnotePr takes the depth from 2 to 1, so the first such element with content
      // settles the result.
      if (properties_depth && depth < *properties_depth) return properties;
    }
  }
}

}  // namespace kestrevane::parser::docx::package
