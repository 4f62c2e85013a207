/*
 * Checks the sector structure of a compound file, reads one named stream out of it, and writes a
 * new file around a single stream. The check goes from the header to the allocation table, the
 * directory, the root's chain, the mini table and finally the streams, marking sectors in a shared
 * map so that no two structures can own the same one. Reading a stream depends on the tables that
 * a passed check leaves behind. File access goes through a callback, so memory and disk input
 * share the same logic.
 */
#include "convert/richdoc/tables/compound_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qv::convert::richdoc {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Caps the sector count, which keeps the marker values below out of the range of valid sector
// numbers.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Same value as kNoStream but used in another place: this one marks entries of the allocation
// tables, the other one directory links.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::size_t kHeaderBytes = 512;
// The list starts at byte 76 and 76 + 4 * 109 = 512, so it fills the header exactly. Further table
// sectors are listed in the DIFAT chain.
constexpr std::size_t kHeaderFatSectors = 109;
constexpr std::size_t kEntryBytes = 128;
constexpr std::uint16_t kMaxNameBytes = 64;
// A stream below this size lives in 64-byte mini sectors; one of exactly 4096 bytes uses regular
// sectors.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kMiniSectorBytes = 64;

using Bytes = std::span<const std::uint8_t>;

// Little-endian reads without a bounds check: the caller must make sure that the bytes exist.
std::uint16_t u16_at(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t u32_at(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint64_t u64_at(Bytes b, std::size_t at) { return u32_at(b, at) | std::uint64_t{u32_at(b, at + 4)} << 32; }

struct Stream {
  std::uint32_t start;
  std::uint64_t size;
  std::string name;  // lower-case ASCII; other characters as '?'
};

// The caller must have limited name_bytes to 64 first, as the loop trusts it. Because upper case
// is folded here, a later lookup matches only when it passes a lower-case name.
std::string entry_name(Bytes entry, std::uint16_t name_bytes) {
  std::string name;
  for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
    const std::uint16_t c = u16_at(entry, i);
    if (c == 0) break;
    name += c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '?';
  }
  return name;
}

// A chain of `table` from `start`: every link below `limit` and in no chain before it,
// so a loop or two chains sharing a sector fail as soon as they meet.
template <class OnSector>
bool walk(std::uint32_t start, const std::vector<std::uint32_t>& table, std::uint64_t limit,
          std::vector<bool>& claimed, OnSector&& on_sector) {
  // The limit must not exceed the size of the table or of the claimed map, since both are indexed
  // right after the test. A start of kEndOfChain is a valid empty chain. With links 3 → 5 → 3, the
  // second visit to 3 finds it claimed and fails.
  for (std::uint32_t at = start; at != kEndOfChain; at = table[at]) {
    if (at >= limit || claimed[at]) return false;
    claimed[at] = true;
    on_sector(at);
  }
  return true;
}

// A chain may be longer than its stream needs but not shorter: two 512-byte sectors cover 1000
// bytes, one doesn't.
bool covers(std::uint64_t sectors, std::uint64_t bytes, std::uint64_t sector_bytes) {
  return sectors * sector_bytes >= bytes;
}

// Made for a single run, which fills the members that the layout lookup then reads. It keeps a
// reference to the read callback, so the callback must outlive it.
class Checker {
 public:
  Checker(std::uint64_t size, const CompoundReadAt& read_at) : size_(size), read_at_(read_at) {}
  CompoundCheck run();
  // After a run that passed: the file offsets of the blocks of the stream named `name`.
  std::optional<CompoundStream> stream_layout(std::string_view name) const;

 private:
  // Sector `at` whole, a last sector the file cuts short padded with zeros.
  bool read_sector(std::uint32_t at, std::vector<std::uint8_t>& out) const {
    // Sector 0 comes after the header, which takes one full sector: with 512-byte sectors, sector
    // 2 starts at byte 1536. The number must be below the sector count, or the subtraction below
    // would wrap.
    const std::uint64_t offset = (std::uint64_t{at} + 1) * sector_bytes_;
    out.assign(sector_bytes_, 0);
    const std::uint64_t n = std::min<std::uint64_t>(sector_bytes_, size_ - offset);
    return read_at_(offset, std::span(out.data(), static_cast<std::size_t>(n)));
  }
  // Takes a sector that is named directly instead of through a chain. False means that it lies
  // outside the file or already belongs to another structure.
  bool claim(std::uint32_t at) {
    if (at >= claimed_.size() || claimed_[at]) return false;
    claimed_[at] = true;
    return true;
  }
  std::optional<std::vector<std::uint32_t>> read_fat(Bytes header);
  bool read_directory(std::uint32_t first, const std::vector<std::uint32_t>& fat, std::uint64_t limit);

  std::uint64_t size_;
  const CompoundReadAt& read_at_;
  std::uint32_t sector_bytes_ = 512;
  // Whether directory entries carry a full 64-bit size; set for 4096-byte sectors.
  bool wide_sizes_ = false;
  // One flag per regular sector of the file, shared by the table sectors, the DIFAT, the directory
  // and the regular chains.
  std::vector<bool> claimed_;
  std::optional<Stream> root_;
  std::vector<Stream> streams_;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> minifat_;
  // The root's sectors in chain order, so that an offset in the mini stream can be turned into a
  // file offset.
  std::vector<std::uint32_t> root_chain_;
};

std::optional<CompoundStream> Checker::stream_layout(std::string_view name) const {
  // Scans the entries in directory order, so the first of several streams with the same name wins.
  const auto found = std::find_if(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.name == name; });
  if (found == streams_.end()) return std::nullopt;
  CompoundStream out;
  out.size = found->size;
  const bool mini = found->size < kMiniStreamCutoff;
  out.block_bytes = mini ? kMiniSectorBytes : sector_bytes_;
  const std::vector<std::uint32_t>& table = mini ? minifat_ : fat_;
  // Rounds up: 1000 bytes in 64-byte blocks need (1000 + 63) / 64 = 16.
  const std::uint64_t needed = (found->size + out.block_bytes - 1) / out.block_bytes;
  // Stops by block count and not at the end marker, so surplus sectors of a long chain are left
  // out. An empty stream needs no blocks, and its start is never used as an index.
  for (std::uint32_t at = found->start; out.offsets.size() < needed; at = table[at]) {
    if (at >= table.size()) return std::nullopt;
    if (!mini) {
      out.offsets.push_back((std::uint64_t{at} + 1) * sector_bytes_);
      continue;
    }
    // Mini sectors are numbered within the root's stream. With 512-byte sectors, mini sector 9 is
    // at byte 576 there, which is 64 bytes into the second sector of the root's chain.
    const std::uint64_t in_root = std::uint64_t{at} * kMiniSectorBytes;
    const std::uint64_t sector = in_root / sector_bytes_;
    if (sector >= root_chain_.size()) return std::nullopt;
    out.offsets.push_back((std::uint64_t{root_chain_[sector]} + 1) * sector_bytes_ + in_root % sector_bytes_);
  }
  return out;
}

// The allocation table, from the sectors the header lists and then the DIFAT chain.
std::optional<std::vector<std::uint32_t>> Checker::read_fat(Bytes header) {
  const std::uint32_t fat_count = u32_at(header, 44);
  const std::uint32_t difat_count = u32_at(header, 72);
  // Neither count can exceed the sectors the file has; this also bounds the reservation and the
  // loops below.
  if (fat_count > claimed_.size() || difat_count > claimed_.size()) return std::nullopt;
  std::vector<std::uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  for (std::size_t i = 0; i < kHeaderFatSectors && fat_sectors.size() < fat_count; ++i) {
    fat_sectors.push_back(u32_at(header, 76 + 4 * i));
  }
  std::vector<std::uint8_t> sector;
  // The last slot of a DIFAT sector links to the next one, so a 512-byte sector lists 127 table
  // sectors and not 128.
  const std::size_t per_difat = sector_bytes_ / 4 - 1;
  std::uint32_t difat = u32_at(header, 68);
  for (std::uint32_t n = 0; n < difat_count && fat_sectors.size() < fat_count; ++n) {
    // Claiming comes before reading: it proves that the number is in range, as read_sector
    // requires, and makes a looping DIFAT chain fail.
    if (!claim(difat) || !read_sector(difat, sector)) return std::nullopt;
    for (std::size_t i = 0; i < per_difat && fat_sectors.size() < fat_count; ++i) {
      fat_sectors.push_back(u32_at(sector, 4 * i));
    }
    difat = u32_at(sector, 4 * per_difat);
  }
  if (fat_sectors.size() < fat_count) return std::nullopt;
  // Table sectors past those that cover the file can only name sectors it does not
  // have: they are placed, not read.
  const std::size_t per_sector = sector_bytes_ / 4;
  // One table sector of 512 bytes maps 128 sectors, so a file of 200 sectors needs (200 + 127) /
  // 128 = 2 of them.
  const std::size_t useful = (claimed_.size() + per_sector - 1) / per_sector;
  std::vector<std::uint32_t> fat;
  fat.reserve(std::min(fat_sectors.size(), useful) * per_sector);
  for (std::size_t n = 0; n < fat_sectors.size(); ++n) {
    // Applies to the surplus table sectors too, so they can't overlap another structure even
    // though their content is skipped.
    if (!claim(fat_sectors[n])) return std::nullopt;
    if (n >= useful) continue;
    if (!read_sector(fat_sectors[n], sector)) return std::nullopt;
    for (std::size_t i = 0; i < sector_bytes_; i += 4) fat.push_back(u32_at(sector, i));
  }
  return fat;
}

// Every entry's name length and type, the tree links of those in use, and where the root
// and the streams start and how long they are.
bool Checker::read_directory(std::uint32_t first, const std::vector<std::uint32_t>& fat, std::uint64_t limit) {
  std::vector<std::uint32_t> sectors;
  // An empty chain passes the walk, so it's rejected separately: without a directory there is no
  // root.
  if (!walk(first, fat, limit, claimed_, [&](std::uint32_t at) { sectors.push_back(at); }) || sectors.empty()) {
    return false;
  }
  const std::size_t per_sector = sector_bytes_ / kEntryBytes;
  const std::uint64_t entry_count = std::uint64_t{sectors.size()} * per_sector;
  std::vector<std::uint8_t> sector;
  for (std::size_t s = 0; s < sectors.size(); ++s) {
    if (!read_sector(sectors[s], sector)) return false;
    for (std::size_t k = 0; k < per_sector; ++k) {
      const Bytes entry = Bytes(sector).subspan(k * kEntryBytes, kEntryBytes);
      const bool first_entry = s == 0 && k == 0;
      const std::uint16_t name_bytes = u16_at(entry, 64);
      const std::uint8_t type = entry[66];
      // Must come before entry_name, which reads as many bytes as this field says.
      if (name_bytes > kMaxNameBytes || name_bytes % 2 != 0) return false;
      if (type != 0 && type != 1 && type != 2 && type != 5) return false;
      // Both directions in one test: the first entry must be the root, and no later entry may be.
      if (first_entry != (type == 5)) return false;
      if (type == 0) continue;
      // The links only have to point at an existing entry or at none. Streams are collected by
      // going through the entries, not by following this tree.
      for (const std::size_t link : {68, 72, 76}) {
        const std::uint32_t id = u32_at(entry, link);
        if (id != kNoStream && id >= entry_count) return false;
      }
      // Version 3 files may leave junk in the size's high half.
      const std::uint64_t bytes = wide_sizes_ ? u64_at(entry, 120) : u32_at(entry, 120);
      // Bounds the later rounding and the buffer that read_compound_stream allocates by the size
      // of the file.
      if (bytes > size_) return false;
      const Stream stream{u32_at(entry, 116), bytes, entry_name(entry, name_bytes)};
      if (type == 5) root_ = stream;
      if (type == 2) streams_.push_back(stream);
    }
  }
  return true;
}

// The order matters: the sector size comes from the header, the claimed map from the sector size,
// and the chains need both that map and the allocation table. Input that is too short or lacks the
// signature is not_compound; a failure after that, or a failed header read, is damaged.
CompoundCheck Checker::run() {
  if (size_ < kHeaderBytes) return CompoundCheck::not_compound;
  std::vector<std::uint8_t> header(kHeaderBytes);
  if (!read_at_(0, header)) return CompoundCheck::damaged;
  if (!std::equal(kSignature.begin(), kSignature.end(), header.begin())) return CompoundCheck::not_compound;
  const std::uint16_t shift = u16_at(header, 30);
  if (u16_at(header, 28) != 0xFFFE || (shift != 9 && shift != 12) || u16_at(header, 32) != 6 ||
      u32_at(header, 56) != kMiniStreamCutoff) {
    return CompoundCheck::damaged;
  }
  // The two accepted shifts give sectors of 512 and 4096 bytes.
  sector_bytes_ = 1U << shift;
  wide_sizes_ = shift == 12;
  // The header takes the whole first sector.
  if (size_ < sector_bytes_) return CompoundCheck::damaged;
  // Counts a cut-off last sector as a whole one: a file of 1300 bytes has 788 after the header,
  // which makes two 512-byte sectors.
  const std::uint64_t sectors =
      std::min<std::uint64_t>((size_ - sector_bytes_ + sector_bytes_ - 1) / sector_bytes_, kMaxRegularSector);
  claimed_.assign(static_cast<std::size_t>(sectors), false);

  const std::optional<std::vector<std::uint32_t>> fat = read_fat(header);
  if (!fat) return CompoundCheck::damaged;
  // Keeps sector numbers valid for both the claimed map and the table. An empty table gives a
  // limit of 0, so the directory walk fails.
  const std::uint64_t limit = std::min<std::uint64_t>(sectors, fat->size());
  if (!read_directory(u32_at(header, 48), *fat, limit) || !root_) return CompoundCheck::damaged;

  // The mini stream lives in the root's chain; the small streams in its 64-byte sectors.
  std::uint64_t root_sectors = 0;
  // An empty root may start at the end marker: no sectors then cover its zero bytes.
  if (!walk(root_->start, *fat, limit, claimed_, [&](std::uint32_t at) {
        ++root_sectors;
        root_chain_.push_back(at);
      }) ||
      !covers(root_sectors, root_->size, sector_bytes_)) {
    return CompoundCheck::damaged;
  }
  const std::uint32_t minifat_count = u32_at(header, 64);
  std::vector<std::uint32_t> minifat_sectors;
  if (!walk(u32_at(header, 60), *fat, limit, claimed_, [&](std::uint32_t at) { minifat_sectors.push_back(at); }) ||
      minifat_sectors.size() != minifat_count) {
    return CompoundCheck::damaged;
  }
  // As with the table above, only the mini table's sectors that cover the mini stream.
  const std::uint64_t mini_sectors = (root_->size + kMiniSectorBytes - 1) / kMiniSectorBytes;
  const std::size_t per_sector = sector_bytes_ / 4;
  const std::size_t useful = static_cast<std::size_t>(
      std::min<std::uint64_t>(minifat_sectors.size(), (mini_sectors + per_sector - 1) / per_sector));
  std::vector<std::uint32_t> minifat;
  minifat.reserve(useful * per_sector);
  std::vector<std::uint8_t> sector;
  for (std::size_t n = 0; n < useful; ++n) {
    if (!read_sector(minifat_sectors[n], sector)) return CompoundCheck::damaged;
    for (std::size_t i = 0; i < sector_bytes_; i += 4) minifat.push_back(u32_at(sector, i));
  }
  // A mini sector has to be listed in the mini table and also lie inside the root's stream, so the
  // smaller of the two counts.
  const std::uint64_t mini_limit = std::min<std::uint64_t>(minifat.size(), mini_sectors);
  minifat_ = minifat;
  fat_ = *fat;
  // Mini sectors have their own numbering, so they need their own map; marking them in claimed_
  // would collide with regular sectors.
  std::vector<bool> mini_claimed(static_cast<std::size_t>(mini_limit), false);

  for (const Stream& stream : streams_) {
    // The start of an empty stream isn't looked at, so whatever it holds can't fail the check.
    if (stream.size == 0) continue;
    std::uint64_t count = 0;
    const auto counted = [&](std::uint32_t) { ++count; };
    const bool mini = stream.size < kMiniStreamCutoff;
    const bool walked = mini ? walk(stream.start, minifat, mini_limit, mini_claimed, counted)
                             : walk(stream.start, *fat, limit, claimed_, counted);
    if (!walked || !covers(count, stream.size, mini ? kMiniSectorBytes : sector_bytes_)) {
      return CompoundCheck::damaged;
    }
  }
  return CompoundCheck::ok;
}

// Fills one directory entry. The buffer must already be zeroed, as the name's terminator and the
// fields not written here rely on it.
void put_entry(std::vector<std::uint8_t>& out, std::size_t at, std::string_view name, std::uint8_t type,
               std::uint32_t child, std::uint32_t start, std::uint32_t size) {
  // At most 31 characters fit with the terminator: 2 * (31 + 1) = 64 bytes. Longer names are cut.
  const std::size_t chars = std::min<std::size_t>(name.size(), kMaxNameBytes / 2 - 1);
  for (std::size_t i = 0; i < chars; ++i) put16(out, at + 2 * i, static_cast<std::uint8_t>(name[i]));
  put16(out, at + 64, static_cast<std::uint16_t>(2 * (chars + 1)));
  out[at + 66] = type;
  out[at + 67] = 1;  // black
  put32(out, at + 68, kNoStream);
  put32(out, at + 72, kNoStream);
  put32(out, at + 76, child);
  put32(out, at + 116, start);
  put32(out, at + 120, size);
}

}  // namespace

// Lays the sectors out in the order allocation table, DIFAT, directory, mini table (for small
// streams), data. Each part is contiguous, so the sector numbers follow from the counts alone.
std::vector<std::uint8_t> write_compound_file(std::string_view name, std::span<const std::uint8_t> stream) {
  constexpr std::size_t kSector = 512;
  constexpr std::size_t kPerSector = kSector / 4;
  const bool mini = stream.size() < kMiniStreamCutoff;
  const std::size_t mini_sectors = (stream.size() + kMiniSectorBytes - 1) / kMiniSectorBytes;
  const std::size_t data_bytes = mini ? mini_sectors * kMiniSectorBytes : stream.size();
  const std::size_t data_sectors = (data_bytes + kSector - 1) / kSector;
  const std::size_t minifat_sectors = mini ? 1 : 0;  // 64 mini sectors at most
  // The table's own sectors count among those it maps, and so do the DIFAT's.
  std::size_t fat_sectors = 1;
  std::size_t difat_sectors = 0;
  // A larger table can itself need another table sector, so the counts are recomputed until they
  // hold. For 70000 bytes there are 137 data sectors: the first pass totals 139 and asks for 2
  // table sectors, the second totals 140 and still needs 2.
  for (;;) {
    const std::size_t total = fat_sectors + difat_sectors + 1 + minifat_sectors + data_sectors;
    const std::size_t fat_needed = (total + kPerSector - 1) / kPerSector;
    // The first 109 table sectors fit in the header, so the 110th is the first to need a DIFAT
    // sector: (1 + 126) / 127 = 1.
    const std::size_t difat_needed =
        fat_needed > kHeaderFatSectors ? (fat_needed - kHeaderFatSectors + kPerSector - 2) / (kPerSector - 1) : 0;
    if (fat_needed == fat_sectors && difat_needed == difat_sectors) break;
    fat_sectors = fat_needed;
    difat_sectors = difat_needed;
  }
  const auto directory = static_cast<std::uint32_t>(fat_sectors + difat_sectors);
  const std::uint32_t minifat = directory + 1;
  const auto data = static_cast<std::uint32_t>(minifat + minifat_sectors);
  const std::size_t total = data + data_sectors;

  std::vector<std::uint32_t> fat(fat_sectors * kPerSector, kFreeSector);
  for (std::size_t i = 0; i < fat_sectors; ++i) fat[i] = kFatSector;
  for (std::size_t i = 0; i < difat_sectors; ++i) fat[fat_sectors + i] = kDifatSector;
  // One sector is enough for the directory: it holds four entries, and two are used.
  fat[directory] = kEndOfChain;
  if (mini) fat[minifat] = kEndOfChain;
  for (std::size_t i = 0; i < data_sectors; ++i) {
    // Links the data sectors one after the other. For a small stream this chain belongs to the
    // root, otherwise to the stream itself.
    fat[data + i] = i + 1 < data_sectors ? static_cast<std::uint32_t>(data + i + 1) : kEndOfChain;
  }

  std::vector<std::uint8_t> out((1 + total) * kSector, 0);
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  put16(out, 24, 0x003E);
  put16(out, 26, 3);
  put16(out, 28, 0xFFFE);
  put16(out, 30, 9);
  put16(out, 32, 6);
  put32(out, 44, static_cast<std::uint32_t>(fat_sectors));
  put32(out, 48, directory);
  put32(out, 56, kMiniStreamCutoff);
  put32(out, 60, mini ? minifat : kEndOfChain);
  put32(out, 64, static_cast<std::uint32_t>(minifat_sectors));
  put32(out, 68, difat_sectors > 0 ? static_cast<std::uint32_t>(fat_sectors) : kEndOfChain);
  put32(out, 72, static_cast<std::uint32_t>(difat_sectors));
  const auto sector_at = [](std::size_t id) { return (id + 1) * kSector; };
  for (std::size_t i = 0; i < kHeaderFatSectors; ++i) {
    // The table occupies the sectors from 0 upward, so its list is simply 0, 1, 2 and so on.
    put32(out, 76 + 4 * i, i < fat_sectors ? static_cast<std::uint32_t>(i) : kFreeSector);
  }
  for (std::size_t d = 0; d < difat_sectors; ++d) {
    const std::size_t at = sector_at(fat_sectors + d);
    for (std::size_t i = 0; i + 1 < kPerSector; ++i) {
      // Continues where the header or the previous DIFAT sector stopped: the second one starts at
      // 109 + 127 = 236.
      const std::size_t listed = kHeaderFatSectors + d * (kPerSector - 1) + i;
      put32(out, at + 4 * i, listed < fat_sectors ? static_cast<std::uint32_t>(listed) : kFreeSector);
    }
    put32(out, at + kSector - 4,
          d + 1 < difat_sectors ? static_cast<std::uint32_t>(fat_sectors + d + 1) : kEndOfChain);
  }
  // Can be written in one run because the table's sectors are adjacent and start at sector 0.
  for (std::size_t i = 0; i < fat.size(); ++i) put32(out, sector_at(0) + 4 * i, fat[i]);

  const std::size_t dir_at = sector_at(directory);
  // Covers the two unused entries as well, where a zero link would name entry 0. It must come
  // before put_entry, or it would erase the root's link to its child.
  for (std::size_t k = 0; k < kSector / kEntryBytes; ++k) {
    for (const std::size_t link : {68, 72, 76}) put32(out, dir_at + k * kEntryBytes + link, kNoStream);
  }
  // The root's child is entry 1, the stream. For a small stream the root also owns the data
  // sectors, with a size rounded up to whole mini sectors, and the stream starts at mini sector 0.
  put_entry(out, dir_at, "Root Entry", 5, 1, mini ? data : kEndOfChain,
            mini ? static_cast<std::uint32_t>(data_bytes) : 0);
  put_entry(out, dir_at + kEntryBytes, name, 2, kNoStream, mini ? 0 : data,
            static_cast<std::uint32_t>(stream.size()));
  if (mini) {
    const std::size_t at = sector_at(minifat);
    for (std::size_t i = 0; i < kPerSector; ++i) {
      // A stream of 130 bytes takes three mini sectors, so the table reads 1, 2, end, and the rest
      // is free.
      const std::uint32_t next = i + 1 < mini_sectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain;
      put32(out, at + 4 * i, i < mini_sectors ? next : kFreeSector);
    }
  }
  std::copy(stream.begin(), stream.end(), out.begin() + static_cast<std::ptrdiff_t>(sector_at(data)));
  return out;
}

CompoundCheck check_compound_file(std::uint64_t size, const CompoundReadAt& read_at) {
  return Checker(size, read_at).run();
}

CompoundCheck check_compound_file(std::span<const std::uint8_t> bytes) {
  const CompoundReadAt read_at = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
    // Testing the offset first keeps the subtraction from wrapping; a range that doesn't fit is
    // refused whole.
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  return check_compound_file(bytes.size(), read_at);
}

namespace {

CompoundReadAt file_reader(std::ifstream& in) {
  return [&in](std::uint64_t offset, std::span<std::uint8_t> out) {
    // A short read leaves the stream in a failed state, which would make the following reads fail
    // too. The callback holds a reference, so the stream must outlive it.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return in.gcount() == static_cast<std::streamsize>(out.size());
  };
}

}  // namespace

CompoundCheck check_compound_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  // A file that can't be sized or opened isn't judged here and counts as ok, unlike in
  // read_compound_stream, which returns nothing for it.
  if (error || !in) return CompoundCheck::ok;
  return check_compound_file(size, file_reader(in));
}

// The name is compared with lower-cased entry names, so it has to be given in lower case. The full
// check runs first because the layout lookup uses its tables.
std::optional<CompoundStream> read_compound_stream(const std::filesystem::path& path, std::string_view name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return std::nullopt;
  const CompoundReadAt read_at = file_reader(in);
  Checker checker(size, read_at);
  if (checker.run() != CompoundCheck::ok) return std::nullopt;
  std::optional<CompoundStream> stream = checker.stream_layout(name);
  if (!stream) return std::nullopt;
  stream->bytes.resize(static_cast<std::size_t>(stream->size));
  for (std::size_t k = 0; k < stream->offsets.size(); ++k) {
    const std::size_t at = k * stream->block_bytes;
    // The last block is usually only partly used: for 1000 bytes in 64-byte blocks, the sixteenth
    // supplies 1000 - 960 = 40.
    const std::size_t n = std::min<std::size_t>(stream->block_bytes, stream->bytes.size() - at);
    const std::uint64_t offset = stream->offsets[k];
    // A last sector the file cuts short reads as zeros, as the check allowed.
    const std::uint64_t there = offset < size ? std::min<std::uint64_t>(n, size - offset) : 0;
    if (there > 0 && !read_at(offset, std::span(stream->bytes.data() + at, static_cast<std::size_t>(there)))) {
      return std::nullopt;
    }
  }
  return stream;
}

}  // namespace qv::convert::richdoc
