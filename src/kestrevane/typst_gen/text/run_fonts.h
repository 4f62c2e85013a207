// The family that measures a list of runs, and whether they are measured as East Asian
// text.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::typst_gen {

// For CJK text the first East Asian family (else the first family); otherwise the
// first family. Only the runs themselves are read, not their footnotes.
std::optional<std::string> runs_primary_font_family(std::span<const model::Run> runs);
// CJK text, or a primary family that is one of the known East Asian families.
bool runs_use_cjk_font(std::span<const model::Run> runs);

}  // namespace kestrevane::typst_gen
