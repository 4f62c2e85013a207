// Where the marks of one label landed in a laid-out document, and a range of its pages
// as a document of its own: for a document laid out piece after piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_engine.h"

namespace kestrevane::render {

struct PageMark {
  std::int64_t value = -1;  // the metadata's integer, -1 for another value
  std::size_t page = 0;     // from 1
  double y = 0.0;           // pt from the page's top edge
};

// The metadata under `label` (written "name", without angle brackets), in document order.
std::vector<PageMark> page_marks(const LaidOutDocument& document, std::string_view label);

// Pages [first, first + count) of `document`; with `strip_tags` without the introspection
// tags that hold the content of the whole document alive.
qv::base::Result<LaidOutDocument> page_range(const LaidOutDocument& document, std::size_t first, std::size_t count,
                                             bool strip_tags);

}  // namespace kestrevane::render
