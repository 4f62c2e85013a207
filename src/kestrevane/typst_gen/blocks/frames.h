// Frame boxes in their three forms: anchored frames, paragraph frames beside the text,
// and generic frames whose overlap with full-width tables is settled at layout time.
#pragma once

#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

ConvertOutcome<void> write_frame_box_block(std::string& out, const model::FrameBox& frame, TypstGenContext& context);

// "#block(height: {}pt, above: 0pt, below: 0pt)\n" for a positive space.
void write_frame_spacer(std::string& out, double space);

}  // namespace kestrevane::typst_gen
