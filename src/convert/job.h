// The conversion job: one source, one target, optional compression settings; the result
// is a new file under a free name beside the source (or in the save folder), or one
// message for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::convert {

// What the user asked for: a quality (0..255 as given; the job clamps it) and an
// optional size target in KB of 1,024 bytes.
struct CompressOptions {
  std::optional<std::uint64_t> max_kb;
  std::uint8_t quality = 100;
};

// The compression the job hands on: none, a quality (1..100), or a quality with a
// target size in bytes.
class ResolvedCompression {
 public:
  static ResolvedCompression none() { return {}; }
  static ResolvedCompression quality_only(std::uint8_t quality) { return {quality, std::nullopt}; }
  static ResolvedCompression with_target(std::uint8_t quality, std::uint64_t target_bytes) {
    return {quality, target_bytes};
  }

  bool is_none() const noexcept { return !quality_.has_value(); }
  // The quality of a compression that is not none.
  std::uint8_t quality() const noexcept { return quality_.value_or(0); }
  // The byte target, present only in the mode "quality with byte target".
  std::optional<std::uint64_t> target_bytes() const noexcept { return target_bytes_; }

  bool operator==(const ResolvedCompression&) const = default;

 private:
  ResolvedCompression() = default;
  ResolvedCompression(std::uint8_t quality, std::optional<std::uint64_t> target)
      : quality_(quality), target_bytes_(target) {}

  std::optional<std::uint8_t> quality_;
  std::optional<std::uint64_t> target_bytes_;
};

// The compression of a row: `compress_row` is true for the "Compress" row.
ResolvedCompression resolve_compression(bool compress_row, const std::optional<CompressOptions>& options);

struct ConvertOutput {
  std::filesystem::path path;  // the committed file (the first page of a page set)
  std::optional<std::string> note;
  std::uint64_t bytes = 0;
  std::optional<std::uint8_t> quality;
};

// Runs one conversion from start to end on the calling thread.
base::Result<ConvertOutput> convert_file(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& save_dir,
                                         std::string_view target, const std::optional<CompressOptions>& options);

// "{} KB" (rounded up) below 10 MiB, "{:.1} MB" from there on.
std::string format_kb(std::uint64_t bytes);

}  // namespace qv::convert
