/*
 * Picks the user's locale name from the environment by precedence and trims it to language and
 * territory. The returned views own nothing: one points into the environment, which a later change
 * may invalidate, the other into its argument.
 */
#include "kestrevane/parser/user_locale.h"

#include <algorithm>
#include <cstdlib>

namespace kestrevane::parser {

std::string_view user_locale_for(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string_view locale_base_name(std::string_view locale) {
  // A missing mark gives npos, the largest value, so the minimum is the earlier mark present, or
  // the whole name when there is none.
  return locale.substr(0, std::min(locale.find('.'), locale.find('@')));
}

}  // namespace kestrevane::parser
