// Whether a family may be used and which families stand in for it, judged against one
// conversion's fonts (or by name rules alone outside a conversion).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitute_tables.h"

namespace kestrevane::fonts {

using Families = std::vector<std::string>;

// Aptos and its width variants only when the conversion brings an Aptos font itself.
bool is_family_usable(std::string_view family, const FontSubstContext* context);
// Whether the conversion can serve the family (true outside a conversion).
bool is_family_available(std::string_view family, const FontSubstContext* context);
bool is_family_available(std::string_view family);  // the thread's context

// While one lives on this thread, whether a family is available, and the faces by which
// the coverage fallbacks judge it, are worked out once for each family and context. Open it
// where the conversion's fonts stay the same (SubstitutesMemoScope opens one).
class AvailabilityMemoScope {
 public:
  AvailabilityMemoScope();
  AvailabilityMemoScope(const AvailabilityMemoScope&) = delete;
  AvailabilityMemoScope& operator=(const AvailabilityMemoScope&) = delete;
  ~AvailabilityMemoScope();

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  Kept* outer_ = nullptr;
};

// Whether Word would find the family on its own system: a face our tables name a stand-in
// for, or whose widths and line they hold. Names other programs write (a PostScript name
// such as "Arial-Black") are not.
bool is_known_office_family(std::string_view family);

// The substitute size factor of a family the conversion cannot serve itself; 1 otherwise.
double substituted_size_factor(std::string_view family);

// Base name, native-script alias, then the substitute row (or a generic list by the
// style map or the name's words), then the row class's generic list unless skipped.
Families substitute_families(std::string_view family, const FontSubstContext* context,
                             bool skip_generic);

// The sans faces a face the conversion lacks stands in by when no table, declaration or word
// of its name tells its kind: the serif a coverage fallback would land on is what no office
// program prints. Empty for every other face (and outside a conversion). Only what prints
// takes them; what is measured by the name alone keeps its estimate.
FamilyList undeclared_family_fallbacks(std::string_view family, const FontSubstContext* context);

// 0 preferred, 1 supplied, 2 available, 3 otherwise; 2 for every name without context.
int availability_rank(std::string_view family, const FontSubstContext* context);

// Appends the names of `names` not yet present (and not `trimmed_family`), those the
// conversion can serve first.
void push_substitute_list(Families& list, FamilyList names, std::string_view trimmed_family,
                          const FontSubstContext* context);

// Adds, for each character no family of the list covers, the served families that do.
// True when a family of the list covers ASCII and no other character was looked up.
bool add_coverage_fallbacks(std::string_view text, Families& list, const FontSubstContext* context);

// The conversion's default family, last, unless already present.
void push_default_family(Families& list, const FontSubstContext* context);

bool contains_ignoring_ascii_case(const Families& list, std::string_view family);

}  // namespace kestrevane::fonts
