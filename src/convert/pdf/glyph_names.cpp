/*
 * Turns a glyph name into text by dropping its suffix, splitting the rest at underscores and
 * joining what each part yields. A part is looked up in the sorted list first and read as a
 * hexadecimal form only when it isn't there.
 */
#include "convert/pdf/glyph_names.h"

#include <algorithm>

#include "convert/pdf/glyph_list_table.h"

namespace qv::convert::pdf {
namespace {

// Surrogates are halves of UTF-16 pairs, not characters, so they are refused along with zero and
// values past the Unicode range.
bool usable(char32_t c) { return c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Upper-case hexadecimal only, as the list's "uni" and "u" forms are written.
std::optional<char32_t> hex_value(std::string_view digits) {
  char32_t value = 0;
  for (const char c : digits) {
    int d = 0;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Callers pass at most six digits, so the value stays within 24 bits and can't overflow.
    value = value * 16 + static_cast<char32_t>(d);
  }
  return value;
}

std::optional<std::u32string> listed_text(std::string_view name) {
  const auto found = std::lower_bound(kGlyphList.begin(), kGlyphList.end(), name,
                                      [](const GlyphListEntry& entry, std::string_view key) { return entry.name < key; });
  if (found == kGlyphList.end() || found->name != name) return std::nullopt;
  return std::u32string(found->text);
}

std::optional<std::u32string> component_text(std::string_view part) {
  if (auto listed = listed_text(part)) return listed;
  // Groups of four digits, one character each: "uni00410042" has eight digits after the prefix and
  // gives "AB". One bad group rejects the whole part.
  if (part.size() >= 7 && part.starts_with("uni") && (part.size() - 3) % 4 == 0) {
    std::u32string out;
    for (std::size_t at = 3; at < part.size(); at += 4) {
      const auto c = hex_value(part.substr(at, 4));
      if (!c || !usable(*c)) return std::nullopt;
      out.push_back(*c);
    }
    return out;
  }
  if (part.size() >= 5 && part.size() <= 7 && part[0] == 'u') {
    if (const auto c = hex_value(part.substr(1)); c && usable(*c)) return std::u32string(1, *c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u32string> glyph_name_text(std::string_view name) {
  // ".notdef" becomes empty here, so the loop is skipped and the result is none.
  name = name.substr(0, name.find('.'));
  std::u32string out;
  bool known = false;
  while (!name.empty()) {
    const std::size_t end = name.find('_');
    if (auto text = component_text(name.substr(0, end))) {
      out += *text;
      known = true;
    }
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  if (!known) return std::nullopt;
  return out;
}

}  // namespace qv::convert::pdf
