/*
 * Compresses text pieces in asynchronous tasks and joins their output into one raw deflate stream
 * with a combined CRC-32 and uncompressed length. push and finish queue tasks in input order, and
 * results are taken from the front of that queue, so order holds whichever task ends first. The
 * tasks work on their own data; done_ is changed only by the collecting thread.
 */
#include "convert/richdoc/tables/parallel_deflate.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace qv::convert::richdoc {
ParallelDeflater::Piece ParallelDeflater::deflate_piece(std::string_view text, int level, bool last) {
  ParallelDeflater::Piece piece;
  // zlib's avail_in is a uInt, so a longer text can't be passed in one go; the piece goes back
  // with ok still false.
  if (text.size() > std::numeric_limits<uInt>::max()) return piece;
  const auto* data = reinterpret_cast<const Bytef*>(text.data());
  piece.size = text.size();
  piece.crc32 = static_cast<std::uint32_t>(crc32_z(0, data, text.size()));
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or trailer that would break up
  // the joined stream.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return piece;
  // The bound covers the data; the flush marker and final block need a few bytes more.
  piece.bytes.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 16);
  z.next_in = data;
  z.avail_in = static_cast<uInt>(text.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  std::size_t used = 0;
  for (;;) {
    z.next_out = piece.bytes.data() + used;
    z.avail_out = static_cast<uInt>(piece.bytes.size() - used);
    const int rc = deflate(&z, flush);
    used = piece.bytes.size() - z.avail_out;
    // A sync flush is complete only if output space is left over; a full buffer may mean more is
    // pending, so it grows and deflate is called again.
    if (rc == Z_STREAM_END || (!last && rc == Z_OK && z.avail_out > 0)) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      return piece;
    }
    piece.bytes.resize(piece.bytes.size() * 2);
  }
  deflateEnd(&z);
  piece.bytes.resize(used);
  piece.ok = true;
  return piece;
}

base::Result<void> ParallelDeflater::append(DeflatedData& done, const Piece& piece) {
  if (!piece.ok) return base::fail("Couldn't compress the worksheet.");
  // Combining needs the second piece's uncompressed length, not its deflated one.
  done.crc32 = static_cast<std::uint32_t>(crc32_combine(done.crc32, piece.crc32, static_cast<z_off_t>(piece.size)));
  done.size += piece.size;
  done.bytes.insert(done.bytes.end(), piece.bytes.begin(), piece.bytes.end());
  return base::ok();
}

// At least one thread is kept: with zero, push would try to collect from an empty queue.
ParallelDeflater::ParallelDeflater(int level, std::size_t threads)
    : level_(level), threads_(std::max<std::size_t>(threads, 1)) {}

ParallelDeflater::~ParallelDeflater() {
  for (auto& f : pending_) f.wait();
}

void ParallelDeflater::start(std::string piece, bool last) {
  pending_.push_back(std::async(std::launch::async, [text = std::move(piece), level = level_, last] {
    return deflate_piece(text, level, last);
  }));
}

base::Result<void> ParallelDeflater::collect_oldest() {
  Piece piece = pending_.front().get();
  pending_.pop_front();
  return append(done_, piece);
}

base::Result<void> ParallelDeflater::push(std::string piece) {
  // With four threads, the fifth push first waits for piece one.
  while (pending_.size() >= threads_) {
    if (auto collected = collect_oldest(); !collected) return collected;
  }
  start(std::move(piece), false);
  return base::ok();
}

base::Result<DeflatedData> ParallelDeflater::finish(std::string last) {
  start(std::move(last), true);
  while (!pending_.empty()) {
    if (auto collected = collect_oldest(); !collected) return std::move(collected).take_error();
  }
  return std::exchange(done_, DeflatedData{});
}

}  // namespace qv::convert::richdoc
