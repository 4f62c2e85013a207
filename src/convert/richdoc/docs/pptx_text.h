// PPTX to text: the slide parts, found by their entry names, in slide-number order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {

struct SlideEntry {
  std::uint32_t number = 0;
  std::string name;
  std::size_t index = 0;  // in the archive's directory

  bool operator==(const SlideEntry&) const = default;
};

// "ppt/slides/slide{N}.xml" with N an unsigned 32-bit decimal ("+" and leading zeros
// allowed) gives N.
std::optional<std::uint32_t> slide_number(std::string_view entry_name);

// The slide entries sorted by number, then by name bytes.
std::vector<SlideEntry> slide_entries(const zip::Archive& archive);

// The paragraphs of one slide part, each ending with a line feed.
base::Result<std::string> slide_text(std::string_view xml);

}  // namespace qv::convert::richdoc
