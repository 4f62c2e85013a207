/*
 * Holds font family names to a byte limit by adding up whole UTF-8 characters until the next one
 * would pass it. An absent name stays absent.
 */
#include "kestrevane/parser/text_helpers.h"

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/model/budget.h"

namespace kestrevane::parser {

std::string bounded_family_name(std::string_view name) {
  if (name.size() <= model::budget::kMaxFamilyNameBytes) return std::string(name);
  std::size_t end = 0;
  while (end < name.size()) {
    // If the limit were 5 bytes, a three-byte character starting at byte 3 would end at 6, so the
    // cut falls at 3.
    const std::size_t length = qv::base::decode_utf8_char(name.substr(end)).length;
    if (end + length > model::budget::kMaxFamilyNameBytes) break;
    end += length;
  }
  return std::string(name.substr(0, end));
}

std::optional<std::string> bounded_family_name(std::optional<std::string> name) {
  if (!name || name->size() <= model::budget::kMaxFamilyNameBytes) return name;
  // A std::string converts equally well to either overload's parameter; the explicit view selects
  // the first one.
  return bounded_family_name(std::string_view(*name));
}

}  // namespace kestrevane::parser
