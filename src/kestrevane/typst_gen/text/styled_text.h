// One piece of a run's text with the styling its run asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::typst_gen {

// `piece` is a slice of the run's text cut at character boundaries; `first`: it begins
// its paragraph. `skew_inset` (pt) is the bottom inset of slanted italic boxes.
void write_styled_run_text(std::string& out, const model::Run& run, std::string_view piece, bool first,
                           std::optional<double> skew_inset);

// The destination of "#link(…)["; none when the target cannot be linked (an internal
// index past the leading slides, an empty or over-long address).
std::optional<std::string> format_link_target(const model::LinkTarget& target);

}  // namespace kestrevane::typst_gen
