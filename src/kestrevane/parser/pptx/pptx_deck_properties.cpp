#include "kestrevane/parser/pptx/pptx_deck_properties.h"

#include <algorithm>
#include <vector>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/utf8.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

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

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> element_text(xml::Reader& reader) {
  std::string text;
  const std::size_t depth = reader.depth();
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    if (event->is(xml::EventKind::End) && reader.depth() < depth) return text;
    if (event->is(xml::EventKind::Text) || event->is(xml::EventKind::CData))
      if (const auto decoded = event->text()) text += decoded->view();
  }
}

}  // namespace

ConvertOutcome<std::string> read_pptx_part(const qv::zip::Archive& archive, const std::string& name) {
  auto index = archive.index_of(name);
  if (!index) return ConvertError::parse("Missing " + name + " in PPTX: " + index.error());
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
      if (!event || event->is(xml::EventKind::Eof)) break;
      if (!event->opens() || event->local_name() != "latin") continue;
      const auto face = attr_value(*event, "typeface");
      if (!face || face->starts_with("+")) continue;
      const std::string_view trimmed = qv::base::trim_white_space(*face);
      if (trimmed.empty()) continue;
      const auto found = typeface_class(attr_value(*event, "pitchFamily"), attr_value(*event, "panose"));
      if (found) classes.emplace(ascii_lower(trimmed), *found);
    }
  }
  return classes;
}

void read_core_properties(std::string_view xml, model::Document& document) {
  xml::Reader reader(xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    if (!event->is(xml::EventKind::Start) || reader.depth() != 2) continue;
    const std::string_view name = event->local_name();
    std::optional<std::string>* slot = nullptr;
    if (name == "title") slot = &document.title;
    else if (name == "creator") slot = &document.author;
    else if (name == "subject") slot = &document.subject;
    else if (name == "description") slot = &document.description;
    else if (name == "created") slot = &document.created;
    else if (name == "modified") slot = &document.modified;
    if (slot) *slot = element_text(reader);
  }
}

std::optional<model::DocumentLanguage> parse_language_tag(std::string_view tag) {
  std::vector<std::string_view> subtags;
  while (!tag.empty()) {
    const std::size_t cut = tag.find_first_of("-_");
    subtags.push_back(tag.substr(0, cut));
    if (cut == std::string_view::npos) break;
    tag.remove_prefix(cut + 1);
  }
  const auto letters = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  };
  if (subtags.empty() || subtags[0].size() < 2 || subtags[0].size() > 3 || !letters(subtags[0])) return std::nullopt;
  model::DocumentLanguage language{std::string(subtags[0]), std::nullopt};
  std::size_t next = 1;
  if (next < subtags.size() && subtags[next].size() == 4 && letters(subtags[next])) ++next;
  if (next < subtags.size() && subtags[next].size() == 2 && letters(subtags[next])) language.region = std::string(subtags[next]);
  return language;
}

}  // namespace kestrevane::parser::pptx
