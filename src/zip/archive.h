// A ZIP archive read from memory. Opening parses the central directory only; entry data
// is located and checked when an entry is used. Every offset and size taken from the
// bytes is bounds-checked, and nothing is allocated by a declared size without a cap.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/entry.h"
#include "zip/entry_reader.h"

namespace qv::zip {

using Bytes = std::vector<std::uint8_t>;

class Archive {
 public:
  // Over bytes the caller keeps alive for as long as the archive and its readers live.
  static base::Result<Archive> open(std::span<const std::uint8_t> bytes);
  // Over shared bytes; the archive and its readers hold a reference.
  static base::Result<Archive> open(std::shared_ptr<const Bytes> bytes);
  // Takes the bytes over, so a temporary buffer cannot be left dangling.
  static base::Result<Archive> open(Bytes&& bytes);

  std::size_t size() const { return entries_.size(); }
  // Entries in central-directory order.
  const std::vector<Entry>& entries() const { return entries_; }
  // `index` < size().
  const Entry& entry(std::size_t index) const {
    assert(index < entries_.size());
    return entries_[index];
  }

  // First entry, in directory order, whose UTF-8 name is exactly `name`.
  std::optional<std::size_t> find(std::string_view name) const;
  // As find, failing with "no ZIP entry named ..." when there is none.
  base::Result<std::size_t> index_of(std::string_view name) const;

  // The entry's compressed bytes as stored, after its local header; checks that the
  // header and the data lie inside the archive. Also serves to test that an entry can be
  // opened without decompressing it.
  base::Result<std::span<const std::uint8_t>> compressed_data(std::size_t index) const;

  // A stream of the entry's decompressed content.
  base::Result<EntryReader> open_entry(std::size_t index) const;
  base::Result<EntryReader> open_entry(std::string_view name) const;

  // The whole content, refused with "ZIP entry ... is larger than allowed" when the
  // declared size exceeds `cap`. The real output is bounded by the declared size, so
  // memory never grows past `cap` whatever the data inflates to.
  base::Result<Bytes> read_bytes(std::size_t index, std::uint64_t cap) const;
  base::Result<Bytes> read_bytes(std::string_view name, std::uint64_t cap) const;
  base::Result<std::string> read_string(std::size_t index, std::uint64_t cap) const;
  base::Result<std::string> read_string(std::string_view name, std::uint64_t cap) const;

 private:
  Archive() = default;
  static base::Result<Archive> parse(std::span<const std::uint8_t> bytes,
                                     std::shared_ptr<const void> owner);
  template <class Container>
  base::Result<Container> read_all(std::size_t index, std::uint64_t cap) const;

  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t data_end_ = 0;  // entry data lies before the central directory
  std::vector<Entry> entries_;
  std::vector<std::size_t> by_name_;  // entry indices sorted by name, ties in directory order
};

}  // namespace qv::zip
