/*
 * Prepares fonts and assembles the world in which the engine compiles generated markup. The
 * byte-level helpers locate a face's table directory and tables, so that the GPOS kerning feature
 * can be renamed in a copy of the file. Building hands the builder the markup, the pictures, the
 * pipeline's own faces and then the collection's. Metric twins and collection faces are only
 * announced under a key or slot, and the font loader later turns that key into a face. Both
 * routes, immediate and lazy, pass faces through the same kerning change.
 */
#include "kestrevane/compile/office_world.h"

#include <cstring>
#include <memory>

#include "kestrevane/fonts/metric_twins.h"
#include "kestrevane/fonts/opentype.h"

namespace kestrevane::compile {
namespace {

using fonts::read_u16;
using fonts::read_u32;

struct TableRecord {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Finds a table by its four-byte tag in the directory at `directory`. A record whose range leaves
// the file is passed over, so a later one with the same tag may still be found; a directory cut
// short ends the search.
std::optional<TableRecord> find_table(std::span<const std::uint8_t> file, std::size_t directory, std::string_view tag) {
  const auto count = read_u16(file, directory + 4);
  if (!count) return std::nullopt;
  for (std::size_t k = 0; k < *count; ++k) {
    // The 12-byte header comes first, then records of 16 bytes: record 2 starts 44 bytes into the
    // directory.
    const std::size_t record = directory + 12 + 16 * k;
    if (record + 16 > file.size()) return std::nullopt;
    if (std::memcmp(file.data() + record, tag.data(), 4) != 0) continue;
    const auto offset = read_u32(file, record + 8);
    const auto length = read_u32(file, record + 12);
    // Added in 64 bits, since two 32-bit values could wrap: 0xFFFFFFF0 + 0x20 would come out as
    // 0x10 and pass the check.
    if (!offset || !length || std::uint64_t{*offset} + *length > file.size()) continue;
    return TableRecord{*offset, *length};
  }
  return std::nullopt;
}

// Gives where a face's table directory starts. A font collection lists one offset per face after
// 12 bytes, so face 2 has its entry at byte 20 and needs 24 bytes of file. Any other file holds
// one face, its directory at 0.
std::optional<std::size_t> table_directory(std::span<const std::uint8_t> file, std::uint32_t face_index) {
  if (file.size() >= 4 && std::memcmp(file.data(), "ttcf", 4) == 0) {
    if (file.size() < 12) return std::nullopt;
    const auto faces = read_u32(file, 8);
    if (!faces || face_index >= *faces || file.size() < 16 + 4 * std::size_t{face_index}) return std::nullopt;
    const auto offset = read_u32(file, 12 + 4 * std::size_t{face_index});
    if (!offset) return std::nullopt;
    return *offset;
  }
  if (face_index != 0) return std::nullopt;
  return 0;
}

// Loader keys of the twins among the conversion's own faces; the collection's are its slots.
constexpr std::uint64_t kTwinKeys = std::uint64_t{1} << 63;

// Several records may point at one feature table, which is why the table's position is kept for
// comparison.
struct FeatureRecord {
  std::size_t at = 0;          // of the record in the file
  std::size_t table = 0;       // of the feature table in the file
  bool kern = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> rename_gpos_kern_feature(std::span<const std::uint8_t> file,
                                                                  std::uint32_t face_index) {
  const auto directory = table_directory(file, face_index);
  if (!directory) return std::nullopt;
  const auto kern = find_table(file, *directory, "kern");
  const auto gpos = find_table(file, *directory, "GPOS");
  // Without a legacy table to take over, dropping the GPOS feature would leave the face with no
  // kerning.
  if (!kern || kern->length == 0 || !gpos) return std::nullopt;
  if (gpos->offset + 8 > file.size()) return std::nullopt;
  const auto list_offset = read_u16(file, gpos->offset + 6);
  if (!list_offset) return std::nullopt;
  const std::size_t list = gpos->offset + *list_offset;
  if (list + 2 > gpos->offset + gpos->length || list + 2 > file.size()) return std::nullopt;
  const auto count = read_u16(file, list);
  if (!count) return std::nullopt;
  std::vector<FeatureRecord> records;
  for (std::size_t k = 0; k < *count; ++k) {
    // The list opens with a two-byte count, then holds records of six: a four-byte tag and an
    // offset counted from the list's start. Record 3 lies at list + 20.
    const std::size_t at = list + 2 + 6 * k;
    const auto offset = read_u16(file, at + 4);
    if (at + 6 > file.size() || !offset) return std::nullopt;
    records.push_back({at, list + *offset, std::memcmp(file.data() + at, "kern", 4) == 0});
  }
  if (std::none_of(records.begin(), records.end(), [](const FeatureRecord& r) { return r.kern; })) return std::nullopt;
  std::vector<std::uint8_t> copy(file.begin(), file.end());
  for (const FeatureRecord& record : records) {
    if (!record.kern) continue;
    // Four bytes replace four, so every offset and length in the file still holds.
    std::memcpy(copy.data() + record.at, "kerm", 4);
    // Only records with another tag count as sharing: emptying a table they use would switch off
    // their feature too.
    const bool shared = std::any_of(records.begin(), records.end(),
                                    [&](const FeatureRecord& r) { return !r.kern && r.table == record.table; });
    if (!shared && record.table + 4 <= copy.size()) {
      // Bytes 2 and 3 of a feature table are its lookup count; at zero, the indices after it are
      // no longer read.
      copy[record.table + 2] = 0;
      copy[record.table + 3] = 0;
    }
  }
  return copy;
}

// The changed copy holds the whole file, so the same index picks the same face from it.
render::Font with_legacy_kerning(const render::Font& font) {
  if (!font.has_horizontal_kern_table()) return font;
  auto changed = rename_gpos_kern_feature(font.data(), font.face_index());
  if (!changed) return font;
  std::vector<render::Font> faces = render::adopt_font_faces(std::move(*changed));
  if (font.face_index() >= faces.size()) return font;
  return faces[font.face_index()];
}

qv::base::Result<render::TypstWorld> build_office_world(std::string_view markup,
                                                        const std::vector<markup::GeneratedImageFile>& images,
                                                        const std::vector<render::Font>& own_faces,
                                                        fonts::SharedFontCollection collection,
                                                        const markup::MarkupParts& parts,
                                                        std::optional<render::EarlyParts> early,
                                                        const fonts::SlotReads* measured,
                                                        std::optional<render::FontBook> faces_book) {
  render::TypstWorld::Builder builder(markup);
  if (!parts.block_runs.empty()) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    runs.reserve(parts.block_runs.size());
    for (const markup::BlockRun& run : parts.block_runs) runs.emplace_back(run.begin, run.end);
    builder.read_in_parts(parts.definitions_end, runs);
    if (early) builder.take_early_parts(std::move(*early));
  }
  for (const markup::GeneratedImageFile& image : images) builder.add_file(image.name, image.bytes);
  const std::size_t shared_faces = collection ? collection->infos.size() : 0;
  // The book must have one entry for each face: 3 own faces and 40 shared ones need 43.
  if (faces_book && faces_book->size() != own_faces.size() + shared_faces) faces_book.reset();
  // A metric twin goes by its Office family, which its naming table alone would not give
  // it in the engine's book: it is handed over under that name, on first use.
  auto twins = std::make_shared<std::vector<render::Font>>();
  for (const render::Font& face : own_faces) {
    if (const auto family = fonts::metric_twin_family(face)) {
      // The key carries the twin's index, taken before the push below adds it: the two must stay
      // in this order.
      builder.add_lazy_font(face.info().with_family(*family), kTwinKeys | twins->size());
      // Copied for the legacy kerning and hashed whole as it loads: not on the layout's way.
      if (measured && measured->read(face)) builder.load_ahead();
      twins->push_back(face);
      continue;
    }
    const render::Font kerned = with_legacy_kerning(face);
    // A book made from the unchanged face would no longer describe the one added here.
    if (faces_book && !kerned.info().same_as(face.info())) faces_book.reset();
    builder.add_font(kerned);
  }
  // The collection's book as it stands, rather than one made again from its infos.
  if (!faces_book && own_faces.empty() && collection) faces_book = collection->book;
  if (collection || !twins->empty()) {
    if (collection && faces_book) {
      std::size_t run_start = 0;
      // Slots go in as runs, each cut just after a measured slot so that the load-ahead call
      // follows it. With slots 0 to 4 and 1 and 3 measured, the runs are 0-1, 2-3 and, without
      // loading ahead, 4.
      for (std::size_t k = 0; k < shared_faces; ++k) {
        if (!measured || !measured->read(collection->slots[k])) continue;
        builder.add_lazy_slots(run_start, k + 1 - run_start).load_ahead();
        run_start = k + 1;
      }
      builder.add_lazy_slots(run_start, shared_faces - run_start);
    } else if (collection) {
      for (std::size_t k = 0; k < shared_faces; ++k) {
        builder.add_lazy_font(collection->infos[k], k);
        if (measured && measured->read(collection->slots[k])) builder.load_ahead();
      }
    }
    // The loader holds the collection and the twins by shared handles, as it is called after this
    // function has returned. The top bit of a key tells a twin's index from a collection slot; an
    // index out of range or a slot that fails to load gives none.
    builder.set_font_loader([collection, twins](std::uint64_t key) -> std::optional<render::LoadedFontFile> {
      if ((key & kTwinKeys) != 0) {
        const std::uint64_t twin = key & ~kTwinKeys;
        if (twin >= twins->size()) return std::nullopt;
        render::Font face = with_legacy_kerning((*twins)[twin]);
        const std::uint32_t index = face.face_index();
        return render::LoadedFontFile{{}, index, std::move(face)};
      }
      if (!collection || key >= collection->slots.size()) return std::nullopt;
      const auto font = fonts::load_slot_font(collection->slots[key]);
      if (!font) return std::nullopt;
      render::Font face = with_legacy_kerning(*font);
      const std::uint32_t index = face.face_index();
      return render::LoadedFontFile{{}, index, std::move(face)};
    });
  }
  if (faces_book) builder.take_book(std::move(*faces_book));
  return std::move(builder).build();
}

}  // namespace kestrevane::compile
