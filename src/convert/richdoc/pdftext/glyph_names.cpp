/*
 * Turns a glyph name into characters. glyph_name_text drops the suffix and splits the rest at
 * underscores, and component_text resolves the parts one by one, first in the sorted glyph list
 * and then by the hex spellings. An empty string means "no text" throughout, and an unknown part
 * adds nothing while its neighbours still count.
 */
#include "convert/richdoc/pdftext/glyph_names.h"

#include <algorithm>
#include <optional>

#include "convert/richdoc/pdftext/glyph_list_table.h"

namespace qv::convert::richdoc {
namespace {

// Callers pass four to six digits, which fit the 32-bit value; a single bad digit voids the whole
// number.
std::optional<char32_t> hex_value(std::string_view digits) {
  char32_t value = 0;
  for (const char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

std::u32string listed_text(std::string_view name) {
  // The binary search relies on the table being sorted by name, and it returns the nearest entry
  // not below the key, so equality is tested afterwards.
  const auto found = std::lower_bound(kGlyphList.begin(), kGlyphList.end(), name,
                                      [](const GlyphListEntry& entry, std::string_view key) { return entry.name < key; });
  if (found == kGlyphList.end() || found->name != name) return {};
  return std::u32string(found->text);
}

// "uni" followed by groups of four hex digits, each a character outside the surrogates.
std::u32string uni_text(std::string_view digits) {
  if (digits.empty() || digits.size() % 4 != 0) return {};
  std::u32string text;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    const std::optional<char32_t> c = hex_value(digits.substr(i, 4));
    // One bad group voids the component: "uni00410042" gives AB, but "uniD83DDE00" gives nothing,
    // as D83D is a surrogate.
    if (!c || !is_scalar(*c)) return {};
    text += *c;
  }
  return text;
}

std::u32string u_text(std::string_view digits) {
  if (digits.size() < 4 || digits.size() > 6) return {};
  const std::optional<char32_t> c = hex_value(digits);
  if (!c || !is_scalar(*c)) return {};
  return std::u32string(1, *c);
}

std::u32string component_text(std::string_view component) {
  // The list comes first so that a listed name beginning with "u" is not taken for a hex spelling.
  if (std::u32string listed = listed_text(component); !listed.empty()) return listed;
  if (component.starts_with("uni")) {
    if (std::u32string text = uni_text(component.substr(3)); !text.empty()) return text;
  }
  if (component.starts_with("u")) return u_text(component.substr(1));
  return {};
}

}  // namespace

std::u32string glyph_name_text(std::string_view name) {
  // A name that begins with a period, such as ".notdef", becomes empty here and gives no text.
  name = name.substr(0, name.find('.'));
  std::u32string text;
  while (!name.empty()) {
    const std::size_t end = name.find('_');
    text += component_text(name.substr(0, end));
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace qv::convert::richdoc
