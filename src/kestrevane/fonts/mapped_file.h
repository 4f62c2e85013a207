// A read-only memory map of a whole file, for reading font files without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "kestrevane/fonts/file_stamp.h"

namespace kestrevane::fonts {

class MappedFile {
 public:
  // None when the file cannot be opened or mapped; an empty file maps to no bytes.
  static std::optional<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Of the file the bytes were mapped from, taken from the open file itself.
  const FileIdentity& identity() const { return identity_; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size, const FileIdentity& identity)
      : data_(data), size_(size), identity_(identity) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  FileIdentity identity_;
};

}  // namespace kestrevane::fonts
