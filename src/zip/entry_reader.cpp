/*
 * Streams one entry's content out of a block of compressed bytes, by copying or by inflating, and
 * checks it on the way. EntryReader::open refuses what it cannot decode and builds a heap State;
 * read forwards to State::read, which fills the caller's buffer, adds the piece to the running
 * size and CRC, and compares both with the declared values once the input has ended. The State
 * carries the position between calls, and an error stored in it is returned again by later reads.
 */
#include "zip/entry_reader.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace qv::zip {
namespace {

// The library counts avail_in and avail_out in 32 bits, so longer spans are clamped to 4294967295
// bytes: long input goes in over several rounds, and a larger output buffer gets a short read.
constexpr std::size_t max_span = std::numeric_limits<std::uint32_t>::max();

// The state holds its own window, about 100 KiB: on the heap, never on the stack.
using Inflater = std::unique_ptr<inflate_state>;

}  // namespace

struct EntryReader::State {
  std::string name;
  Method method = Method::Stored;
  std::uint32_t expected_crc = 0;
  std::uint64_t expected_size = 0;
  std::span<const std::uint8_t> input;
  std::shared_ptr<const void> owner;
  Inflater inflater;  // deflate only

  std::size_t consumed = 0;
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  bool input_ended = false;  // stored data used up, or the deflate stream's end seen
  bool done = false;
  std::optional<std::string> failure;

  base::Error failed(std::string message) {
    failure = message;
    return base::fail(std::move(message));
  }

  // Raw bytes of a stored entry.
  std::size_t copy_stored(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), input.size() - consumed);
    if (n > 0) {
      std::memcpy(out.data(), input.data() + consumed, n);
    }
    consumed += n;
    // An empty input ends here at once with n = 0. Ten bytes read through a 4-byte buffer come as
    // 4, 4 and 2, and the third call sets this.
    input_ended = consumed == input.size();
    return n;
  }

  base::Result<std::size_t> inflate_into(std::span<std::uint8_t> out) {
    inflate_state& z = *inflater;
    const std::size_t room = std::min(out.size(), max_span);
    z.next_out = out.data();
    z.avail_out = static_cast<std::uint32_t>(room);
    // If the buffer fills just as the last byte is decoded, the end of the stream may go unseen
    // until the next call, which then adds no bytes and runs the final checks.
    while (z.avail_out > 0 && !input_ended) {
      const std::size_t left = input.size() - consumed;
      // The library never writes through next_in.
      z.next_in = const_cast<std::uint8_t*>(input.data() + consumed);
      z.avail_in = static_cast<std::uint32_t>(std::min(left, max_span));
      const std::uint32_t before = z.avail_in;
      const int rc = isal_inflate(&z);
      consumed += before - z.avail_in;
      if (rc < 0) return failed("ZIP entry " + name + " holds invalid compressed data");
      if (z.block_state == ISAL_BLOCK_FINISH) {
        input_ended = true;
      } else if (consumed == input.size() && z.avail_out > 0) {
        // All input taken, room left, and the stream has not ended: it was cut short.
        return failed("ZIP entry " + name + " is truncated");
      }
    }
    return room - z.avail_out;
  }

  base::Result<std::size_t> read(std::span<std::uint8_t> out) {
    if (failure) {
      return base::fail(*failure);
    }
    if (done || out.empty()) {
      return std::size_t{0};
    }
    std::size_t n = 0;
    if (method == Method::Stored) {
      n = copy_stored(out);
    } else {
      auto inflated = inflate_into(out);
      if (!inflated) {
        return inflated;
      }
      n = *inflated;
    }
    produced += n;
    // With 100 bytes declared and 60 delivered, a piece of 64 makes 124 and fails here, before its
    // length is returned.
    if (produced > expected_size) {
      return failed("ZIP entry " + name + " is larger than its declared size");
    }
    crc = crc32_gzip_refl(crc, out.data(), n);
    // The final checks run in the same call that reaches the end, so on a mismatch the caller gets
    // the error instead of the last piece's length.
    if (input_ended) {
      if (produced != expected_size) {
        return failed("ZIP entry " + name + " is smaller than its declared size");
      }
      if (crc != expected_crc) {
        return failed("CRC mismatch in ZIP entry " + name);
      }
      done = true;
    }
    return n;
  }
};

base::Result<EntryReader> EntryReader::open(const Entry& entry,
                                            std::span<const std::uint8_t> data,
                                            std::shared_ptr<const void> owner) {
  if (entry.encrypted()) {
    return base::fail("ZIP entry " + entry.name + " is encrypted");
  }
  if (entry.method != Method::Stored && entry.method != Method::Deflate) {
    return base::fail("ZIP entry " + entry.name + " uses an unsupported compression method (" +
                      std::to_string(static_cast<unsigned>(entry.method)) + ")");
  }
  auto state = std::make_unique<State>();
  state->name = entry.name;
  state->method = entry.method;
  state->expected_crc = entry.crc32;
  state->expected_size = entry.uncompressed_size;
  state->input = data;
  state->owner = std::move(owner);
  if (entry.method == Method::Deflate) {
    Inflater inflater(new (std::nothrow) inflate_state);
    if (!inflater) return base::fail("out of memory while reading ZIP entry " + entry.name);
    isal_inflate_init(inflater.get());
    inflater->crc_flag = ISAL_DEFLATE;  // raw deflate; the CRC is checked here, on what is handed out
    state->inflater = std::move(inflater);
  }
  return EntryReader(std::move(state));
}

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because the header leaves State incomplete. A moved-from reader holds a null
// state_, which read and produced dereference, so it may just be assigned to or destroyed.
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

base::Result<std::size_t> EntryReader::read(std::span<std::uint8_t> out) {
  return state_->read(out);
}

std::uint64_t EntryReader::produced() const { return state_->produced; }

}  // namespace qv::zip
