#include "kestrevane/fonts/family_chain.h"

#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"

namespace kestrevane::fonts {
namespace {

void append(Families& list, FamilyList names) {
  for (const std::string_view name : names) list.emplace_back(name);
}

void append(Families& list, const Families& names) { list.insert(list.end(), names.begin(), names.end()); }

}  // namespace

Families build_family_chain(std::string_view family, std::string_view text, const FontSubstContext* context) {
  Families list;
  if (is_family_usable(family, context)) list.emplace_back(family);
  append(list, cjk_fallback_families(family, text));
  append(list, symbol_fallback_families(text));
  append(list, substitute_families(family, context, false));
  add_coverage_fallbacks(text, list, context);
  push_default_family(list, context);
  return list;
}

Families build_family_chain_east_asian(std::string_view latin_family, std::string_view east_asian_family,
                                       std::string_view text, const FontSubstContext* context) {
  const CjkScript script = detect_cjk_script(text);
  const bool east_asian_usable = is_family_usable(east_asian_family, context);
  Families list;
  if (is_family_usable(latin_family, context)) list.emplace_back(latin_family);
  if (script != CjkScript::None && east_asian_usable) list.emplace_back(east_asian_family);
  append(list, cjk_fallback_families(is_serif_family(east_asian_family) ? east_asian_family : latin_family, text));
  append(list, symbol_fallback_families(text));
  if (script != CjkScript::None) {
    append(list, substitute_families(east_asian_family, context, false));
    append(list, substitute_families(latin_family, context, false));
  } else {
    append(list, substitute_families(latin_family, context, false));
    if (east_asian_usable) list.emplace_back(east_asian_family);
    append(list, substitute_families(east_asian_family, context, false));
  }
  add_coverage_fallbacks(text, list, context);
  push_default_family(list, context);
  return list;
}

}  // namespace kestrevane::fonts
