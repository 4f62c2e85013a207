#include "kestrevane/fonts/kept_bytes.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <system_error>

namespace kestrevane::fonts {

namespace fs = std::filesystem;

// Four FNV-1a lanes over 8-byte words, so that their multiplies overlap: one lane took a
// third of a millisecond over the kept collection, a byte at a time a millisecond.
std::uint64_t kept_checksum(std::span<const std::uint8_t> bytes) {
  std::array<std::uint64_t, 4> lanes = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9ce484222325cbf2ull,
                                        0x2325cbf29ce48422ull};
  const auto word_at = [&bytes](std::size_t at) {
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word |= std::uint64_t{bytes[at + static_cast<std::size_t>(k)]} << (8 * k);
    return word;
  };
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
      lanes[lane] = (lanes[lane] ^ word_at(at + 8 * lane)) * 0x100000001b3ull;
    }
  }
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * 0x100000001b3ull;
  for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * 0x100000001b3ull;
  return hash;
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
