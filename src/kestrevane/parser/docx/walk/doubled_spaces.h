// Word's "balance single-byte and double-byte widths": spaces that stand two or more
// together are set half an em wide each, as half a double-byte character.
#pragma once

#include <vector>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::parser::docx::inline walk {

// Splits the runs around each stretch of two or more spaces, across runs, and widens the
// stretch's spaces by tracking to half their run's size. Notes, text boxes and formulas
// end a stretch and are left as they are.
void widen_doubled_spaces(std::vector<model::Run>& runs);

}  // namespace kestrevane::parser::docx::walk
