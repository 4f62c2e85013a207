// The byte range of one element, so a caller can cut it out of the input exactly.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::xml {

struct Subtree {
  std::size_t begin = 0;          // the start tag's first byte
  std::size_t end = 0;            // one past the end tag, or the end of the input
  std::size_t content_begin = 0;  // one past the start tag
  std::size_t content_end = 0;    // the end tag's first byte, or the end of the input
  bool closed = true;             // false when the input ended first

  std::string_view outer(std::string_view input) const {
    return input.substr(begin, end - begin);
  }
  std::string_view inner(std::string_view input) const {
    return input.substr(content_begin, content_end - content_begin);
  }
};

// Reads past the element that `start` (the reader's last event, Start or Empty) opened.
qv::base::Result<Subtree> skip_subtree(Reader& reader, const Event& start);

}  // namespace kestrevane::xml
