// Office files are ZIP archives, and a small archive can expand into gigabytes: its table
// of contents is checked against fixed limits before any entry is decompressed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "zip/archive.h"

namespace qv::convert::guards {

struct ArchiveLimits {
  std::uint64_t max_entries = 10'000;
  std::uint64_t max_entry_bytes = 104'857'600;  // 100 MiB uncompressed, per entry
  std::uint64_t max_total_bytes = 536'870'912;  // 512 MiB uncompressed, all entries
};

// An OLE compound file holding an encrypted package: how Office saves a password-protected
// document.
bool is_encrypted_office_package(std::span<const std::uint8_t> bytes);
std::string encrypted_package_message(std::string_view label);

// The source-size guard, the file read, the archive opened, and guard_archive with the
// standard limits. `label` names the kind of document in messages ("spreadsheet", ...).
base::Result<zip::Archive> open_zip_guarded(const std::filesystem::path& path, std::string_view label);

// Entry count, then each entry in directory order: locatable, a decodable and safe
// name, its declared size and the running total. Decompresses nothing.
base::Result<void> guard_archive(const zip::Archive& archive, const ArchiveLimits& limits);

// A name with a NUL, a leading "/" or "\", a colon as its second byte, or a ".."
// component (split at both kinds of slash).
bool is_unsafe_archive_path(std::string_view name);

// The name as shown in the unsafe-path message: quotes, backslashes and control
// characters escaped.
std::string escape_entry_name(std::string_view name);

}  // namespace qv::convert::guards
