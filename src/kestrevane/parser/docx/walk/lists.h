// A section's list paragraphs counted the way Word counts them and grouped into List
// blocks; numbered paragraphs that cannot be list items get their marker as text.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/parser/docx/walk/list_counting.h"
#include "kestrevane/parser/docx/objects/numbering.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/walk/docx_lists.h"

namespace kestrevane::parser::docx::inline walk {

struct PendingListEntry {
  ListIdentity identity;
  model::ListItem item;
  std::uint64_t num_id = 0;
};

// The level's paragraph properties under the paragraph's own.
void apply_level_paragraph_properties(model::ParagraphStyle& style, const NumberingLevel* level);

// Takes the entries.
model::List build_list_block(std::vector<PendingListEntry>& entries, const NumberingDefinitions& numbering);

// The section's body items as its block list: plain blocks in order, consecutive list
// paragraphs as List blocks.
std::vector<model::Block> group_section_lists(std::vector<BodyItem> items, const NumberingDefinitions& numbering);

// The same, counting on from `counting` and leaving the counters there.
std::vector<model::Block> group_section_lists(std::vector<BodyItem> items, const NumberingDefinitions& numbering,
                                              ListCounting& counting);

// The marker as leading runs of `paragraph`, with a tab stop at its indent.
void insert_inline_list_marker(model::Paragraph& paragraph, const NumberingLevel& level,
                               const NumberingDefinition& definition, const LevelCounters& counters);

}  // namespace kestrevane::parser::docx::walk
