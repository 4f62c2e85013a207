/*
 * Turns away an Office archive on the strength of its directory alone, so no entry has to be
 * inflated to learn that it is too large. open_zip_guarded chains the checks from cheap to costly:
 * file size, the read, the encrypted-package test, opening the ZIP, then guard_archive with the
 * default limits. The first failure ends the chain and becomes the result. Entry names are turned
 * into text once, and both the path test and the messages work on that text.
 */
#include "convert/guards/archive_guard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>

#include "base/unicode.h"
#include "base/utf8.h"
#include "convert/common/message.h"
#include "convert/common/read_file.h"
#include "convert/guards/security.h"
#include "zip/cp437.h"

namespace qv::convert::guards {
namespace {

bool is_printable(char32_t c) {
  using base::GeneralCategory;
  // The plain space is itself a space_separator, so it must be let through before the switch;
  // other spaces, such as U+00A0, are escaped.
  if (c == U' ') return true;
  switch (base::general_category(c)) {
    case GeneralCategory::control:
    case GeneralCategory::format:
    case GeneralCategory::surrogate:
    case GeneralCategory::private_use:
    case GeneralCategory::unassigned:
    case GeneralCategory::space_separator:
    case GeneralCategory::line_separator:
    case GeneralCategory::paragraph_separator:
      return false;
    default:
      return true;
  }
}

std::string hex_escape(char32_t c) {
  char buffer[16] = {};
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  return buffer;
}

std::string entry_name(const zip::Entry& entry) {
  // UTF-8 is tried first; only bytes that are not valid UTF-8 are read as CP437.
  if (base::is_valid_utf8(entry.raw_name)) return entry.raw_name;
  return zip::decode_cp437(entry.raw_name);
}

}  // namespace

bool is_unsafe_archive_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  std::size_t start = 0;
  // The bound includes name.size() so that the empty part after a trailing slash is a legal
  // substr; the loop ends when no further slash is found. In "a\..\b" the second part is "..",
  // while "a..b" is one ordinary part.
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

std::string escape_entry_name(std::string_view name) {
  std::string out;
  for (const char32_t c : base::utf8_code_points(name)) {
    switch (c) {
      case U'\\': out += "\\\\"; break;
      case U'\'': out += "\\'"; break;
      case U'"': out += "\\\""; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_printable(c)) {
          base::append_utf8(out, c);
        } else {
          out += hex_escape(c);
        }
    }
  }
  return out;
}

base::Result<void> guard_archive(const zip::Archive& archive, const ArchiveLimits& limits) {
  const std::uint64_t count = archive.size();
  if (count > limits.max_entries) {
    return base::fail(message("Archive has {} entries, exceeding the safety limit of {} entries.", count,
                                  limits.max_entries));
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    // Only success matters here: the located bytes are not looked at.
    if (auto located = archive.compressed_data(i); !located) {
      return base::fail(message("Malformed archive entry: {}", located.error()));
    }
    const zip::Entry& entry = archive.entry(i);
    // CP437 decoding cannot fail, so "Malformed archive entry name" never arises here.
    const std::string name = entry_name(entry);
    if (is_unsafe_archive_path(name)) {
      return base::fail(message("Archive entry '{}' has an unsafe path.", escape_entry_name(name)));
    }
    const std::uint64_t size = entry.uncompressed_size;
    if (size > limits.max_entry_bytes) {
      return base::fail(message("Archive entry '{}' ({} MB) exceeds the per-entry safety limit of {} MB.", name,
                                    whole_mb(size), whole_mb(limits.max_entry_bytes)));
    }
    // The builtin stores the wrapped sum, which could be small enough to pass, so an overflow is
    // pinned to the maximum instead.
    if (__builtin_add_overflow(total, size, &total)) total = std::numeric_limits<std::uint64_t>::max();
    // Tested after each entry. With the default limits five entries of 100 MiB pass at 524,288,000
    // bytes, and a sixth brings 629,145,600 and the refusal.
    if (total > limits.max_total_bytes) {
      return base::fail(
          message("Archive expands beyond the safety limit of {} MB in total.", whole_mb(limits.max_total_bytes)));
    }
  }
  return base::ok();
}

bool is_encrypted_office_package(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The length is tested first because std::equal reads eight bytes from the input.
  if (bytes.size() < sizeof kCompound || !std::equal(std::begin(kCompound), std::end(kCompound), bytes.begin())) {
    return false;
  }
  // The stream that holds the encrypted package, named in the container's directory.
  static constexpr std::string_view kName = "EncryptedPackage";
  // Directory names are UTF-16LE: the array starts zeroed and only even positions are filled, so
  // "E" becomes 45 00 and the 16 letters make 32 bytes.
  std::array<std::uint8_t, kName.size() * 2> wide{};
  for (std::size_t i = 0; i < kName.size(); ++i) wide[2 * i] = static_cast<std::uint8_t>(kName[i]);
  return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
}

std::string encrypted_package_message(std::string_view label) {
  return message("This {} is encrypted or password-protected; remove the password to convert it.", label);
}

base::Result<zip::Archive> open_zip_guarded(const std::filesystem::path& path, std::string_view label) {
  // Comes before the read, so an oversized file is never loaded into memory.
  if (auto size_ok = check_file_size(path, kMaxSourceBytes, label); !size_ok) return std::move(size_ok).take_error();
  base::Result<std::vector<std::uint8_t>> bytes = read_whole_file_bytes(path);
  if (!bytes) return std::move(bytes).take_error();
  // Must precede the ZIP opening: a compound file is no ZIP and would be reported as invalid
  // instead of encrypted.
  if (is_encrypted_office_package(*bytes)) return base::fail(encrypted_package_message(label));
  base::Result<zip::Archive> archive =
      zip::Archive::open(std::make_shared<const zip::Bytes>(std::move(bytes).value()));
  if (!archive) return base::fail(message("Not a valid {}: {}", label, archive.error()));
  if (auto guarded = guard_archive(*archive, ArchiveLimits{}); !guarded) return std::move(guarded).take_error();
  return archive;
}

}  // namespace qv::convert::guards
