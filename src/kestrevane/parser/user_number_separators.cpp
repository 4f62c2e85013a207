/*
 * Finds the decimal and group separators for a locale name in a fixed table. The name loses its
 * codeset and modifier, then is tried whole and finally by language alone. The user's own
 * separators come from the same lookup, fed with the locale the environment names for LC_NUMERIC.
 */
#include "kestrevane/parser/user_number_separators.h"

#include <algorithm>
#include <iterator>

#include "kestrevane/parser/user_locale.h"

namespace kestrevane::parser {
namespace {

// In UTF-8 this takes two bytes and the apostrophe below three, so separators are handled as
// strings and never as single chars.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kApostrophe = "\u2019";

// The views refer to string literals and stay valid for the whole run; results handed out are
// copied into strings.
struct LocaleSeparators {
  std::string_view name;  // a language, or a language and territory
  std::string_view decimal;
  std::string_view group;
};

// Territories first: a language's own entry covers the rest of its territories.
constexpr LocaleSeparators kSeparators[] = {
    {"de_CH", ".", kApostrophe},  {"de_LI", ".", kApostrophe},  {"it_CH", ".", kApostrophe},  {"fr_CH", ".", kApostrophe},
    {"pt_PT", ",", kNoBreakSpace},              {"es_MX", ".", ","},  {"es_US", ".", ","},
    {"fr_CA", ",", kNoBreakSpace},              {"de", ",", "."},     {"da", ",", "."},
    {"el", ",", "."},     {"es", ",", "."},     {"id", ",", "."},     {"it", ",", "."},
    {"nl", ",", "."},     {"pt", ",", "."},     {"ro", ",", "."},     {"sl", ",", "."},
    {"hr", ",", "."},     {"sr", ",", "."},     {"tr", ",", "."},     {"ca", ",", "."},
    {"vi", ",", "."},     {"is", ",", "."},     {"fr", ",", kNoBreakSpace},
    {"ru", ",", kNoBreakSpace},                 {"uk", ",", kNoBreakSpace},
    {"be", ",", kNoBreakSpace},                 {"pl", ",", kNoBreakSpace},
    {"cs", ",", kNoBreakSpace},                 {"sk", ",", kNoBreakSpace},
    {"hu", ",", kNoBreakSpace},                 {"bg", ",", kNoBreakSpace},
    {"sv", ",", kNoBreakSpace},                 {"fi", ",", kNoBreakSpace},
    {"nb", ",", kNoBreakSpace},                 {"nn", ",", kNoBreakSpace},
    {"no", ",", kNoBreakSpace},                 {"et", ",", kNoBreakSpace},
    {"lv", ",", kNoBreakSpace},                 {"lt", ",", kNoBreakSpace},
    {"kk", ",", kNoBreakSpace},                 {"en", ".", ","},     {"ja", ".", ","},
};

}  // namespace

model::NumberSeparators number_separators_of_locale(std::string_view locale) {
  locale = locale_base_name(locale);
  // Without an underscore find gives npos and the language equals the whole name, so "de" is
  // merely looked up twice.
  const std::string_view language = locale.substr(0, locale.find('_'));
  // "de_CH" matches its own entry and groups with an apostrophe; "de_AT" has none and falls to
  // "de", giving "," and ".". The whole table is searched for the full name first, so a territory
  // wins wherever its entry stands.
  for (const std::string_view key : {locale, language}) {
    if (key.empty()) continue;
    const auto* found = std::find_if(std::begin(kSeparators), std::end(kSeparators),
                                     [&](const LocaleSeparators& entry) { return entry.name == key; });
    if (found != std::end(kSeparators)) return {std::string(found->decimal), std::string(found->group)};
  }
  // "C", "POSIX" and unlisted languages get the defaults of NumberSeparators itself, so a change
  // to those defaults changes the result here.
  return {};
}

model::NumberSeparators user_number_separators() {
  return number_separators_of_locale(user_locale_for("LC_NUMERIC"));
}

}  // namespace kestrevane::parser
