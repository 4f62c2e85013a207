/*
 * Reads a ZIP archive held in memory. Opening it works from the back: the end record, or the ZIP64
 * one, gives the central directory, whose records become entries_, and by_name_ is sorted over
 * them for lookups. Entry data is not touched until asked for; then compressed_data locates it
 * through the local header, an EntryReader unpacks it, and read_all collects the output. Offsets
 * and lengths come from the archive itself, so they are checked against the enclosing region
 * before they are used to reach data.
 */
#include "zip/archive.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/utf8.h"
#include "zip/cp437.h"
#include "zip/format.h"

namespace qv::zip {
namespace {

using format::get16;
using format::get32;
using format::get64;
using format::in_bounds;

constexpr std::size_t read_chunk_size = 64 * 1024;
constexpr std::uint32_t max32 = 0xFFFFFFFF;

base::Error invalid() { return base::fail("invalid ZIP archive"); }

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Where the central directory lies, from the end records.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  std::uint64_t limit = 0;  // the directory must end at or before this offset
};

// The end record whose comment reaches exactly to the end of the file; failing that, one
// followed by other bytes (data appended to the archive). Nearest the end first, so a
// signature inside the comment is not mistaken for the record.
std::optional<std::uint64_t> find_end_record(std::span<const std::uint8_t> d) {
  // Keeps the subtraction below from wrapping around on a shorter input.
  if (d.size() < format::end_of_directory_size) {
    return std::nullopt;
  }
  const std::uint64_t last = d.size() - format::end_of_directory_size;
  const std::uint64_t first =
      last > format::max_comment_size ? last - format::max_comment_size : 0;
  std::optional<std::uint64_t> followed;
  // Visits `last` down to `first`, both included. The decrement happens inside the condition, so
  // the unsigned counter also works when `first` is 0.
  for (std::uint64_t pos = last + 1; pos-- > first;) {
    if (get32(d, pos) != format::end_of_directory_sig) {
      continue;
    }
    const std::uint64_t comment_end = pos + format::end_of_directory_size + get16(d, pos + 20);
    if (comment_end == d.size()) {
      return pos;
    }
    // Remembers only the first such record met, which is the one nearest the end. A record whose
    // comment would run past the end of the file is ignored.
    if (comment_end < d.size() && !followed) {
      followed = pos;
    }
  }
  return followed;
}

// Follows the locator, which sits directly before the ordinary end record, to the ZIP64 end
// record. That record must lie wholly before the locator, and its own offset becomes the
// directory's limit.
base::Result<Directory> read_zip64_end(std::span<const std::uint8_t> d, std::uint64_t locator) {
  if (get32(d, locator + 16) > 1) {
    return base::fail("multi-disk ZIP archives are not supported");
  }
  const std::uint64_t at = get64(d, locator + 8);
  if (!in_bounds(at, format::zip64_end_size, locator) || get32(d, at) != format::zip64_end_sig) {
    return invalid();
  }
  // Both disk numbers must be 0, and the count of entries on this disk must equal the total.
  if (get32(d, at + 16) != 0 || get32(d, at + 20) != 0 || get64(d, at + 24) != get64(d, at + 32)) {
    return base::fail("multi-disk ZIP archives are not supported");
  }
  return Directory{get64(d, at + 48), get64(d, at + 40), get64(d, at + 32), at};
}

base::Result<Directory> read_end_records(std::span<const std::uint8_t> d) {
  const auto end = find_end_record(d);
  if (!end) {
    return invalid();
  }
  const std::uint64_t pos = *end;
  // The size test keeps the subtraction from going below 0. When a locator is found, the values
  // come from the ZIP64 record alone, and a failure there is final: the ordinary record is not
  // used instead.
  if (pos >= format::zip64_locator_size &&
      get32(d, pos - format::zip64_locator_size) == format::zip64_locator_sig) {
    return read_zip64_end(d, pos - format::zip64_locator_size);
  }
  if (get16(d, pos + 4) != 0 || get16(d, pos + 6) != 0 || get16(d, pos + 8) != get16(d, pos + 10)) {
    return base::fail("multi-disk ZIP archives are not supported");
  }
  return Directory{get32(d, pos + 16), get32(d, pos + 12), get16(d, pos + 10), pos};
}

// Replaces the 32-bit fields that are saturated with the values of the ZIP64 extra
// field, which lists them in this order.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, Entry& e, std::uint32_t usize,
                       std::uint32_t csize, std::uint32_t offset) {
  std::uint64_t* wanted[3] = {nullptr, nullptr, nullptr};
  std::size_t count = 0;
  // The extra field holds values only for the saturated fields, packed without gaps. If only the
  // offset is saturated, `count` is 1 and the offset is the first value, at k + 4.
  if (usize == max32) wanted[count++] = &e.uncompressed_size;
  if (csize == max32) wanted[count++] = &e.compressed_size;
  if (offset == max32) wanted[count++] = &e.local_header_offset;
  if (count == 0) {
    return true;
  }
  for (std::uint64_t k = 0; in_bounds(k, 4, extra.size());) {
    const std::uint16_t id = get16(extra, k);
    const std::uint16_t len = get16(extra, k + 2);
    // A block that claims more bytes than remain ends the search without failing the entry.
    if (!in_bounds(k + 4, len, extra.size())) {
      break;
    }
    if (id == format::zip64_extra_id) {
      // A ZIP64 block too short for the values needed makes the whole archive invalid, unlike a
      // block that is absent.
      if (len < 8 * count) {
        return false;
      }
      for (std::size_t i = 0; i < count; ++i) {
        *wanted[i] = get64(extra, k + 4 + 8 * i);
      }
      return true;
    }
    // Steps over the 4 bytes of id and length and the block's data.
    k += 4 + len;
  }
  // Without the extra field a saturated value is taken as written.
  return true;
}

// Bit flag_utf8 of the entry's flags selects the encoding; without it the name is read as code
// page 437.
std::string decode_name(std::string_view raw, std::uint16_t flags) {
  return (flags & format::flag_utf8) != 0 ? base::decode_utf8_lossy(raw) : decode_cp437(raw);
}

// One central directory record at `pos`; advances `pos` past it.
base::Result<Entry> read_central_record(std::span<const std::uint8_t> d, std::uint64_t& pos,
                                        std::uint64_t end) {
  if (!in_bounds(pos, format::central_header_size, end) ||
      get32(d, pos) != format::central_header_sig) {
    return invalid();
  }
  const std::uint16_t name_len = get16(d, pos + 28);
  const std::uint16_t extra_len = get16(d, pos + 30);
  const std::uint16_t comment_len = get16(d, pos + 32);
  const std::uint64_t names_at = pos + format::central_header_size;
  // The three variable parts follow the fixed header in this order: name, extra field, comment.
  // Their lengths are checked together here, so the subspans below stay inside the directory.
  if (!in_bounds(names_at, std::uint64_t{name_len} + extra_len + comment_len, end)) {
    return invalid();
  }
  Entry e;
  e.version_needed = get16(d, pos + 6);
  e.flags = get16(d, pos + 8);
  e.method = static_cast<Method>(get16(d, pos + 10));
  // The date is stored after the time, at 14 and 12, hence the swapped order.
  e.modified = DosDateTime{get16(d, pos + 14), get16(d, pos + 12)};
  e.crc32 = get32(d, pos + 16);
  const std::uint32_t csize = get32(d, pos + 20);
  const std::uint32_t usize = get32(d, pos + 24);
  const std::uint32_t offset = get32(d, pos + 42);
  e.compressed_size = csize;
  e.uncompressed_size = usize;
  e.local_header_offset = offset;
  // The undecoded bytes are kept next to the decoded name, which is the one that lookups compare.
  e.raw_name = std::string(as_text(d.subspan(names_at, name_len)));
  e.name = decode_name(e.raw_name, e.flags);
  if (!apply_zip64_extra(d.subspan(names_at + name_len, extra_len), e, usize, csize, offset)) {
    return invalid();
  }
  pos = names_at + name_len + extra_len + comment_len;
  return e;
}

}  // namespace

// No owner is recorded, so the caller has to keep the bytes alive for as long as the archive uses
// them.
base::Result<Archive> Archive::open(std::span<const std::uint8_t> bytes) {
  return parse(bytes, nullptr);
}

base::Result<Archive> Archive::open(std::shared_ptr<const Bytes> bytes) {
  if (!bytes) {
    return invalid();
  }
  // The view is taken before the pointer is moved away; moving the pointer leaves the bytes where
  // they are.
  const std::span<const std::uint8_t> view(*bytes);
  return parse(view, std::move(bytes));
}

base::Result<Archive> Archive::open(Bytes&& bytes) {
  return open(std::make_shared<const Bytes>(std::move(bytes)));
}

base::Result<Archive> Archive::parse(std::span<const std::uint8_t> bytes,
                                     std::shared_ptr<const void> owner) {
  auto dir = read_end_records(bytes);
  if (!dir) {
    return std::move(dir).take_error();
  }
  // Besides placing the directory before its end record, this bounds the entry count by the number
  // of fixed headers that fit in it. A false count therefore can't make the reserve below ask for
  // more memory than the file's size warrants.
  if (!in_bounds(dir->offset, dir->size, dir->limit) ||
      dir->entries > dir->size / format::central_header_size) {
    return invalid();
  }
  Archive archive;
  archive.owner_ = std::move(owner);
  archive.bytes_ = bytes;
  // Local headers and entry data have to end where the central directory begins.
  archive.data_end_ = dir->offset;
  archive.entries_.reserve(static_cast<std::size_t>(dir->entries));
  std::uint64_t pos = dir->offset;
  const std::uint64_t end = dir->offset + dir->size;
  for (std::uint64_t i = 0; i < dir->entries; ++i) {
    auto entry = read_central_record(bytes, pos, end);
    if (!entry) {
      return std::move(entry).take_error();
    }
    archive.entries_.push_back(std::move(entry).value());
  }
  archive.by_name_.resize(archive.entries_.size());
  std::iota(archive.by_name_.begin(), archive.by_name_.end(), std::size_t{0});
  // The sort is over indexes, so entries_ keeps the directory's order. Being stable, it also
  // leaves entries with equal names in that order.
  std::stable_sort(archive.by_name_.begin(), archive.by_name_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return archive.entries_[a].name < archive.entries_[b].name;
                   });
  return archive;
}

std::optional<std::size_t> Archive::find(std::string_view name) const {
  // Finds the first index whose name isn't less than the wanted one. Among duplicates that is the
  // entry listed first in the directory.
  const auto it = std::lower_bound(
      by_name_.begin(), by_name_.end(), name,
      [&](std::size_t index, std::string_view wanted) { return entries_[index].name < wanted; });
  if (it == by_name_.end() || entries_[*it].name != name) {
    return std::nullopt;
  }
  return *it;
}

base::Result<std::size_t> Archive::index_of(std::string_view name) const {
  if (const auto index = find(name)) {
    return *index;
  }
  return base::fail("no ZIP entry named " + std::string(name));
}

base::Result<std::span<const std::uint8_t>> Archive::compressed_data(std::size_t index) const {
  if (index >= entries_.size()) {
    return base::fail("no ZIP entry number " + std::to_string(index));
  }
  const Entry& e = entries_[index];
  const std::uint64_t at = e.local_header_offset;
  if (!in_bounds(at, format::local_header_size, data_end_) ||
      get32(bytes_, at) != format::local_header_sig) {
    return base::fail("invalid local header in ZIP entry " + e.name);
  }
  // The name and extra lengths are read from the local header because they may differ from those
  // in the central record. The compressed size, in contrast, is taken from the central record.
  const std::uint64_t data_at =
      at + format::local_header_size + get16(bytes_, at + 26) + get16(bytes_, at + 28);
  if (!in_bounds(data_at, e.compressed_size, data_end_)) {
    return base::fail("ZIP entry " + e.name + " is truncated");
  }
  return bytes_.subspan(static_cast<std::size_t>(data_at),
                        static_cast<std::size_t>(e.compressed_size));
}

base::Result<EntryReader> Archive::open_entry(std::size_t index) const {
  auto data = compressed_data(index);
  if (!data) {
    return std::move(data).take_error();
  }
  // owner_ goes along with the data, since the span itself doesn't keep the bytes alive; it is
  // null when the archive was opened from a span.
  return EntryReader::open(entries_[index], *data, owner_);
}

base::Result<EntryReader> Archive::open_entry(std::string_view name) const {
  auto index = index_of(name);
  if (!index) {
    return std::move(index).take_error();
  }
  return open_entry(*index);
}

template <class Container>
base::Result<Container> Archive::read_all(std::size_t index, std::uint64_t cap) const {
  if (index >= entries_.size()) {
    return base::fail("no ZIP entry number " + std::to_string(index));
  }
  const Entry& e = entries_[index];
  // Refused by the declared size, before a reader is opened or memory is taken.
  if (e.uncompressed_size > cap) {
    return base::fail("ZIP entry " + e.name + " is larger than allowed");
  }
  auto reader = open_entry(index);
  if (!reader) {
    return std::move(reader).take_error();
  }
  // The reader fails past the declared size, which is within the cap; growing by hand
  // keeps the capacity within it too. Inflating straight into the result saves a copy.
  const auto limit = static_cast<std::size_t>(e.uncompressed_size);
  Container out;
  std::size_t filled = 0;
  for (;;) {
    if (out.size() - filled < read_chunk_size) {
      // Grows by at least one chunk or to double the size, but stops at the declared size. For
      // 100000 bytes the buffer goes to 65536, then 100000, and once that is full to 100001. The
      // extra byte matters: it gives the last read room, so that a result of 0 means the end of
      // the entry and not a full buffer. An empty entry gets a 1-byte buffer for the same reason.
      out.resize(std::min(std::max(limit, filled + 1), std::max(out.size() * 2, filled + read_chunk_size)));
    }
    auto n = reader->read({reinterpret_cast<std::uint8_t*>(out.data()) + filled, out.size() - filled});
    if (!n) {
      return std::move(n).take_error();
    }
    filled += *n;
    if (*n == 0) {
      // Cuts off the unused tail, so an entry that yields less than it declared is returned at its
      // real length if the reader accepts it.
      out.resize(filled);
      return out;
    }
  }
}

base::Result<Bytes> Archive::read_bytes(std::size_t index, std::uint64_t cap) const {
  return read_all<Bytes>(index, cap);
}

base::Result<Bytes> Archive::read_bytes(std::string_view name, std::uint64_t cap) const {
  auto index = index_of(name);
  if (!index) {
    return std::move(index).take_error();
  }
  return read_all<Bytes>(*index, cap);
}

base::Result<std::string> Archive::read_string(std::size_t index, std::uint64_t cap) const {
  return read_all<std::string>(index, cap);
}

// Among entries with the same name, this reads the one that index_of finds; the overload by index
// reaches the others.
base::Result<std::string> Archive::read_string(std::string_view name, std::uint64_t cap) const {
  auto index = index_of(name);
  if (!index) {
    return std::move(index).take_error();
  }
  return read_all<std::string>(*index, cap);
}

}  // namespace qv::zip
