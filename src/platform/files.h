// File operations the conversion engine needs, with the guarantees it relies on: files
// created new (never opened through a link), data on disk before a commit, and a move
// that never replaces what is already there.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::platform {

struct CreatedFile {
  UniqueFd fd;
  SysStatus status;  // already_exists() when the name was taken
};

// Creates `path` for writing; fails when anything, a link included, is already there.
// Mode 0644 as the umask allows.
CreatedFile create_new_file(const std::filesystem::path& path);

// Flushes the file's data and metadata to the device.
SysStatus sync_file(const UniqueFd& fd);

// Writes all of `bytes` at the descriptor's position.
SysStatus write_fd(const UniqueFd& fd, std::string_view bytes);

// Opens an existing file (never following a final link), flushes it and closes it.
SysStatus sync_existing_file(const std::filesystem::path& path);

// Replaces the content of the existing file at `path` with `bytes`. The file is not
// created and a link in the last component is refused.
SysStatus write_existing_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
SysStatus write_existing_file(const std::filesystem::path& path, std::string_view bytes);

// Copies the content of `from` over the existing file `to`, as write_existing_file does.
SysStatus copy_into_existing_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to `to` when nothing exists at `to` (EEXIST otherwise), on one file
// system only. Where the file system lacks an atomic no-replace rename, a hard link and
// an unlink stand in for it.
SysStatus move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` over `to`, replacing it.
SysStatus move_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file (not a folder); a link is removed, not its target.
SysStatus remove_file(const std::filesystem::path& path);

// The last modification time of `path` itself (a link is not followed).
base::Result<std::timespec> file_modified_time(const std::filesystem::path& path);

// The size of `path` in bytes (links followed).
base::Result<std::uint64_t> file_size(const std::filesystem::path& path);

// True when anything exists under `path`, a dangling link included.
bool path_entry_exists(const std::filesystem::path& path);

// What `path` names, links followed. A file of the kernel's own file systems (/proc, /sys
// and their kind) counts as a system file: its size says nothing, and its reads never
// end, fail or change the system.
enum class EntryKind { missing, regular, folder, pipe, device, socket, system_file, other };
EntryKind entry_kind(const std::filesystem::path& path);

// Whether `path` can be opened for reading, tried without waiting (a pipe's open would
// wait for a writer) and closed again.
SysStatus check_readable(const std::filesystem::path& path);

}  // namespace qv::platform
