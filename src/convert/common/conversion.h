// What a conversion is asked for and what it gives back: the compression settings on
// the way in, the committed file and its note on the way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

struct ConvertOutput {
  std::filesystem::path path;  // the committed file (the first page of a page set)
  std::optional<std::string> note;
  std::uint64_t bytes = 0;
  std::optional<std::uint8_t> quality;
};

}  // namespace qv::convert
