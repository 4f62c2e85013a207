#include "kestrevane/fonts/family_chain.h"

#include <algorithm>

#include "base/utf8.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"

namespace kestrevane::fonts {
namespace {

thread_local SubstitutesMemoScope::Memo* t_substitutes = nullptr;
thread_local SubstitutesMemoScope::AsciiChains* t_ascii_chains = nullptr;
// A document of ever new family names keeps no more than this many.
constexpr std::size_t kMaxKeptSubstitutes = 10'000;

void append(Families& list, FamilyList names) {
  for (const std::string_view name : names) list.emplace_back(name);
}

void append(Families& list, const Families& names) { list.insert(list.end(), names.begin(), names.end()); }

// Those of `names` not yet present, the ones the conversion serves first.
void append_missing(Families& list, FamilyList names, std::string_view family, const FontSubstContext* context) {
  push_substitute_list(list, names, family, context);
}

// A family's substitutes; `with_base`: then those of its base when the name carries a width
// or weight ("Arial Narrow" is served by Arial's substitutes before any font that merely covers
// the text).
Families work_out_substitutes(std::string_view family, const FontSubstContext* context, bool with_base) {
  Families list = substitute_families(family, context, false);
  if (!with_base) return list;
  auto base = weight_base_family(family);
  if (!base) base = stretch_base_family(family);
  if (!base) return list;
  for (std::string& name : substitute_families(*base, context, false)) {
    if (!contains_ignoring_ascii_case(list, name)) list.push_back(std::move(name));
  }
  return list;
}

Families substitutes(std::string_view family, const FontSubstContext* context, bool with_base) {
  if (!t_substitutes) return work_out_substitutes(family, context, with_base);
  std::pair<std::string, bool> key{family, with_base};
  if (const auto found = t_substitutes->find(key); found != t_substitutes->end()) return found->second;
  Families list = work_out_substitutes(family, context, with_base);
  if (t_substitutes->size() >= kMaxKeptSubstitutes) t_substitutes->clear();
  t_substitutes->emplace(std::move(key), list);
  return list;
}

Families substitutes_with_base(std::string_view family, const FontSubstContext* context) {
  return substitutes(family, context, true);
}

// The emoji face right after the first family the conversion serves, so that it draws
// the pictures that face lacks and never the letters or digits around them.
void insert_emoji_family(Families& list, std::string_view text, const FontSubstContext* context) {
  const FamilyList emoji = emoji_fallback_families(text);
  if (emoji.empty() || context == nullptr) return;
  const std::string_view face = emoji.front();
  if (contains_ignoring_ascii_case(list, face) || !is_family_available(face, context)) return;
  const auto served = std::find_if(list.begin(), list.end(), [&](const std::string& f) { return is_family_available(f, context); });
  list.insert(served == list.end() ? served : served + 1, std::string(face));
}

}  // namespace

SubstitutesMemoScope::SubstitutesMemoScope()
    : memo_(std::make_unique<Memo>()),
      outer_(t_substitutes),
      ascii_chains_(std::make_unique<AsciiChains>()),
      outer_ascii_chains_(t_ascii_chains) {
  t_substitutes = memo_.get();
  t_ascii_chains = ascii_chains_.get();
}

SubstitutesMemoScope::~SubstitutesMemoScope() {
  t_substitutes = outer_;
  t_ascii_chains = outer_ascii_chains_;
}

Families build_family_chain(std::string_view family, std::string_view text, const FontSubstContext* context) {
  // Run after run of ASCII text asks for the same chain.
  const bool kept = t_ascii_chains && context && qv::base::is_ascii(text);
  if (kept) {
    if (const auto found = t_ascii_chains->find(family); found != t_ascii_chains->end()) return found->second;
  }
  Families list;
  if (is_family_usable(family, context)) list.emplace_back(family);
  append(list, cjk_fallback_families(family, text));
  // The symbol faces come after the substitutes: the engine takes each glyph from the first
  // face that has it, and before them they would draw the run's letters too.
  append(list, substitutes_with_base(family, context));
  append_missing(list, undeclared_family_fallbacks(family, context), family, context);
  append(list, symbol_fallback_families(text));
  insert_emoji_family(list, text, context);
  const bool text_independent = add_coverage_fallbacks(text, list, context);
  push_default_family(list, context);
  if (kept && text_independent) {
    if (t_ascii_chains->size() >= kMaxKeptSubstitutes) t_ascii_chains->clear();
    t_ascii_chains->emplace(std::string(family), list);
  }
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
  if (script != CjkScript::None) {
    append(list, substitutes(east_asian_family, context, false));
    append(list, substitutes_with_base(latin_family, context));
  } else {
    append(list, substitutes_with_base(latin_family, context));
    if (east_asian_usable) list.emplace_back(east_asian_family);
    append(list, substitutes(east_asian_family, context, false));
  }
  append_missing(list, undeclared_family_fallbacks(latin_family, context), latin_family, context);
  append(list, symbol_fallback_families(text));
  insert_emoji_family(list, text, context);
  add_coverage_fallbacks(text, list, context);
  push_default_family(list, context);
  return list;
}

}  // namespace kestrevane::fonts
