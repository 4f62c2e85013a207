// Where Word's list counters stand between the places that group list paragraphs: a
// numbered list that runs through several table cells keeps counting from cell to cell.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "kestrevane/parser/docx/walk/docx_lists.h"

namespace kestrevane::parser::docx::inline walk {

// (0, abstract id) for a defined numbering id, else (1, numbering id): instances over
// one abstract definition count as one list.
using ListIdentity = std::pair<std::uint8_t, std::uint64_t>;

struct ListCounting {
  std::map<ListIdentity, LevelCounters> counters;
  std::map<ListIdentity, std::uint64_t> last_num_id;
};

}  // namespace kestrevane::parser::docx::walk
