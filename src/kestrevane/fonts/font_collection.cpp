/*
 * Gives access to a font face at two costs. A FontSlot loads its font once, on first use, from a
 * mapped file, and copies of the slot share the outcome through one State. file_first_family_name
 * reads only the few byte ranges that lead to the naming table, so a face can be named without
 * being loaded. indexed_collection finishes a collection by adding its family index and making it
 * const and shared.
 */
#include "kestrevane/fonts/font_collection.h"

#include <fstream>
#include <memory>
#include <utility>

#include "kestrevane/fonts/mapped_file.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/slot_reads.h"

namespace kestrevane::fonts {
namespace {

constexpr std::uint32_t kMaxNameTable = 1'048'576;

std::optional<std::vector<std::uint8_t>> read_at(std::ifstream& in, std::uint64_t offset,
                                                 std::size_t length) {
  std::vector<std::uint8_t> buffer(length);
  // An earlier short read leaves the stream's fail and end flags set, and the seek would then
  // fail. A range that runs past the end gives a short count, and so none.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return std::nullopt;
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
  if (in.gcount() != static_cast<std::streamsize>(length)) return std::nullopt;
  return buffer;
}

}  // namespace

FontSlot::FontSlot(std::filesystem::path path, std::uint32_t index)
    : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->index = index;
}

std::optional<render::Font> load_slot_font(const FontSlot& slot) {
  FontSlot::State& state = *slot.state_;
  // Read in place: a copy of each face a conversion uses was a fifth of its page faults.
  std::call_once(state.once, [&state] {
    // A file that cannot be opened ends the lambda normally, which uses up the once flag and makes
    // the failure final. An exception would leave the flag unset, and the next call would try
    // again.
    auto file = MappedFile::open(state.path);
    if (!file) return;
    auto kept = std::make_shared<const MappedFile>(std::move(*file));
    const std::span<const std::uint8_t> bytes = kept->bytes();
    // Taken before `kept` is moved into the font, which needs the mapping because it reads those
    // bytes in place.
    state.identity = kept->identity();
    state.font = render::lend_font_face(bytes, state.index, std::move(kept));
  });
  note_slot_read(slot);
  return state.font;
}

std::optional<FileIdentity> loaded_slot_identity(const FontSlot& slot) {
  if (!load_slot_font(slot)) return std::nullopt;
  return slot.state_->identity;
}

render::FontBook build_font_book(const std::vector<render::FontInfo>& infos) {
  render::FontBook book;
  for (const render::FontInfo& info : infos) book.push(info);
  return book;
}

std::vector<std::string> font_family_names(const render::Font& font) {
  const auto face = SfntFace::open(font.data(), font.face_index());
  if (!face) return {};
  const auto name = face->table("name");
  if (!name) return {};
  return name_table_family_names(*name);
}

std::optional<std::string> first_font_family_name(const render::Font& font) {
  auto names = font_family_names(font);
  if (names.empty()) return std::nullopt;
  return std::move(names.front());
}

std::optional<std::string> file_first_family_name(const std::filesystem::path& path,
                                                  std::uint32_t index) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const auto head = read_at(in, 0, 12);
  if (!head) return std::nullopt;
  std::uint64_t records = 12;
  std::vector<std::uint8_t> header = *head;
  if (read_u32(header, 0) == 0x74746366u) {  // "ttcf"
    if (index >= *read_u32(header, 8)) return std::nullopt;
    // The 4-byte entries follow a 12-byte collection header: index 2 is read at 12 + 4 * 2 = 20.
    const auto entry = read_at(in, 12 + 4 * std::uint64_t{index}, 4);
    if (!entry) return std::nullopt;
    const std::uint32_t offset = *read_u32(*entry, 0);
    const auto face_header = read_at(in, offset, 12);
    if (!face_header) return std::nullopt;
    header = *face_header;
    records = std::uint64_t{offset} + 12;
  } else if (index != 0) {
    return std::nullopt;
  }
  const std::uint16_t count = *read_u16(header, 4);
  const auto table = read_at(in, records, std::size_t{count} * 16);
  if (!table) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (read_u32(*table, 16 * i) != 0x6E616D65u) continue;  // "name"
    // Table offsets count from the start of the file even inside a collection, so the face's own
    // offset is not added.
    const std::uint32_t offset = *read_u32(*table, 16 * i + 8);
    const std::uint32_t length = *read_u32(*table, 16 * i + 12);
    if (length < 1 || length > kMaxNameTable) return std::nullopt;
    const auto name = read_at(in, offset, length);
    if (!name) return std::nullopt;
    auto names = name_table_family_names(*name);
    if (names.empty()) return std::nullopt;
    return std::move(names.front());
  }
  return std::nullopt;
}

SharedFontCollection indexed_collection(FontCollection collection) {
  collection.families = build_family_index(collection.infos);
  return std::make_shared<const FontCollection>(std::move(collection));
}

}  // namespace kestrevane::fonts
