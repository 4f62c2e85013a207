// Number and stroke texts shared by the table writers.
#pragma once

#include <string>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/typst_gen/blocks/block_sequence.h"

namespace kestrevane::typst_gen {

// Rounded to three places, halves away from zero; -0 and non-finite values give 0.
double round3(double value);
// `round3` written through the markup number format.
std::string r3(double value);

// "(top: {}pt, right: {}pt, bottom: {}pt, left: {}pt)".
std::string format_insets(const model::Insets& insets);
// "rgb(r, g, b)".
std::string rgb_text(const model::Rgb& color);
// Codes 0, 5 and 6, which bands draw as filled rectangles.
bool is_solid_like(model::DashStyle dash);

}  // namespace kestrevane::typst_gen
