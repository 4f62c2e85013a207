// Elements placed at their own coordinates on a slide or in a drawing group.
#pragma once

#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// `container_height`: the slide's or the group box's height, which the bottom rule of
// pictures compares against.
ConvertOutcome<void> write_fixed_element(std::string& out, const model::FixedElement& element,
                                         double container_height, TypstGenContext& context);

// The dy of a picture that touches the container bottom, as a single-precision renderer
// would round it.
double fixed_element_dy(const model::FixedElement& element, double container_height);

}  // namespace kestrevane::typst_gen
