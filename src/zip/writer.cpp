/*
 * Builds a ZIP archive by appending to one byte vector, out_. An entry goes in through
 * begin_entry, write and end_entry, which compress while appending and then patch the CRC and
 * sizes into the local header, or through add_deflated and add_raw, which know those values up
 * front. start_record writes the local header and keeps a Record of it, and finish turns the
 * records into the central directory and hands the bytes over. Misuse such as opening a second
 * entry returns an error and leaves the writer usable; an error sent through fail_with is stored
 * and ends it for later calls.
 */
#include "zip/writer.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf8.h"
#include "zip/format.h"

namespace qv::zip {
namespace {

using format::put16;
using format::put32;

constexpr std::uint64_t max32 = 0xFFFFFFFF;
constexpr std::size_t max_entries = 0xFFFF;
constexpr std::size_t max_name_size = 0xFFFF;
constexpr std::size_t deflate_chunk = 64 * 1024;
constexpr std::size_t max_zlib_span = std::numeric_limits<uInt>::max();
constexpr std::uint16_t version_made_by = 20;  // MS-DOS host: no permissions stored

// deflateEnd frees what zlib allocated behind the stream and needs the struct still there, so it
// comes before delete.
struct DeflateEnd {
  void operator()(z_stream* z) const {
    deflateEnd(z);
    delete z;
  }
};
using ZDeflater = std::unique_ptr<z_stream, DeflateEnd>;

bool has_non_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Values of the entry's local header, kept until finish writes them again in the central
// directory. For an entry written in pieces, the CRC and sizes stay zero until end_entry.
struct Writer::Record {
  std::string raw_name;
  std::uint16_t version_needed = format::version_deflate;
  std::uint16_t flags = 0;
  Method method = Method::Stored;
  DosDateTime modified;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

// State of the open entry. data_start is the offset in out_ of its first data byte, from which
// end_entry derives the compressed size; crc and size cover the data before compression.
struct Writer::Deflater {
  std::size_t data_start = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  ZDeflater z;  // empty for a stored entry
};

Writer::Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

// Ends the writer for good: check_usable returns the stored message from then on. Dropping open_
// also frees the zlib stream, so callers must return without touching it again.
base::Result<void> Writer::fail_with(std::string message) {
  failure_ = message;
  open_.reset();
  return base::fail(std::move(message));
}

base::Result<void> Writer::check_usable() const {
  if (failure_) {
    return base::fail(*failure_);
  }
  return base::ok();
}

// A new entry needs a usable writer, no entry open and a name the archive accepts.
base::Result<void> Writer::check_new_entry(std::string_view name) const {
  if (auto usable = check_usable(); !usable) {
    return usable;
  }
  if (open_) {
    return base::fail("a ZIP entry is still open");
  }
  return check_name(name);
}

base::Result<void> Writer::check_name(std::string_view name) const {
  if (name.empty()) {
    return base::fail("ZIP entry name is empty");
  }
  if (name.size() > max_name_size) {
    return base::fail("ZIP entry name is too long");
  }
  if (!base::is_valid_utf8(name)) {
    return base::fail("ZIP entry name is not valid UTF-8");
  }
  return base::ok();
}

// Writes the local header with the sizes and CRC left zero until the entry ends.
base::Result<void> Writer::start_record(Record record) {
  // Checked before the first byte goes out, so a duplicate leaves out_ untouched and the writer
  // can take another name. The comparison is on exact bytes: "a" and "A" may both be added.
  if (names_.contains(record.raw_name)) {
    return base::fail("duplicate ZIP entry name " + record.raw_name);
  }
  // The header offset goes into a 32-bit field, so an entry may start at 4294967295 at the latest;
  // with 65535 records present, one more is refused.
  if (records_.size() >= max_entries || out_.size() > max32) {
    return base::fail("ZIP archive is too large to write");
  }
  record.local_header_offset = out_.size();
  put32(out_, format::local_header_sig);
  put16(out_, record.version_needed);
  put16(out_, record.flags);
  put16(out_, static_cast<std::uint16_t>(record.method));
  put16(out_, record.modified.time);
  put16(out_, record.modified.date);
  // Zero here for begin_entry and patched later; add_deflated and add_raw pass the final CRC and
  // sizes.
  put32(out_, record.crc32);
  put32(out_, static_cast<std::uint32_t>(record.compressed_size));
  put32(out_, static_cast<std::uint32_t>(record.uncompressed_size));
  put16(out_, static_cast<std::uint16_t>(record.raw_name.size()));
  put16(out_, 0);
  out_.insert(out_.end(), record.raw_name.begin(), record.raw_name.end());
  names_.insert(record.raw_name);
  records_.push_back(std::move(record));
  return base::ok();
}

base::Result<void> Writer::begin_entry(std::string_view name, const WriteOptions& options) {
  if (auto ready = check_new_entry(name); !ready) {
    return ready;
  }
  if (options.method == Method::Deflate && (options.level < 0 || options.level > 9)) {
    return base::fail("invalid deflate level " + std::to_string(options.level));
  }
  if (options.method != Method::Deflate && options.method != Method::Stored) {
    return base::fail("unsupported ZIP compression method");
  }
  const bool deflate = options.method == Method::Deflate && options.level > 0;
  Record record;
  record.raw_name = std::string(name);
  record.method = deflate ? Method::Deflate : Method::Stored;
  record.version_needed = deflate ? format::version_deflate : format::version_stored;
  // Pure ASCII names read the same in CP437 and UTF-8, so they need no flag.
  record.flags = has_non_ascii(name) ? format::flag_utf8 : 0;
  record.modified = options.modified;

  auto state = std::make_unique<Deflater>();
  if (deflate) {
    // Heap-held: zlib keeps a pointer back to the z_stream, so it must not move.
    ZDeflater z(new z_stream{});
    // Negative window bits ask for raw deflate without the zlib header and trailer, as ZIP holds
    // the CRC in its own records.
    if (deflateInit2(z.get(), options.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      // Init failed, so there is nothing for deflateEnd to free; release skips the deleter and
      // just the struct is deleted.
      delete z.release();
      return fail_with("out of memory while writing ZIP archive");
    }
    state->z = std::move(z);
  }
  if (auto started = start_record(std::move(record)); !started) {
    return started;
  }
  state->data_start = out_.size();
  open_ = std::move(state);
  return base::ok();
}

base::Result<void> Writer::write(std::span<const std::uint8_t> chunk) {
  if (auto usable = check_usable(); !usable) {
    return usable;
  }
  if (!open_) {
    return base::fail("no ZIP entry is open");
  }
  open_->crc = static_cast<std::uint32_t>(crc32_z(open_->crc, chunk.data(), chunk.size()));
  open_->size += chunk.size();
  if (!open_->z) {
    out_.insert(out_.end(), chunk.begin(), chunk.end());
    return base::ok();
  }
  z_stream& z = *open_->z;
  while (!chunk.empty()) {
    const std::size_t piece = std::min(chunk.size(), max_zlib_span);
    z.next_in = chunk.data();
    z.avail_in = static_cast<uInt>(piece);
    while (z.avail_in > 0) {
      const std::size_t at = out_.size();
      // Grows out_ by a full step and takes the pointer afterwards, since resize may move the
      // buffer. The second resize cuts the unused tail: with 65000 of 65536 bytes left over, 536
      // are kept. None may come out at all, as zlib can hold output back until end_entry.
      out_.resize(at + deflate_chunk);
      z.next_out = out_.data() + at;
      z.avail_out = static_cast<uInt>(deflate_chunk);
      const int rc = deflate(&z, Z_NO_FLUSH);
      out_.resize(at + deflate_chunk - z.avail_out);
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return fail_with("compression failed while writing ZIP archive");
      }
    }
    chunk = chunk.subspan(piece);
  }
  return base::ok();
}

base::Result<void> Writer::end_entry() {
  if (auto usable = check_usable(); !usable) {
    return usable;
  }
  if (!open_) {
    return base::fail("no ZIP entry is open");
  }
  if (open_->z) {
    z_stream& z = *open_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    // Z_FINISH has to be repeated until Z_STREAM_END: Z_OK or Z_BUF_ERROR means output is still
    // pending and needs another 64 KiB step.
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
      const std::size_t at = out_.size();
      out_.resize(at + deflate_chunk);
      z.next_out = out_.data() + at;
      z.avail_out = static_cast<uInt>(deflate_chunk);
      rc = deflate(&z, Z_FINISH);
      out_.resize(at + deflate_chunk - z.avail_out);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        return fail_with("compression failed while writing ZIP archive");
      }
    }
  }
  // The last record belongs to the open entry, because new ones are refused while open_ is set.
  Record& record = records_.back();
  record.crc32 = open_->crc;
  record.uncompressed_size = open_->size;
  record.compressed_size = out_.size() - open_->data_start;
  open_.reset();
  // The final sizes of an entry written in pieces are known at this point, with its data already
  // in out_, so passing the limit ends the writer.
  if (record.uncompressed_size > max32 || record.compressed_size > max32) {
    return fail_with("ZIP archive is too large to write");
  }
  // CRC, compressed size and uncompressed size are adjacent 32-bit fields: for a header at 100
  // they are patched at 114, 118 and 122.
  const std::size_t at = record.local_header_offset + format::local_crc_offset;
  format::set32(out_, at, record.crc32);
  format::set32(out_, at + 4, static_cast<std::uint32_t>(record.compressed_size));
  format::set32(out_, at + 8, static_cast<std::uint32_t>(record.uncompressed_size));
  return base::ok();
}

base::Result<void> Writer::add(std::string_view name, std::span<const std::uint8_t> data,
                               const WriteOptions& options) {
  if (auto begun = begin_entry(name, options); !begun) {
    return begun;
  }
  // After a successful begin_entry, write can fail only through fail_with, which closes the entry,
  // so no half-open entry is left behind.
  if (auto written = write(data); !written) {
    return written;
  }
  return end_entry();
}

base::Result<void> Writer::add(std::string_view name, std::string_view data,
                               const WriteOptions& options) {
  return add(name, as_bytes(data), options);
}

// Takes the CRC and size as given, without inflating the data to compare them. The header is
// complete from the start, so open_ stays empty and no end_entry follows.
base::Result<void> Writer::add_deflated(std::string_view name, std::span<const std::uint8_t> deflated,
                                       std::uint32_t crc32, std::uint64_t uncompressed_size,
                                       DosDateTime modified) {
  if (auto ready = check_new_entry(name); !ready) {
    return ready;
  }
  if (deflated.size() > max32 || uncompressed_size > max32) {
    return fail_with("ZIP archive is too large to write");
  }
  Record record;
  record.raw_name = std::string(name);
  record.method = Method::Deflate;
  record.version_needed = format::version_deflate;
  record.flags = has_non_ascii(name) ? format::flag_utf8 : 0;
  record.modified = modified;
  record.crc32 = crc32;
  record.compressed_size = deflated.size();
  record.uncompressed_size = uncompressed_size;
  if (auto started = start_record(std::move(record)); !started) {
    return started;
  }
  out_.insert(out_.end(), deflated.begin(), deflated.end());
  return base::ok();
}

// Skips check_name, since a raw name copied from another archive need not be UTF-8. The data is
// copied as stored, so methods other than Stored and Deflate pass too. index must be below
// source.size().
base::Result<void> Writer::add_raw(const Archive& source, std::size_t index) {
  if (auto usable = check_usable(); !usable) {
    return usable;
  }
  if (open_) {
    return base::fail("a ZIP entry is still open");
  }
  auto data = source.compressed_data(index);
  if (!data) {
    return std::move(data).take_error();
  }
  const Entry& e = source.entry(index);
  // The flags copied below leave out the encryption bit, so an encrypted entry would come out
  // marked as plain.
  if (e.encrypted()) {
    return base::fail("ZIP entry " + e.name + " is encrypted");
  }
  if (e.raw_name.size() > max_name_size) {
    return base::fail("ZIP entry name is too long");
  }
  if (e.compressed_size > max32 || e.uncompressed_size > max32) {
    return fail_with("ZIP archive is too large to write");
  }
  Record record;
  record.raw_name = e.raw_name;
  record.method = e.method;
  record.version_needed = e.method == Method::Stored    ? format::version_stored
                          : e.method == Method::Deflate ? format::version_deflate
                                                        : e.version_needed;
  // The sizes go into the local header, so no data descriptor follows.
  record.flags = e.flags & (format::flag_utf8 | format::flag_deflate_options);
  record.modified = e.modified;
  record.crc32 = e.crc32;
  record.compressed_size = e.compressed_size;
  record.uncompressed_size = e.uncompressed_size;
  if (auto started = start_record(std::move(record)); !started) {
    return started;
  }
  out_.insert(out_.end(), data->begin(), data->end());
  return base::ok();
}

base::Result<Bytes> Writer::finish() {
  if (auto usable = check_usable(); !usable) {
    return std::move(usable).take_error();
  }
  if (open_) {
    return base::fail("a ZIP entry is still open");
  }
  const std::uint64_t directory_at = out_.size();
  for (const Record& r : records_) {
    put32(out_, format::central_header_sig);
    put16(out_, version_made_by);
    put16(out_, r.version_needed);
    put16(out_, r.flags);
    put16(out_, static_cast<std::uint16_t>(r.method));
    put16(out_, r.modified.time);
    put16(out_, r.modified.date);
    put32(out_, r.crc32);
    put32(out_, static_cast<std::uint32_t>(r.compressed_size));
    put32(out_, static_cast<std::uint32_t>(r.uncompressed_size));
    put16(out_, static_cast<std::uint16_t>(r.raw_name.size()));
    put16(out_, 0);  // extra
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    const bool folder =
        !r.raw_name.empty() && (r.raw_name.back() == '/' || r.raw_name.back() == '\\');
    put32(out_, folder ? format::dos_directory_attribute : 0);
    put32(out_, static_cast<std::uint32_t>(r.local_header_offset));
    out_.insert(out_.end(), r.raw_name.begin(), r.raw_name.end());
  }
  const std::uint64_t directory_size = out_.size() - directory_at;
  if (directory_at > max32 || directory_size > max32) {
    // Set directly because fail_with returns a Result without a value. The 32-bit casts of both
    // numbers below rely on this test.
    failure_ = "ZIP archive is too large to write";
    return base::fail(*failure_);
  }
  // Fits, as start_record stops at 65535 records.
  const auto count = static_cast<std::uint16_t>(records_.size());
  put32(out_, format::end_of_directory_sig);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, count);
  put16(out_, count);
  put32(out_, static_cast<std::uint32_t>(directory_size));
  put32(out_, static_cast<std::uint32_t>(directory_at));
  put16(out_, 0);  // comment
  Bytes done = std::move(out_);
  // With out_, records_ and names_ empty and no failure stored, the writer can start another
  // archive, its offsets again counted from 0. An archive without entries is just the 22-byte end
  // record.
  out_ = Bytes();
  records_.clear();
  names_.clear();
  return done;
}

}  // namespace qv::zip
