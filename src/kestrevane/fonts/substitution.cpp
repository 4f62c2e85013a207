/*
 * Builds the ordered chain of families that stand in for a requested one, and answers whether a
 * conversion's fonts can serve a name. substitute_families derives the chain from the name, the
 * tables and the declarations; add_coverage_fallbacks then extends it by the characters of the
 * text, and push_default_family closes it. All three compare names without ASCII case, so a family
 * keeps the first position it was given. Availability and face lookups go through a thread-local
 * memo while an AvailabilityMemoScope lives. A null context means no conversion.
 */
#include "kestrevane/fonts/substitution.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/office_metrics.h"

namespace kestrevane::fonts {
namespace {

// The class sits in the low byte and the character set above it, hence the mask. The numbering
// differs from FamilyClass (0 is Serif here, SansSerif there), so a plain cast would swap the two.
std::optional<FamilyClass> class_of_generic_byte(std::uint64_t value) {
  switch (value & 0xFF) {
    case 0: return FamilyClass::Serif;
    case 1: return FamilyClass::SansSerif;
    case 2: return FamilyClass::Monospace;
    default: return std::nullopt;
  }
}

// Splits at everything but ASCII letters and digits, so bytes of non-ASCII letters separate words
// too. The last element is the word being filled: "noto sans-mono" gives noto, sans, mono.
std::vector<std::string> key_words(std::string_view key) {
  std::vector<std::string> words(1);
  for (const char c : key) {
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word_char) {
      words.back().push_back(c);
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  // A trailing separator, or an empty key, leaves an unfilled word behind; an empty key thus
  // yields an empty vector.
  if (words.back().empty()) words.pop_back();
  return words;
}

// Whole words are compared, case included: "sansation" does not count as "sans".
bool any_word_of(const std::vector<std::string>& words, std::initializer_list<std::string_view> set) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::find(set.begin(), set.end(), w) != set.end();
  });
}

// A face no table names: its kind from the document's declaration, else from its name's words.
std::optional<FamilyClass> declared_class_of_unlisted(const std::string& key, const GenericClassMap& classes) {
  // The declaration outranks the name. A low byte outside 0 to 2 says nothing about the class and
  // falls through to the words.
  if (const auto found = classes.find(key); found != classes.end()) {
    if (const auto family_class = class_of_generic_byte(found->second)) return *family_class;
  }
  const auto words = key_words(key);
  // Monospace is tested before sans so that "dejavu sans mono" comes out as monospace.
  if (any_word_of(words, {"mono", "monospace", "typewriter"})) return FamilyClass::Monospace;
  if (any_word_of(words, {"sans", "gothic", "grotesk", "grotesque", "heiti", "hei"})) return FamilyClass::SansSerif;
  if (!words.empty() && words.front() == "aptos") return FamilyClass::SansSerif;
  return std::nullopt;
}

// Bits 8 to 15 count only when kHasCharset is set, which keeps a declared character set 0 apart
// from none declared.
std::optional<std::uint8_t> charset_of(const std::string& key, const GenericClassMap& classes) {
  const auto found = classes.find(key);
  if (found == classes.end() || (found->second & kHasCharset) == 0) return std::nullopt;
  return static_cast<std::uint8_t>((found->second >> 8) & 0xFF);
}

// The Latin faces of the face's declared kind, then the character set's usual faces of the
// kind for the script's own letters: the line stays the Latin face's, as Word sets it.
void push_declared_generics(Families& list, const std::string& key, std::string_view trimmed,
                            const FontSubstContext* context) {
  const GenericClassMap& classes = current_generic_class_map();
  const std::optional<FamilyClass> declared = declared_class_of_unlisted(key, classes);
  const auto charset = charset_of(key, classes);
  // With neither fact known the list stays as it was; substitute_families compares sizes to notice
  // this.
  if (!declared && !charset) return;
  const FamilyClass family_class = declared.value_or(FamilyClass::SansSerif);
  push_substitute_list(list, generic_family_list(family_class), trimmed, context);
  if (charset) push_substitute_list(list, charset_family_list(*charset, family_class), trimmed, context);
}

// The infos of a family's faces in a book, by lower-case name.
// A name that lists families ("Open Sans;Arial", as other office programs write it): every
// family of the list in its order, then their metric twins, before any generic list.
Families listed_family_substitutes(std::string_view listed, const FontSubstContext* context, bool skip_generic) {
  std::vector<std::string_view> names;
  // A missing separator clips end to the size, so start becomes size + 1 and the loop ends. "A;B"
  // is cut at starts 0 and 2, then stops at 4. Empty pieces are dropped.
  for (std::size_t start = 0; start <= listed.size();) {
    const std::size_t end = std::min(listed.find(';', start), listed.size());
    const std::string_view name = qv::base::trim_white_space(listed.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  Families list;
  for (const std::string_view name : names) {
    if (is_family_usable(name, context) && !contains_ignoring_ascii_case(list, name)) list.emplace_back(name);
  }
  const auto push_all = [&](Families substitutes) {
    for (std::string& substitute : substitutes) {
      if (!contains_ignoring_ascii_case(list, substitute)) list.push_back(std::move(substitute));
    }
  };
  // The first pass takes just the names with a table row, without generics, so that a later name's
  // twins precede an earlier name's generic list. The second pass adds what remains. The pieces
  // hold no semicolon, so the recursion goes one level deep.
  for (const std::string_view name : names) {
    if (specific_family_substitutes(family_lookup_key(name))) push_all(substitute_families(name, context, true));
  }
  for (const std::string_view name : names) push_all(substitute_families(name, context, skip_generic));
  return list;
}

std::vector<render::FontInfo> book_family_infos(const render::FontBook& book, std::string_view key) {
  std::vector<render::FontInfo> infos;
  for (const std::size_t i : book.select_family(key)) {
    if (auto info = book.info(i)) infos.push_back(std::move(*info));
  }
  return infos;
}

// Compares the side of normal width (1000), not the amount: a request for 750 is met by a face of
// 875. Exactly 1000 has no side and fails.
bool stretch_on_same_side(std::string_view base_key, std::uint16_t stretch, const FontSubstContext& context) {
  if (stretch == 1000) return false;
  const bool narrower = stretch < 1000;
  // The shared collection is asked first; the conversion's book counts only when the collection
  // has no face of the family.
  auto faces = context.collection ? book_family_infos(context.collection->book, base_key)
                                  : std::vector<render::FontInfo>{};
  if (faces.empty()) faces = book_family_infos(context.book, base_key);
  return std::any_of(faces.begin(), faces.end(), [&](const render::FontInfo& info) {
    const std::uint16_t s = info.variant().stretch;
    return narrower ? s < 1000 : s > 1000;
  });
}

// The families of the shared collection with the faces each has, in the book's order.
struct CollectionFamily {
  std::string name;  // as stored with its first face
  std::vector<std::size_t> faces;
};

// Groups faces whose family names differ only in case. The result is sorted by lower-case name,
// and the face numbers index collection.infos.
std::vector<CollectionFamily> collection_families(const FontCollection& collection) {
  std::map<std::string, CollectionFamily> by_key;
  for (std::size_t i = 0; i < collection.infos.size(); ++i) {
    const std::string_view family = collection.infos[i].family();
    CollectionFamily& entry = by_key[qv::base::to_lower(family)];
    if (entry.faces.empty()) entry.name = std::string(family);
    entry.faces.push_back(i);
  }
  std::vector<CollectionFamily> families;
  for (auto& [key, family] : by_key) families.push_back(std::move(family));
  return families;
}

}  // namespace

// The context's address is part of the key, so answers for different contexts do not mix. A
// context must keep its fonts and its address while such a memo is in use.
template <class T>
using ContextMemo = std::map<std::pair<const FontSubstContext*, std::string>, T>;

// Availability is kept under the name as the caller spelled it, the other two maps under
// family_key.
struct AvailabilityMemoScope::Kept {
  ContextMemo<bool> available;
  ContextMemo<std::vector<render::FontInfo>> faces;
  ContextMemo<bool> covers_ascii;
};

namespace {

// Points at the innermost live scope's maps; null when no scope is open on the thread.
thread_local AvailabilityMemoScope::Kept* t_availability = nullptr;
// A document of ever new family names keeps no more than this many.
constexpr std::size_t kMaxKeptAvailability = 10'000;

// Which faces of the conversion's books a family of the chain has, remembered per key.
class CoverageLookup {
 public:
  explicit CoverageLookup(const FontSubstContext& context) : context_(context) {}

  bool covers(std::string_view family, char32_t c) {
    const std::vector<render::FontInfo>& faces = faces_of(family_key(family));
    return std::any_of(faces.begin(), faces.end(), [c](const render::FontInfo& info) { return info.covers(c); });
  }

  // Whether the family covers every printable ASCII character.
  bool covers_ascii(std::string_view family) {
    ContextMemo<bool>& kept = t_availability ? t_availability->covers_ascii : covers_ascii_;
    std::pair<const FontSubstContext*, std::string> at{&context_, family_key(family)};
    if (const auto found = kept.find(at); found != kept.end()) return found->second;
    bool all = true;
    // Tests 0x21 to 0x7E and stops at the first miss. A family without faces fails at once.
    for (char32_t c = 0x21; c < 0x7F && all; ++c) all = covers(family, c);
    if (kept.size() >= kMaxKeptAvailability) kept.clear();
    kept.emplace(std::move(at), all);
    return all;
  }

 private:
  // Kept for the call, or by a memo scope for the conversion.
  const std::vector<render::FontInfo>& faces_of(std::string key) {
    ContextMemo<std::vector<render::FontInfo>>& kept = t_availability ? t_availability->faces : faces_;
    std::pair<const FontSubstContext*, std::string> at{&context_, std::move(key)};
    if (const auto found = kept.find(at); found != kept.end()) return found->second;
    auto infos = book_family_infos(context_.book, at.second);
    if (infos.empty() && context_.collection) infos = book_family_infos(context_.collection->book, at.second);
    // Emptying the map invalidates references returned earlier, so a caller must finish with one
    // before the next lookup. Otherwise map nodes stay put and the returned reference holds.
    if (kept.size() >= kMaxKeptAvailability) kept.clear();
    return kept.emplace(std::move(at), std::move(infos)).first->second;
  }

  const FontSubstContext& context_;
  ContextMemo<std::vector<render::FontInfo>> faces_;
  ContextMemo<bool> covers_ascii_;
};

// White space and control characters need no glyph, so they must not pull a fallback family into
// the chain.
bool skipped_character(char32_t c) {
  return qv::base::is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

// Each early return is a case where the family can be served or where substitute_families has
// another source to draw on. A null context returns empty because every name is then available.
FamilyList undeclared_family_fallbacks(std::string_view family, const FontSubstContext* context) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (trimmed.empty() || trimmed.find(';') != std::string_view::npos) return {};
  if (is_family_available(trimmed, context)) return {};
  const std::string key = family_lookup_key(trimmed);
  if (specific_family_substitutes(key) || current_fallback_family()) return {};
  if (variable_font_base_family(trimmed) || weight_base_family(trimmed) || stretch_base_family(trimmed)) return {};
  if (latin_family_for_native_name(trimmed)) return {};
  const GenericClassMap& classes = current_generic_class_map();
  if (declared_class_of_unlisted(key, classes) || charset_of(key, classes)) return {};
  return generic_family_list(FamilyClass::SansSerif);
}

bool contains_ignoring_ascii_case(const Families& list, std::string_view family) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& f) { return equal_ignoring_ascii_case(f, family); });
}

bool is_family_usable(std::string_view family, const FontSubstContext* context) {
  // A width variant is judged by its base family, so one restricted base also restricts its
  // variants.
  const std::string base = stretch_base_family(family).value_or(std::string(family));
  if (family_lookup_key(base) != "aptos") return true;
  if (context == nullptr) return true;
  return context->supplied_families.contains(family_key(base)) ||
         context->supplied_families.contains(family_key(family));
}

namespace {

// Needs a non-null context, which is_family_available ensures. Tries the exact name first, then
// the native-name alias, then what the name says of weight, variable base or width.
bool work_out_availability(std::string_view family, const FontSubstContext* context) {
  if (!is_family_usable(family, context)) return false;
  if (context->available_families.contains(family_key(family))) return true;
  if (const auto latin = latin_family_for_native_name(family)) {
    if (context->available_families.contains(family_key(*latin))) return true;
  }
  // A name that states a weight is settled here: the base family must have that very weight, and
  // the later tests are not reached.
  if (const auto weight = weight_from_family_name(family)) {
    const auto found = context->family_weights.find(family_key(strip_family_style_suffixes(family)));
    return found != context->family_weights.end() && found->second.contains(*weight);
  }
  if (const auto base = variable_font_base_family(family)) {
    return context->available_families.contains(family_key(*base));
  }
  if (const auto stretch = stretch_from_family_name(family)) {
    return stretch_on_same_side(family_key(strip_family_style_suffixes(family)), *stretch, *context);
  }
  return false;
}

}  // namespace

// A nested scope starts with empty maps and remembers the outer one. Scopes must end in reverse
// order of opening, since each destructor puts its own outer pointer back.
AvailabilityMemoScope::AvailabilityMemoScope() : kept_(std::make_unique<Kept>()), outer_(t_availability) {
  t_availability = kept_.get();
}

AvailabilityMemoScope::~AvailabilityMemoScope() { t_availability = outer_; }

bool is_family_available(std::string_view family, const FontSubstContext* context) {
  if (context == nullptr) return true;
  if (!t_availability) return work_out_availability(family, context);
  ContextMemo<bool>& kept = t_availability->available;
  std::pair<const FontSubstContext*, std::string> key{context, family};
  if (const auto found = kept.find(key); found != kept.end()) return found->second;
  const bool available = work_out_availability(family, context);
  if (kept.size() >= kMaxKeptAvailability) kept.clear();
  kept.emplace(std::move(key), available);
  return available;
}

bool is_family_available(std::string_view family) {
  return is_family_available(family, current_font_subst_context());
}

bool is_known_office_family(std::string_view family) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (trimmed.empty()) return false;
  const std::string key = family_lookup_key(trimmed);
  if (specific_family_substitutes(key)) return true;
  return known_family_metrics_override(trimmed, std::nullopt).has_value();
}

double substituted_size_factor(std::string_view family) {
  const auto factor = substitute_size_factor(family_lookup_key(family));
  if (!factor || is_family_available(family)) return 1.0;
  return *factor;
}

// The sets may overlap, so they are tested from best to worst and the first hit decides.
int availability_rank(std::string_view family, const FontSubstContext* context) {
  if (context == nullptr) return 2;
  const std::string key = family_key(family);
  if (context->preferred_families.contains(key)) return 0;
  if (context->supplied_families.contains(key)) return 1;
  if (context->available_families.contains(key)) return 2;
  return 3;
}

void push_substitute_list(Families& list, FamilyList names, std::string_view trimmed_family,
                          const FontSubstContext* context) {
  // New names are gathered apart so that sorting leaves the entries already in the list where they
  // are.
  Families kept;
  for (const std::string_view name : names) {
    if (equal_ignoring_ascii_case(name, trimmed_family) || contains_ignoring_ascii_case(list, name) ||
        contains_ignoring_ascii_case(kept, name)) {
      continue;
    }
    kept.emplace_back(name);
  }
  // Stability keeps table order within a rank: A(3), B(1), C(3), D(0) becomes D, B, A, C. Without
  // a context all rank 2 and the table order stands.
  std::stable_sort(kept.begin(), kept.end(), [context](const std::string& a, const std::string& b) {
    return availability_rank(a, context) < availability_rank(b, context);
  });
  list.insert(list.end(), kept.begin(), kept.end());
}

Families substitute_families(std::string_view family, const FontSubstContext* context, bool skip_generic) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (trimmed.find(';') != std::string_view::npos) return listed_family_substitutes(trimmed, context, skip_generic);
  Families list;
  const std::string key = family_lookup_key(trimmed);
  const auto row = specific_family_substitutes(key);
  // At most one base is taken, in the order variable, weight, width.
  if (auto base = variable_font_base_family(trimmed)) {
    list.push_back(std::move(*base));
  } else if (auto weight_base = weight_base_family(trimmed)) {
    list.push_back(std::move(*weight_base));
  } else if (auto stretch_base = stretch_base_family(trimmed); stretch_base && is_family_usable(trimmed, context)) {
    // A width's own metric twin ("Arial Narrow": Nimbus Sans Narrow) before the base,
    // whose faces are all wider.
    if (row) push_substitute_list(list, row->substitutes, trimmed, context);
    if (!contains_ignoring_ascii_case(list, *stretch_base)) list.push_back(std::move(*stretch_base));
  }
  if (const auto latin = latin_family_for_native_name(trimmed);
      latin && !equal_ignoring_ascii_case(*latin, trimmed) && !contains_ignoring_ascii_case(list, *latin)) {
    list.push_back(*latin);
  }
  // A table row settles the chain, so the fallback family and the declared generics are left out.
  // For a width variant whose row went in above, this push adds nothing.
  if (row) {
    push_substitute_list(list, row->substitutes, trimmed, context);
    if (!skip_generic) push_substitute_list(list, generic_family_list(row->family_class), trimmed, context);
    return list;
  }
  if (const std::optional<std::string> fallback = current_fallback_family();
      fallback && !equal_ignoring_ascii_case(*fallback, trimmed)) {
    if (!contains_ignoring_ascii_case(list, *fallback)) list.push_back(*fallback);
    // The stand-in's own substitutes, not its fallback: one step, never a cycle.
    const FamilyFallbackScope once(std::nullopt);
    for (std::string& substitute : substitute_families(*fallback, context, true)) {
      if (!equal_ignoring_ascii_case(substitute, trimmed) && !contains_ignoring_ascii_case(list, substitute)) {
        list.push_back(std::move(substitute));
      }
    }
    // An unchanged size means the declaration and the name's words added no family; the sans list
    // then fills in.
    const std::size_t before = list.size();
    push_declared_generics(list, key, trimmed, context);
    if (list.size() == before) push_substitute_list(list, generic_family_list(FamilyClass::SansSerif), trimmed, context);
    return list;
  }
  push_declared_generics(list, key, trimmed, context);
  return list;
}

bool add_coverage_fallbacks(std::string_view text, Families& list, const FontSubstContext* context) {
  if (context == nullptr) return false;
  CoverageLookup lookup(*context);
  // Grouping the collection is put off until a character needs it, then reused for the rest of the
  // text.
  std::optional<std::vector<CollectionFamily>> served;
  // Most text is ASCII that a family of the chain covers whole; the chain only grows.
  std::optional<bool> ascii_served;
  std::u32string handled;
  bool looked_up = false;
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (skipped_character(c) || handled.find(c) != std::u32string::npos) continue;
    handled.push_back(c);
    if (c > 0x20 && c < 0x7F) {
      if (!ascii_served) {
        ascii_served = std::any_of(list.begin(), list.end(), [&](const std::string& f) { return lookup.covers_ascii(f); });
      }
      if (*ascii_served) continue;
    }
    // Set even when the chain covers the character: "Ab" can return true, "Aé" cannot.
    looked_up = true;
    if (std::any_of(list.begin(), list.end(), [&](const std::string& f) { return lookup.covers(f, c); })) continue;
    if (!context->collection) continue;
    if (!served) served = collection_families(*context->collection);
    Families candidates;
    for (const CollectionFamily& family : *served) {
      // LastResort has placeholder glyphs for nearly every character, so counting it would hide
      // real coverage.
      const bool covered = std::any_of(family.faces.begin(), family.faces.end(), [&](std::size_t i) {
        const render::FontInfo& info = context->collection->infos[i];
        return info.family() != "LastResort" && info.covers(c);
      });
      if (covered) candidates.push_back(family.name);
    }
    // Equal ranks are ordered by key, which makes the outcome independent of how the collection
    // lists its fonts.
    std::stable_sort(candidates.begin(), candidates.end(), [context](const std::string& a, const std::string& b) {
      const int ra = availability_rank(a, context), rb = availability_rank(b, context);
      if (ra != rb) return ra < rb;
      return family_key(a) < family_key(b);
    });
    const std::string* previous = nullptr;
    for (const std::string& candidate : candidates) {
      const bool repeat = previous != nullptr && equal_ignoring_ascii_case(*previous, candidate);
      previous = &candidate;
      if (repeat) continue;
      // The default family is held back here because push_default_family places it last.
      if (context->default_family && equal_ignoring_ascii_case(*context->default_family, candidate)) continue;
      // Every covering family goes in, not just the best one, and later characters are checked
      // against the longer chain.
      if (!contains_ignoring_ascii_case(list, candidate)) list.push_back(candidate);
    }
  }
  return ascii_served.value_or(false) && !looked_up;
}

void push_default_family(Families& list, const FontSubstContext* context) {
  if (context == nullptr || !context->default_family) return;
  if (!contains_ignoring_ascii_case(list, *context->default_family)) list.push_back(*context->default_family);
}

}  // namespace kestrevane::fonts
