// Slide text boxes and shapes with a text body.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Declares the writer that puts a shape with a text body into a caller's string and reports
// failure through its outcome, with helpers that drop empty runs in place, look for line breaks
// and estimate line height.
ConvertOutcome<void> write_text_shape(std::string& out, const model::FixedElement& element,
                                      const model::TextBoxShape& shape, TypstGenContext& context);
void remove_empty_runs(std::vector<model::Run>& runs);
bool runs_contain_line_break(std::span<const model::Run> runs);
double paragraph_line_height_estimate(const model::Paragraph& paragraph);

}  // namespace kestrevane::typst_gen
