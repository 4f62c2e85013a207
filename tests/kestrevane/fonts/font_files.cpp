/*
 * Makes and edits font files in memory for the tests, and sets up the surroundings those tests
 * need. The byte helpers at the top read and write big-endian values, table_record finds a table's
 * directory entry, and the editing functions work through that entry. Loading goes through the
 * engine by way of load_face, which FontScope uses to fill a substitution context before
 * installing it. The folder and environment classes undo their change when they are destroyed.
 */
#include "font_files.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/fonts/family_names.h"

namespace kestrevane::fonts::testing {
namespace {

// The at() calls throw on a file too short for the field instead of reading past its end.
std::uint32_t get32(const FileBytes& d, std::size_t at) {
  return (std::uint32_t{d.at(at)} << 24) | (std::uint32_t{d.at(at + 1)} << 16) |
         (std::uint32_t{d.at(at + 2)} << 8) | d.at(at + 3);
}

void put32(FileBytes& d, std::size_t at, std::uint32_t v) {
  d.at(at) = static_cast<std::uint8_t>(v >> 24);
  d.at(at + 1) = static_cast<std::uint8_t>(v >> 16);
  d.at(at + 2) = static_cast<std::uint8_t>(v >> 8);
  d.at(at + 3) = static_cast<std::uint8_t>(v);
}

void put16(FileBytes& d, std::size_t at, std::uint16_t v) {
  d.at(at) = static_cast<std::uint8_t>(v >> 8);
  d.at(at + 1) = static_cast<std::uint8_t>(v);
}

}  // namespace

// Returns where the directory record starts, not where the table does. The records are 16 bytes
// each after a 12-byte header, so the second one is at 28. Callers add 8 to reach the table's
// offset and 12 to reach its length.
std::size_t table_record(const FileBytes& font, const char tag[4]) {
  const std::size_t tables = (std::size_t{font.at(4)} << 8) | font.at(5);
  for (std::size_t t = 0; t < tables; ++t) {
    const std::size_t record = 12 + 16 * t;
    if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(record))) return record;
  }
  throw std::runtime_error("no such table");
}

void put_table_u16(FileBytes& font, const char tag[4], std::size_t offset, std::uint16_t value) {
  put16(font, get32(font, table_record(font, tag) + 8) + offset, value);
}

void set_table_length(FileBytes& font, const char tag[4], std::uint32_t length) {
  put32(font, table_record(font, tag) + 12, length);
}

// Appends a new name table at the end and points the directory record at it; the old table's bytes
// stay in the file, no longer referred to. For two families the header and records take 6 + 24 =
// 30 bytes, and the strings begin at 30.
FileBytes renamed_font(const FileBytes& font, const std::vector<std::string>& families, std::uint16_t weight) {
  FileBytes name(6 + 12 * families.size());
  put16(name, 2, static_cast<std::uint16_t>(families.size()));
  // Taken while the table holds only its header and records, because this field says where the
  // strings start.
  put16(name, 4, static_cast<std::uint16_t>(name.size()));
  FileBytes strings;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const std::size_t record = 6 + 12 * i;
    put16(name, record, 3);
    put16(name, record + 2, 1);
    put16(name, record + 4, 0x409);
    put16(name, record + 6, 1);
    put16(name, record + 8, static_cast<std::uint16_t>(2 * families[i].size()));
    // Counted from the start of the strings, so it must be read before this family's own bytes are
    // added.
    put16(name, record + 10, static_cast<std::uint16_t>(strings.size()));
    // Each character becomes two bytes, a zero and then its code, so "Tahoma" takes 12 bytes.
    for (const char c : families[i]) {  // ASCII names only
      strings.push_back(0);
      strings.push_back(static_cast<std::uint8_t>(c));
    }
  }
  name.insert(name.end(), strings.begin(), strings.end());

  FileBytes out = font;
  while (out.size() % 4 != 0) out.push_back(0);
  const std::size_t record = table_record(out, "name");
  // The padded size is the new table's offset only until the table is appended, so the record is
  // written first.
  put32(out, record + 8, static_cast<std::uint32_t>(out.size()));
  put32(out, record + 12, static_cast<std::uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // A weight of 0 leaves the source font's own weight in place.
  if (weight != 0) put16(out, get32(out, table_record(out, "OS/2") + 8) + 4, weight);
  return out;
}

render::Font load_face(const FileBytes& font) {
  const std::span<const std::uint8_t> view(font);
  auto faces = load_font_faces(std::span(&view, 1));
  if (faces.size() != 1) throw std::runtime_error("not a single font");
  return faces.front();
}

FontScope::FontScope(const std::vector<FileBytes>& files, std::optional<std::string> default_family) {
  for (const FileBytes& file : files) {
    render::Font face = load_face(file);
    // The face's info has to be read before the face is moved into the list. The book and the
    // fonts grow together, so an index means the same face in both.
    context_.book.push(face.info());
    context_.available_families.insert(family_key(face.info().family()));
    context_.fonts.push_back(std::move(face));
  }
  context_.default_family = std::move(default_family);
  // Installed last, once the context is complete. The member is declared after context_, so it is
  // destroyed first and never outlives what it points at.
  installed_.emplace(&context_);
}

FileBytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return FileBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const FileBytes& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

FileBytes asset_font(const std::string& name) {
  return read_file(std::filesystem::path(QV_FIXTURES) / ".." / ".." / "assets" / "fonts" / name);
}

// Offsets inside a collection count from the start of the whole file, so each member's table
// offsets are raised by the place where it lands. With two fonts the header takes 12 + 8 = 20
// bytes; the first font starts at 20, and its table at 300 is recorded at 320.
FileBytes make_collection(const std::vector<FileBytes>& fonts) {
  FileBytes out = {'t', 't', 'c', 'f', 0, 1, 0, 0};
  out.resize(12 + 4 * fonts.size());
  put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t k = 0; k < fonts.size(); ++k) {
    while (out.size() % 4 != 0) out.push_back(0);
    const auto base = static_cast<std::uint32_t>(out.size());
    put32(out, 12 + 4 * k, base);
    FileBytes font = fonts[k];
    if (font.size() >= 12) {
      const std::size_t tables = (std::size_t{font[4]} << 8) | font[5];
      for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t record = 12 + 16 * t;
        put32(font, record + 8, get32(font, record + 8) + base);
      }
    }
    out.insert(out.end(), font.begin(), font.end());
  }
  return out;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-fonts-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

CacheHome::CacheHome(const std::filesystem::path& folder) {
  // Copied because the pointer may not survive setenv. An empty old_ means the variable was not
  // set, and the destructor then unsets it.
  if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
  ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
}

CacheHome::~CacheHome() {
  if (old_) {
    ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace kestrevane::fonts::testing
