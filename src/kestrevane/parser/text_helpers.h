// Small text helpers shared by the readers' scans.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::parser {

// A font family name cut at a character boundary to model::budget::kMaxFamilyNameBytes.
// No family is named so long, so a cut name stays unknown and is substituted.
std::string bounded_family_name(std::string_view name);
std::optional<std::string> bounded_family_name(std::optional<std::string> name);

}  // namespace kestrevane::parser
