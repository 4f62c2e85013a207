// The families the engine is asked to try for a piece of text, in order.
#pragma once

#include <string_view>

#include "kestrevane/fonts/substitution.h"

namespace kestrevane::fonts {

// The family (when usable), CJK and symbol fallbacks for the text, its substitutes,
// coverage fallbacks, then the default family.
Families build_family_chain(std::string_view family, std::string_view text,
                            const FontSubstContext* context);

// For text whose style names a Latin family and a different East Asian one.
Families build_family_chain_east_asian(std::string_view latin_family, std::string_view east_asian_family,
                                       std::string_view text, const FontSubstContext* context);

}  // namespace kestrevane::fonts
