// The page rule of a flow section, the page size option, and the section services the
// page writer uses around page breaks and continuing sections.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// The page's own size, or the option's, turned by the orientation option.
Size2 apply_page_size_option(double width, double height, const ConvertOptions& options);

void write_page_setup_line(std::string& out, double width, double height, const Margins4& margins);

// The "#set page(" rule of a section that starts a new page. `later_page`: the rule of a
// page after a page break inside a continuing section.
ConvertOutcome<void> write_section_page_setup(std::string& out, const model::FlowPage& section, Size2 size,
                                              bool later_page, TypstGenContext& context);

ConvertOutcome<void> write_page_setup_after_break(std::string& out, const model::FlowPage& section, Size2 size,
                                                  TypstGenContext& context);

// "#set align(top)\n" unless top is in force already.
void reset_vertical_align_top(std::string& out, TypstGenContext& context);

struct Segment {
  std::size_t start = 0;
  std::span<const model::Block> blocks;
};

// The blocks between page breaks; the breaks belong to none, and a break at the end
// leaves an empty last segment.
std::vector<Segment> split_blocks_at_page_breaks(std::span<const model::Block> blocks);

// Whether a bordered paragraph group runs on from the last flow block of `before` to
// the first of `after`.
bool border_group_spans_page_break(std::span<const model::Block> before, std::span<const model::Block> after);

// Opens "#move(dx: …)[\n#block(width: …)[\n" for a continuing section whose text column
// differs from the page rule in force; true when it did.
bool open_section_margin_shift(std::string& out, const model::FlowPage& section, const TypstGenContext& context);

}  // namespace kestrevane::typst_gen
