#include "zip/entry_reader.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace qv::zip {
namespace {

constexpr std::size_t max_zlib_span = std::numeric_limits<uInt>::max();

struct InflateEnd {
  void operator()(z_stream* z) const {
    inflateEnd(z);
    delete z;
  }
};
using Inflater = std::unique_ptr<z_stream, InflateEnd>;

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
    input_ended = consumed == input.size();
    return n;
  }

  base::Result<std::size_t> inflate_into(std::span<std::uint8_t> out) {
    z_stream& z = *inflater;
    const std::size_t room = std::min(out.size(), max_zlib_span);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(room);
    while (z.avail_out > 0 && !input_ended) {
      const std::size_t left = input.size() - consumed;
      z.next_in = input.data() + consumed;
      z.avail_in = static_cast<uInt>(std::min(left, max_zlib_span));
      const uInt before = z.avail_in;
      const int rc = inflate(&z, Z_NO_FLUSH);
      consumed += before - z.avail_in;
      if (rc == Z_STREAM_END) {
        input_ended = true;
      } else if (rc == Z_BUF_ERROR || (rc == Z_OK && consumed == input.size() && z.avail_out > 0)) {
        return failed("ZIP entry " + name + " is truncated");
      } else if (rc == Z_MEM_ERROR) {
        return failed("out of memory while reading ZIP entry " + name);
      } else if (rc != Z_OK) {
        return failed("ZIP entry " + name + " holds invalid compressed data");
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
    if (produced > expected_size) {
      return failed("ZIP entry " + name + " is larger than its declared size");
    }
    crc = static_cast<std::uint32_t>(crc32_z(crc, out.data(), n));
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
    // Heap-held: zlib keeps a pointer back to the z_stream, so it must not move.
    Inflater inflater(new z_stream{});
    if (inflateInit2(inflater.get(), -MAX_WBITS) != Z_OK) {
      // Nothing to end yet; release the bare struct.
      delete inflater.release();
      return base::fail("out of memory while reading ZIP entry " + entry.name);
    }
    state->inflater = std::move(inflater);
  }
  return EntryReader(std::move(state));
}

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

base::Result<std::size_t> EntryReader::read(std::span<std::uint8_t> out) {
  return state_->read(out);
}

std::uint64_t EntryReader::produced() const { return state_->produced; }

}  // namespace qv::zip
