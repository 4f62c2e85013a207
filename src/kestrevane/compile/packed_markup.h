// Markup kept deflated while it waits: a long document's pieces are all written before
// the engine takes the first, and are kept until every piece has laid out its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrevane::compile {

class PackedMarkup {
 public:
  static qv::base::Result<PackedMarkup> pack(std::string_view markup);
  qv::base::Result<std::string> unpack() const;
  std::size_t packed_bytes() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

}  // namespace kestrevane::compile
