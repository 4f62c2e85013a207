/*
 * Maps a regular file read-only and ties the mapping to one owner: a move hands it on, and the
 * last holder's destructor unmaps it.
 */
#include "kestrevane/fonts/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kestrevane::fonts {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<MappedFile> result;
  // A directory also opens read-only, and a pipe can report size 0 and would pass for an empty
  // file.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of 0, so an empty file gets a null pointer and still counts as opened.
    if (size == 0) {
      result = MappedFile(nullptr, 0, identity_of(info));
    } else if (void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); data != MAP_FAILED) {
      result = MappedFile(static_cast<const std::uint8_t*>(data), size, identity_of(info));
    }
  }
  ::close(fd);
  // The mapping outlasts the closed descriptor.
  return result;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), identity_(other.identity_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    this->~MappedFile();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    identity_ = other.identity_;
  }
  return *this;
}

MappedFile::~MappedFile() {
  // Null after a move or for an empty file: nothing to unmap.
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace kestrevane::fonts
