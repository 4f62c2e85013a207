// Writes a ZIP archive into memory, entries in the order they are added. No ZIP64: an
// archive past 4 GiB or 65,535 entries is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/archive.h"
#include "zip/entry.h"

namespace qv::zip {

struct WriteOptions {
  Method method = Method::Deflate;
  int level = 9;  // deflate level 0..9; level 0 writes the entry stored
  DosDateTime modified;
};

class Writer {
 public:
  Writer();
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();

  // Names are UTF-8 and stored with the UTF-8 flag when they hold non-ASCII characters.
  base::Result<void> add(std::string_view name, std::span<const std::uint8_t> data,
                         const WriteOptions& options = {});
  base::Result<void> add(std::string_view name, std::string_view data,
                         const WriteOptions& options = {});

  // An entry written in pieces: begin, any number of writes, end.
  base::Result<void> begin_entry(std::string_view name, const WriteOptions& options = {});
  base::Result<void> write(std::span<const std::uint8_t> chunk);
  base::Result<void> end_entry();

  // An entry whose data the caller has already deflated (one raw deflate stream), with
  // the CRC-32 and size of the data before deflating.
  base::Result<void> add_deflated(std::string_view name, std::span<const std::uint8_t> deflated,
                                  std::uint32_t crc32, std::uint64_t uncompressed_size,
                                  DosDateTime modified = {});

  // Entry `index` of `source` copied unchanged: raw name, flags, method, compressed
  // bytes, CRC, sizes and date.
  base::Result<void> add_raw(const Archive& source, std::size_t index);

  // The finished archive. The writer is left empty.
  base::Result<Bytes> finish();

 private:
  struct Record;
  struct Deflater;

  base::Result<void> check_usable() const;
  base::Result<void> check_name(std::string_view name) const;
  base::Result<void> check_new_entry(std::string_view name) const;
  base::Result<void> start_record(Record record);
  base::Result<void> fail_with(std::string message);

  Bytes out_;
  std::vector<Record> records_;
  std::set<std::string, std::less<>> names_;
  std::unique_ptr<Deflater> open_;  // the entry being written, if any
  std::optional<std::string> failure_;
};

}  // namespace qv::zip
