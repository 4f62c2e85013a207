// One raw deflate stream made from pieces deflated side by side: every piece but the
// last ends on a sync flush, so the pieces joined in order are the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::convert::richdoc {

struct DeflatedData {
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;  // before deflating
};

class ParallelDeflater {
 public:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
    bool ok = false;
  };

  // At most `threads` pieces are in flight at once; the caller's thread waits for the
  // oldest beyond that, which keeps memory to a few pieces.
  ParallelDeflater(int level, std::size_t threads);
  ParallelDeflater(const ParallelDeflater&) = delete;
  ParallelDeflater& operator=(const ParallelDeflater&) = delete;
  ~ParallelDeflater();

  base::Result<void> push(std::string piece);
  // `last` is deflated with the end of the stream; nothing can be pushed after it.
  base::Result<DeflatedData> finish(std::string last);

  // One piece on the caller's thread: ended by a sync flush, or by the stream's end when
  // `last`. `ok` is false when zlib fails.
  static Piece deflate_piece(std::string_view text, int level, bool last);
  // `piece` joined to the end of `done`.
  static base::Result<void> append(DeflatedData& done, const Piece& piece);

 private:
  void start(std::string piece, bool last);
  base::Result<void> collect_oldest();

  int level_;
  std::size_t threads_;
  std::deque<std::future<Piece>> pending_;
  DeflatedData done_;
};

}  // namespace qv::convert::richdoc
