// The block dispatcher, the spacing wrapper around it and the page's vertical alignment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// The only caller of `write_block`: collapses spacing on centred and bottom-aligned
// pages and keeps the block depth, the float list and the page index.
ConvertOutcome<void> write_block_spaced(std::string& out, const model::Block& block, TypstGenContext& context);

ConvertOutcome<void> write_block(std::string& out, const model::Block& block, TypstGenContext& context);

// A list laid out in the given width, as body and cell lists are.
// A picture alone in its paragraph: the paragraph's spacing, indents and alignment, and
// the line spacing's excess under it.
ConvertOutcome<void> write_flow_image(std::string& out, const model::Image& image, TypstGenContext& context);

ConvertOutcome<void> write_list_in_width(std::string& out, const model::List& list,
                                         std::optional<double> content_width, TypstGenContext& context);

// "#set align(…)" for the current physical page of the section when it changes.
void write_vertical_align(std::string& out, TypstGenContext& context);

// "#v({}pt, weak: false)\n".
void write_space_after(std::string& out, double length);

// A wrapping floating table with under 72 pt of room on both sides stays in the flow.
bool float_table_lacks_wrap_room(const model::FloatingTable& table, bool flow_flag,
                                 std::optional<double> content_width);

// Each "{}" of the template in turn replaced by the next argument.
std::string fill_template(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace kestrevane::typst_gen
