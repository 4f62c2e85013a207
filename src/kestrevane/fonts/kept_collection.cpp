/*
 * Writes a discovered font collection to one file and reads it back. A header (magic, version,
 * font info format, program identity, payload length, checksum) stands before a payload of
 * folders, files, faces and family index. Saving and reading walk the same fields in the same
 * order and widths, so a change to one side needs the other changed and a new kVersion. Reading
 * leaves the collection without slots; they are added once the caller's fresh scan matches the
 * stored one. A failed check gives no collection, never part of one.
 */
#include "kestrevane/fonts/kept_collection.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/fonts/face_info_cache.h"
#include "kestrevane/fonts/kept_bytes.h"
#include "kestrevane/fonts/mapped_file.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 8> kMagic = {'Q', 'V', 'F', 'C', 'O', 'L', 'L', '\0'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// The families told apart and the index are this program's own work: another build of it
// may do it otherwise, so it does not take what this one kept. The build is known by the
// file holding this code (the executable, or the library beside it that other programs
// load as well).
std::optional<std::array<std::uint64_t, 5>> program_identity() {
  Dl_info where{};
  const char* code = "/proc/self/exe";
  // A relative name from dladdr would be looked up from the current folder and could stat another
  // file, so only an absolute one replaces /proc/self/exe.
  if (::dladdr(reinterpret_cast<const void*>(&program_identity), &where) != 0 && where.dli_fname != nullptr &&
      where.dli_fname[0] == '/') {
    code = where.dli_fname;
  }
  struct stat info {};
  if (::stat(code, &info) != 0) return std::nullopt;
  const FileIdentity id = identity_of(info);
  // The reader compares all five, in this order. The ctime moves even when a replaced file gets
  // its old size and mtime back.
  return std::array<std::uint64_t, 5>{id.device, id.inode, id.stamp.size, static_cast<std::uint64_t>(id.stamp.mtime_ns),
                                      static_cast<std::uint64_t>(id.ctime_ns)};
}

void write_names(KeptWriter& out, const std::set<std::string>& names) {
  out.u32(static_cast<std::uint32_t>(names.size()));
  for (const std::string& name : names) out.text(name);
}

void write_index(KeptWriter& out, const FamilyIndex& index) {
  write_names(out, index.names);
  write_names(out, index.styled);
  out.u32(static_cast<std::uint32_t>(index.scripts.size()));
  for (const auto& [family, bits] : index.scripts) {
    out.text(family);
    out.u32(bits);
  }
  out.u32(static_cast<std::uint32_t>(index.weights.size()));
  for (const auto& [family, weights] : index.weights) {
    out.text(family);
    out.u32(static_cast<std::uint32_t>(weights.size()));
    for (const std::uint16_t weight : weights) out.u32(weight);
  }
}

bool read_names(KeptReader& in, std::set<std::string>& names) {
  const std::uint32_t n = in.count(4);
  // The writer walked a sorted set, so each name belongs at the end and the hint spares a search.
  // Names out of order still land in their right place.
  for (std::uint32_t k = 0; k < n && in.ok(); ++k) names.emplace_hint(names.end(), in.text_view());
  return in.ok();
}

bool read_index(KeptReader& in, FamilyIndex& index) {
  if (!read_names(in, index.names) || !read_names(in, index.styled)) return false;
  // Eight bytes is the least an entry takes: a four-byte name length with no text, then four bytes
  // of bits.
  const std::uint32_t scripts = in.count(8);
  for (std::uint32_t k = 0; k < scripts && in.ok(); ++k) {
    std::string family = in.text();
    const std::uint32_t bits = in.u32();
    // Stored in 32 bits but held in 8: refused rather than cut, since 0x101 would otherwise pass
    // as 1.
    if (bits > 0xFF) return false;
    index.scripts.emplace_hint(index.scripts.end(), std::move(family), static_cast<std::uint8_t>(bits));
  }
  const std::uint32_t families = in.count(8);
  for (std::uint32_t k = 0; k < families && in.ok(); ++k) {
    std::set<std::uint16_t>& weights = index.weights[in.text()];
    const std::uint32_t n = in.count(4);
    for (std::uint32_t w = 0; w < n && in.ok(); ++w) {
      const std::uint32_t weight = in.u32();
      if (weight > 0xFFFF) return false;
      weights.insert(static_cast<std::uint16_t>(weight));
    }
  }
  return in.ok();
}

// The folders and files in the order they were scanned, each file under its stamp.
bool read_scan(KeptReader& in, std::vector<std::string>& folders, std::vector<ScannedFontFile>& files) {
  const std::uint32_t folder_count = in.count(4);
  folders.reserve(folder_count);
  for (std::uint32_t k = 0; k < folder_count && in.ok(); ++k) folders.emplace_back(in.text_view());
  // At least 20 bytes a file: four for the path's length, eight each for size and mtime. With 100
  // bytes left, a count of 6 fails before anything is reserved.
  const std::uint32_t file_count = in.count(20);
  files.reserve(file_count);
  for (std::uint32_t k = 0; k < file_count && in.ok(); ++k) {
    fs::path path(in.text_view());
    // Braces evaluate left to right, so the size is read before the mtime. Parentheses would not
    // promise that order.
    const FileStamp stamp{in.u64(), static_cast<std::int64_t>(in.u64())};
    files.push_back({std::move(path), stamp});
  }
  return in.ok();
}

}  // namespace

std::optional<KeptCollection> KeptCollection::read(const fs::path& file) {
  const auto program = program_identity();
  if (!program) return std::nullopt;
  const auto mapped = MappedFile::open(file);
  if (!mapped || mapped->bytes().size() > kMaxFileBytes) return std::nullopt;
  KeptReader head(mapped->bytes());
  const auto magic = head.bytes(kMagic.size());
  // A file shorter than the magic gives an empty span, so ok() must be tested before memcmp reads
  // eight bytes.
  if (!head.ok() || std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
  if (head.u32() != kVersion || head.text_view() != render::font_info_format()) return std::nullopt;
  for (const std::uint64_t field : *program) {
    if (head.u64() != field) return std::nullopt;
  }
  const std::uint64_t length = head.u64();
  const std::uint64_t sum = head.u64();
  // Compared in 64 bits before the cast below, which could cut a huge length where size_t is
  // narrower.
  if (!head.ok() || length > mapped->bytes().size()) return std::nullopt;
  const auto payload = head.bytes(static_cast<std::size_t>(length));
  // The payload must end exactly where the file does; trailing bytes refuse it as surely as a
  // wrong checksum.
  if (!head.done() || kept_checksum(payload) != sum) return std::nullopt;

  KeptReader in(payload);
  KeptCollection kept;
  if (!read_scan(in, kept.folders_, kept.files_)) return std::nullopt;
  const std::uint32_t faces = in.count(12);
  kept.faces_.reserve(faces);
  kept.collection_.infos.reserve(faces);
  for (std::uint32_t k = 0; k < faces && in.ok(); ++k) {
    const std::uint32_t owner = in.u32();
    const std::uint32_t index = in.u32();
    const auto blob = in.bytes(in.u32());
    // take_for() indexes the files by owner without a check of its own, so the bound is kept here.
    if (!in.ok() || owner >= kept.files_.size()) return std::nullopt;
    auto info = render::decode_font_info(blob);
    if (!info) return std::nullopt;
    kept.faces_.push_back({owner, index});
    kept.collection_.infos.push_back(std::move(*info));
  }
  if (!in.ok() || !read_index(in, kept.collection_.families) || !in.done()) return std::nullopt;
  // The book is not stored but rebuilt from the infos, whose order the faces share.
  kept.collection_.book = build_font_book(kept.collection_.infos);
  return kept;
}

// Owners are positions in the scan, so the same files in another order are refused. A mismatch
// returns before anything is moved; success empties this object, hence the rvalue call.
std::optional<FontCollection> KeptCollection::take_for(const std::vector<fs::path>& folders,
                                                      const std::vector<ScannedFontFile>& files) && {
  if (folders.size() != folders_.size() || files.size() != files_.size()) return std::nullopt;
  for (std::size_t k = 0; k < folders.size(); ++k) {
    // Compared as spelled: "/fonts" and "/fonts/" count as different folders.
    if (folders[k].native() != folders_[k]) return std::nullopt;
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k].path.native() != files_[k].path.native() || files[k].stamp != files_[k].stamp) return std::nullopt;
  }
  FontCollection collection = std::move(collection_);
  collection.slots.reserve(faces_.size());
  for (const Face& face : faces_) collection.slots.emplace_back(files[face.owner].path, face.index);
  return collection;
}

bool save_kept_collection(const fs::path& file, const std::vector<fs::path>& folders,
                          const std::vector<ScannedFontFile>& files, const FontCollection& collection) {
  const auto program = program_identity();
  if (!program) return false;
  KeptWriter payload;
  payload.u32(static_cast<std::uint32_t>(folders.size()));
  for (const fs::path& folder : folders) payload.text(folder.native());
  std::map<std::string_view, std::uint32_t> numbers;
  payload.u32(static_cast<std::uint32_t>(files.size()));
  for (const ScannedFontFile& scanned : files) {
    // The map's size is taken before the insertion, so each new path gets its place in the scan. A
    // repeated path adds nothing: a, b, a leaves two numbers for three files, and the size test
    // below gives up the save.
    numbers.emplace(scanned.path.native(), static_cast<std::uint32_t>(numbers.size()));
    payload.text(scanned.path.native());
    payload.u64(scanned.stamp.size);
    payload.u64(static_cast<std::uint64_t>(scanned.stamp.mtime_ns));
  }
  if (numbers.size() != files.size() || collection.infos.size() != collection.slots.size()) return false;
  payload.u32(static_cast<std::uint32_t>(collection.infos.size()));
  for (std::size_t k = 0; k < collection.infos.size(); ++k) {
    const auto owner = numbers.find(collection.slots[k].path().native());
    const std::vector<std::uint8_t> blob = render::encode_font_info(collection.infos[k]);
    // Nothing has reached the disk yet, so giving up here leaves an earlier kept file as it was.
    if (owner == numbers.end() || blob.empty()) return false;
    payload.u32(owner->second);
    payload.u32(collection.slots[k].index());
    payload.u32(static_cast<std::uint32_t>(blob.size()));
    payload.bytes(blob);
  }
  write_index(payload, collection.families);

  KeptWriter whole;
  // Raw bytes with no length before them, the closing zero included, as the reader takes exactly
  // this many.
  whole.bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()));
  whole.u32(kVersion);
  whole.text(render::font_info_format());
  for (const std::uint64_t field : *program) whole.u64(field);
  // Length and checksum go ahead of the payload, which is why it is built in full first. The sum
  // covers the payload alone; the header fields before it are compared one by one.
  whole.u64(payload.out().size());
  whole.u64(kept_checksum(payload.out()));
  whole.bytes(payload.out());
  return replace_file_whole(file, whole.out());
}

fs::path kept_collection_file() {
  const fs::path faces = face_info_cache_file();
  // Without this test the join below would give a bare file name, relative to the current folder.
  if (faces.empty()) return {};
  return faces.parent_path() / "font-collection.bin";
}

}  // namespace kestrevane::fonts
