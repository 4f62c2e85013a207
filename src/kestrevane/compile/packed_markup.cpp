/*
 * Deflates markup with zlib and restores it, keeping the original length beside the bytes because
 * zlib's stream does not state it.
 */
#include "kestrevane/compile/packed_markup.h"

#include <zlib.h>

#include <limits>

namespace kestrevane::compile {

qv::base::Result<PackedMarkup> PackedMarkup::pack(std::string_view markup) {
  if (markup.size() > std::numeric_limits<uLong>::max()) return qv::base::fail("markup too long to keep");
  PackedMarkup packed;
  packed.size_ = markup.size();
  // The bound covers the worst case, so the buffer cannot prove too small; compress2 then sets
  // `length` to the bytes it really wrote.
  uLongf length = compressBound(static_cast<uLong>(markup.size()));
  packed.bytes_.resize(length);
  // The fastest level: markup repeats itself enough that it still shrinks about tenfold.
  if (compress2(packed.bytes_.data(), &length, reinterpret_cast<const Bytef*>(markup.data()),
                static_cast<uLong>(markup.size()), Z_BEST_SPEED) != Z_OK) {
    return qv::base::fail("markup could not be kept");
  }
  packed.bytes_.resize(length);
  packed.bytes_.shrink_to_fit();
  return packed;
}

qv::base::Result<std::string> PackedMarkup::unpack() const {
  std::string markup(size_, '\0');
  // Goes in as the room available and comes back as the bytes restored; fewer than `size_` counts
  // as damage.
  uLongf length = static_cast<uLongf>(size_);
  if (uncompress(reinterpret_cast<Bytef*>(markup.data()), &length, bytes_.data(), static_cast<uLong>(bytes_.size())) !=
          Z_OK ||
      length != size_) {
    return qv::base::fail("kept markup is damaged");
  }
  return markup;
}

}  // namespace kestrevane::compile
