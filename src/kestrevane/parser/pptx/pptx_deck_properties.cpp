/*
 * Reads package parts as UTF-8 text and builds a lookup from typeface name to serif, sans-serif or
 * monospace. read_typeface_classes walks the deck's parts, takes their latin elements and asks
 * typeface_class about each, which tries the pitch family before the panose. Reading one named
 * part reports failure with a message, while the typeface scan skips a part it cannot read and
 * goes on.
 */
#include "kestrevane/parser/pptx/pptx_deck_properties.h"

#include <algorithm>
#include <vector>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/utf8.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

// Accepts one or two hex digits after an optional plus sign, so "0B" gives 11 and so does "+b";
// empty, longer or non-hex text gives no value.
std::optional<std::uint8_t> hex_byte(std::string_view text) {
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::string properties_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

ConvertOutcome<std::string> read_pptx_part(const qv::zip::Archive& archive, const std::string& name) {
  const auto index = find_part(archive, name);
  if (!index) return ConvertError::parse("Missing " + name + " in PPTX: no ZIP entry named " + name);
  auto text = archive.read_string(*index, kMaxPartBytes);
  if (!text) return ConvertError::parse("Failed to read " + name + ": " + text.error());
  if (!qv::base::is_valid_utf8(*text)) return ConvertError::parse("Failed to read " + name + ": invalid UTF-8");
  return std::move(text).value();
}

std::optional<std::uint8_t> typeface_class(const std::optional<std::string>& pitch_family,
                                           const std::optional<std::string>& panose) {
  if (pitch_family) {
    const std::string_view trimmed = qv::base::trim_white_space(*pitch_family);
    if (const auto value = qv::base::parse_u8(trimmed)) {
      // The upper nibble holds the family: 18 >> 4 is 1, serif; 34 >> 4 is 2, sans-serif; 49 >> 4
      // is 3, monospace. Other values fall through to the panose.
      switch (*value >> 4) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        default: break;
      }
    }
  }
  if (!panose) return std::nullopt;
  const std::string_view text = qv::base::trim_white_space(*panose);
  if (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::nullopt;
  // The second byte is read as a serif style only when the first is 2, Latin text. "020B" passes
  // with serif 11 and gives sans-serif.
  if (hex_byte(text.substr(0, 2)) != std::optional<std::uint8_t>(2)) return std::nullopt;
  const auto serif = hex_byte(text.substr(2, 2));
  if (!serif) return std::nullopt;
  if (*serif >= 2 && *serif <= 10) return 0;
  if (*serif == 11 || *serif == 12 || *serif == 13 || *serif == 15) return 1;
  return std::nullopt;
}

std::map<std::string, std::uint64_t> read_typeface_classes(const qv::zip::Archive& archive) {
  std::map<std::string, std::uint64_t> classes;
  PptxPartNames names(archive);
  while (const auto name = names.next_pptx_part_name()) {
    const auto text = read_part_text(archive, *name);
    if (!text) continue;
    xml::Reader reader(*text);
    while (true) {
      auto event = reader.next();
      // A syntax error ends the scan of this part alone; classes found so far stay.
      if (!event || event->is(xml::EventKind::Eof)) break;
      if (!event->opens() || event->local_name() != "latin") continue;
      const auto face = attr_value(*event, "typeface");
      // A leading plus sign marks a reference to a theme font, such as +mn-lt, and not a typeface
      // name.
      if (!face || face->starts_with("+")) continue;
      const std::string_view trimmed = qv::base::trim_white_space(*face);
      if (trimmed.empty()) continue;
      const auto found = typeface_class(attr_value(*event, "pitchFamily"), attr_value(*event, "panose"));
      // emplace keeps the entry of an earlier element. An element without a class adds nothing, so
      // a later one can still supply it.
      if (found) classes.emplace(properties_ascii_lower(bounded_family_name(trimmed)), *found);
    }
  }
  return classes;
}

}  // namespace kestrevane::parser::pptx
