// Writers and measures of neighbouring parts of the generator that are not built yet,
// in minimal form: nothing of the document is lost, but nothing is laid out finely.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_boxes.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {


// ", stroke: {}pt + rgb(…)" for a visible line; nothing otherwise.
void write_shape_stroke(std::string& out, const model::LineStyle& line, std::optional<double> opacity);

// None: the first line's edges are not measured yet.
std::optional<std::pair<double, double>> paragraph_line_edges(std::span<const model::Run> runs,
                                                              std::optional<double> min_line_height,
                                                              const model::ParagraphStyle& style);

}  // namespace kestrevane::typst_gen
