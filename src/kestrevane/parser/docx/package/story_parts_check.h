// The stories beside the body (headers, footers, notes, comments) cost the engine as the
// body does, so they are held to the same budgets and the same text check before any of
// them is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrevane/parser/docx/package/docx_budget.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline package {

// Adds every story part's counts to `counts`, the body's already in it; the user's message
// for the first part whose text does not decode or that passes a bound.
std::optional<std::string> check_story_parts(const OpenedPackage& package, DocxCounts& counts);

}  // namespace kestrevane::parser::docx::package
