// Where converted files go and how they get there: every output is written to a
// dot-prefixed staging file in its folder, flushed, and moved to a free final name by a
// rename that never replaces an existing file. Also the process-wide list of folders
// that conversions wrote to, kept in "output_dirs.json" for the start-up clean-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::convert {

// One staging file a job owns. Born open and not committed; removed when it is dropped
// while still not committed.
class StagingFile {
 public:
  StagingFile(platform::UniqueFd handle, std::filesystem::path path);
  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&& other) noexcept;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile();

  const std::filesystem::path& path() const noexcept { return path_; }
  bool committed() const noexcept { return committed_; }
  bool is_open() const noexcept { return handle_.has_value(); }

  // Set by the caller once the file sits under its final name (or has been given up on).
  void mark_committed() noexcept { committed_ = true; }
  void mark_not_committed() noexcept { committed_ = false; }

  // The open handle, taken out of the record (nullopt when already closed).
  std::optional<platform::UniqueFd> take_handle() noexcept;

 private:
  void discard() noexcept;

  std::optional<platform::UniqueFd> handle_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// The save folder when it is an existing folder right now, else the source's folder
// (the empty path for a bare file name), else ".".
std::filesystem::path resolve_output_dir(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& save_dir);

// The staging name's extension: up to 8 ASCII letters and digits of `ext`, lower-cased,
// or "tmp" when none remain.
std::string sanitize_staging_extension(std::string_view ext);

// ".zamq-" + pid (8 hex) + time stamp (8 hex) + counter (4 hex) + "." + extension.
std::string staging_file_name(std::uint32_t pid, std::uint32_t stamp, std::uint16_t counter,
                              std::string_view sanitized_ext);

// Creates a new staging file in `out_dir` for a file of extension `ext`; the error is
// the system's text.
base::Result<StagingFile> allocate_staging_path(const std::filesystem::path& out_dir, std::string_view ext);

// Flushes the staging file to disk and closes it.
base::Result<void> finish_staging_file(StagingFile& staging);

// Moves `from` to `to`, never replacing anything at `to` (already_exists() then), and
// retrying briefly while the file is busy.
platform::SysStatus commit_staged_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a staging file that is not committed; a file that would not go stays for the
// start-up clean-up, and the error says so.
base::Result<void> remove_temp_file(StagingFile& staging);

// An absolute path of a folder below the root, at most 1,024 bytes, without "..".
bool check_path_safe(std::string_view path);

// Whether two paths name the same folder for the list of output folders. Linux paths
// are case-sensitive, so only the same text is the same path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Replaces the whole content of the staging file at `path`.
base::Result<void> write_staging_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
base::Result<void> write_staging_bytes(const std::filesystem::path& path, std::string_view bytes);

// Seams of the commit retry, for tests.
namespace detail {
using MoveFn = std::function<platform::SysStatus(const std::filesystem::path&, const std::filesystem::path&)>;
using SleepFn = std::function<void(std::chrono::milliseconds)>;
platform::SysStatus commit_with_retries(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const MoveFn& move, const SleepFn& sleep);
}  // namespace detail

// The path of "output_dirs.json", set once for the life of the process.
class OutputDirsFile {
 public:
  // False when a path was set before; the first one stays.
  bool set(std::filesystem::path path);
  std::optional<std::filesystem::path> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};

// The remembered output folders, newest first, at most 16, none twice.
class OutputDirs {
 public:
  static constexpr std::size_t kMaxDirs = 16;

  // Stores the list read at start; before that the list is not loaded (empty to readers).
  void store(std::vector<std::filesystem::path> dirs);
  bool loaded() const;
  std::vector<std::filesystem::path> snapshot() const;

  // Moves `dir` to the front and rewrites `file` while holding the lock. Failures leave
  // the list and the file as they were and are not reported.
  void remember(const std::filesystem::path& dir, const OutputDirsFile& file);

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::filesystem::path>> dirs_;
};

// The process's list and its file.
extern OutputDirsFile OUTPUT_DIRS_FILE;
extern OutputDirs OUTPUT_DIRS;

// Remembers `dir` in the process's list; does nothing until OUTPUT_DIRS_FILE is set.
void remember_output_dir(const std::filesystem::path& dir);

// Where remembered folders go instead of this copy's list. Converters loaded as a module
// have a copy of the list of their own; the program that loads them sends theirs to its
// own, so that there is one list. Set before the first conversion.
using OutputDirSink = void (*)(const std::filesystem::path& dir);
void send_output_dirs_to(OutputDirSink sink);

// The compact JSON text of "output_dirs.json": {"dirs":[...]}.
std::string output_dirs_json(const std::vector<std::filesystem::path>& dirs);

}  // namespace qv::convert
