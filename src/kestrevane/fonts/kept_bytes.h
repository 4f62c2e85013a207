// The byte form of the font caches kept on disk between processes: little-endian fields
// written in order, read back with every length checked against what is left, and files
// replaced whole so that a reader sees the old or the new file, never half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::fonts {

// A checksum against damage, not against a writer who means harm: every field read is
// checked on its own as well.
std::uint64_t kept_checksum(std::span<const std::uint8_t> bytes);

class KeptWriter {
 public:
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t>& out() { return out_; }

 private:
  void put(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) out_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  std::vector<std::uint8_t> out_;
};

// A short read poisons the rest: every later read gives nothing and ok() stays false.
class KeptReader {
 public:
  explicit KeptReader(std::span<const std::uint8_t> data) : data_(data) {}
  bool ok() const { return ok_; }
  bool done() const { return ok_ && at_ == data_.size(); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
  std::uint64_t u64() { return get(8); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!ok_ || n > data_.size() - at_) {
      ok_ = false;
      return {};
    }
    const auto out = data_.subspan(at_, n);
    at_ += n;
    return out;
  }
  std::string_view text_view() {
    const auto raw = bytes(u32());
    return std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  std::string text() { return std::string(text_view()); }
  // A count of items each at least `least_bytes` long: one the rest cannot hold fails,
  // so that a hostile count reserves nothing.
  std::uint32_t count(std::size_t least_bytes) {
    const std::uint32_t n = u32();
    if (ok_ && least_bytes != 0 && n > (data_.size() - at_) / least_bytes) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  std::uint64_t get(int n) {
    const auto raw = bytes(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) v |= std::uint64_t{raw[k]} << (8 * k);
    return v;
  }
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Writes `bytes` under a name of this process's own beside `file`, then renames it over
// `file`; the folder is made, private to the user, when missing. False on any failure.
bool replace_file_whole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace kestrevane::fonts
