// What the central directory says about one archive entry.
#pragma once

#include <cstdint>
#include <string>

namespace qv::zip {

// Compression method code. Values other than the two named ones can appear in an archive
// read from outside; reading such an entry fails, copying it raw does not.
enum class Method : std::uint16_t { Stored = 0, Deflate = 8 };

// The two MS-DOS fields as stored: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2. The default is 1980-01-01 00:00:00.
struct DosDateTime {
  std::uint16_t date = 33;
  std::uint16_t time = 0;
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

struct Entry {
  std::string raw_name;  // the name bytes as stored
  std::string name;      // UTF-8: by the entry's UTF-8 flag, else decoded from CP437
  std::uint16_t flags = 0;
  std::uint16_t version_needed = 0;
  Method method = Method::Stored;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;    // declared
  std::uint64_t uncompressed_size = 0;  // declared
  DosDateTime modified;
  std::uint64_t local_header_offset = 0;

  bool encrypted() const { return (flags & 0x0001) != 0; }
  bool utf8_flag() const { return (flags & 0x0800) != 0; }
  // A folder entry: the raw name ends with "/" or "\".
  bool is_directory() const {
    return !raw_name.empty() && (raw_name.back() == '/' || raw_name.back() == '\\');
  }
};

}  // namespace qv::zip
