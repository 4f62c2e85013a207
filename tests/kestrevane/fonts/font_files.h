// Font files for the tests: the program's own font assets, and font collections
// built from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts::testing {

using FileBytes = std::vector<std::uint8_t>;

FileBytes asset_font(const std::string& name);  // e.g. "Selawik-Regular.ttf"
FileBytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const FileBytes& data);

// A "ttcf" collection of the given single-font files, in order. A member that is not a
// font (fewer than 12 bytes) is stored as it is, so its face fails to parse.
FileBytes make_collection(const std::vector<FileBytes>& fonts);

// A copy of a single-font file whose name table holds only the given family names
// (name ID 1, Windows Unicode) and, when given, whose OS/2 weight is `weight`.
FileBytes renamed_font(const FileBytes& font, const std::vector<std::string>& families,
                       std::uint16_t weight = 0);

// The offset and length fields of a table's directory record.
std::size_t table_record(const FileBytes& font, const char tag[4]);

// Writes a big-endian 16-bit value at `offset` within a table of a single-font file.
void put_table_u16(FileBytes& font, const char tag[4], std::size_t offset, std::uint16_t value);
// Cuts a table's declared length (the bytes stay in the file).
void set_table_length(FileBytes& font, const char tag[4], std::uint32_t length);

// The one face of a single-font file, as the engine loads it.
render::Font load_face(const FileBytes& font);

// A conversion's font state over the faces of the given files, installed on this thread
// while the object lives.
class FontScope {
 public:
  explicit FontScope(const std::vector<FileBytes>& files, std::optional<std::string> default_family = std::nullopt);
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  FontSubstContext context_;
  std::optional<FontSubstScope> installed_;
};

// A private temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points the caches kept on disk (XDG_CACHE_HOME) at `folder` while it lives.
class CacheHome {
 public:
  explicit CacheHome(const std::filesystem::path& folder);
  CacheHome(const CacheHome&) = delete;
  CacheHome& operator=(const CacheHome&) = delete;
  ~CacheHome();

 private:
  std::optional<std::string> old_;
};

}  // namespace kestrevane::fonts::testing
