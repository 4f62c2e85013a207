#include "kestrevane/fonts/kept_bytes.h"

#include <isa-l/crc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <system_error>

namespace kestrevane::fonts {

namespace fs = std::filesystem;

// Two CRCs, which the processor computes a few bytes per cycle: the FNV lanes this
// replaces took a third of a millisecond of the fonts' start over the kept collection.
std::uint64_t kept_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t gzip = 0;
  std::uint32_t iscsi = 0xFFFFFFFFu;
  // Chunks an int can count: the Castagnoli routine takes its length as one.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, bytes.size() - at);
    // The routines read the buffer only; their interface is older than const.
    auto* data = const_cast<std::uint8_t*>(bytes.data() + at);
    gzip = crc32_gzip_refl(gzip, data, n);
    iscsi = crc32_iscsi(data, static_cast<int>(n), iscsi);
  }
  return (std::uint64_t{iscsi} << 32) | gzip;
}

bool replace_file_whole(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return false;
  fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, error);
  // Concurrent writers never share a half-written file.
  fs::path temp = file;
  static std::atomic<std::uint64_t> saves{0};
  std::string suffix(1, '.');
  suffix.append(std::to_string(::getpid())).append(1, '.').append(std::to_string(saves++)).append(".tmp");
  temp += suffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(temp, error);
      return false;
    }
  }
  fs::rename(temp, file, error);
  if (error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
}

}  // namespace kestrevane::fonts
