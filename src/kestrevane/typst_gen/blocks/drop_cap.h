// A paragraph with a drop cap: the large letter sunk into its first lines, which stand
// beside it, or set in the margin before them.
#pragma once

#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// `paragraph.drop_cap` must be set.
ConvertOutcome<void> write_drop_cap_paragraph(std::string& out, const model::Paragraph& paragraph,
                                              TypstGenContext& context);

}  // namespace kestrevane::typst_gen
