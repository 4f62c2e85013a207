// Word sets the complex-script characters of a run (Thai, Arabic, Hebrew, the Indic
// scripts) in the run's complex-script face and size: such a run becomes one run for
// each stretch of its text in one script or the other.
#pragma once

#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/docx/objects/complex_script.h"

namespace kestrevane::parser::docx::inline walk {

// Appends `run` to `out`, split where its text passes between complex-script and other
// letters; spaces, digits and punctuation go with the letters before them (after them at
// the start), or with the complex script where the run's hint says so. A run marked cs or
// rtl is complex script throughout.
void push_script_runs(std::vector<model::Run>& out, model::Run run, const ComplexScriptStyle& complex);

}  // namespace kestrevane::parser::docx::inline walk
