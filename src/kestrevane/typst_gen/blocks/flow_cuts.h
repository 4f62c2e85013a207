// The places where a long flowing document laid out piece after piece may start its next
// piece, marked in a piece's markup so that its layout tells which of them began a page.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Whether blocks[index] is written the same whatever block precedes it, once a page top
// has dropped the weak space between them: no break, border group or shaded gap joins it
// to blocks[index - 1], and both are text, tables or lists.
bool flow_cut_allowed(std::span<const model::Block> blocks, std::size_t index);

// A paragraph, or a list whose last paragraph, Word keeps on the page of the next block.
bool keeps_with_next(const model::Block& block);

// Whether blocks[index] and the blocks kept with it, before and after, are few enough for
// Word to keep them together.
bool kept_run_fits(std::span<const model::Block> blocks, std::size_t index);

// The block's paragraphs no longer keep with the next.
void release_keep_with_next(model::Block& block);

// Before a top-level block of the section being written, when the generation marks cuts
// from a place at or before the block's and the block is such a place.
void write_flow_cut_mark(std::string& out, const model::Block& block, const TypstGenContext& context);

// At the start of a section's text, the top of its text area.
void write_flow_top_mark(std::string& out, const TypstGenContext& context);

}  // namespace kestrevane::typst_gen
