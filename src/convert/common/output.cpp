/*
 * Carries an output from a staging name to its final name and keeps the list of folders written
 * to. A job allocates a staging file, writes it, finishes it (flush and close), then commits it
 * with a rename that does not replace; the caller marks the record committed, and a record dropped
 * without that mark removes its file. Busy files are retried with growing waits, both on commit
 * and on removal. Remembered folders go to the sink when one is set, else to the process's own
 * list, whose mutex also covers the rewrite of its JSON file.
 */
#include "convert/common/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/long_path.h"

namespace qv::convert {
namespace {

constexpr std::string_view kStagingPrefix = ".zamq-";
constexpr int kStagingAttempts = 32;
constexpr int kCommitRetries = 5;
constexpr std::chrono::milliseconds kFirstCommitWait{30};
constexpr std::chrono::milliseconds kMaxCommitWait{400};
constexpr int kRemoveAttempts = 4;
constexpr std::chrono::milliseconds kFirstRemoveWait{30};
constexpr std::size_t kMaxSafePathBytes = 1024;

// Shared by all threads, so jobs in one process get different counters; the name uses the low 16
// bits, which repeat after 65,536 files.
std::atomic<std::uint64_t> staging_counter{0};

// Whole seconds since 1970 (cut to 32 bits) mixed with the nanoseconds within them.
std::uint32_t staging_stamp() {
  // A failed clock gives 0, which still leaves the pid and the counter to tell names apart.
  std::timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint32_t>(now.tv_sec) ^ static_cast<std::uint32_t>(now.tv_nsec);
}

// Errors a moment's wait can clear: the Linux counterparts of access denied and of a
// sharing or lock violation.
bool is_transient_commit_error(int code) { return code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY; }

void sleep_for(std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }

base::Result<void> as_result(const platform::SysStatus& status) {
  if (status) return base::ok();
  return base::fail(status.message());
}

// Writes `text` to `file` through a temporary file beside it and a replacing rename.
bool rewrite_file(const std::filesystem::path& file, std::string_view text) {
  // The pid keeps processes apart: "output_dirs.json" is written as "output_dirs.json.123.tmp" by
  // process 123. Threads of one process share that name, so the caller must hold a lock.
  std::filesystem::path temp = file;
  temp.replace_extension(".json." + std::to_string(::getpid()) + ".tmp");
  platform::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return false;
  // The order matters: the text is on disk and the file closed before the rename, so the old list
  // stays in place until the new one is complete. The first failing step skips the rest.
  const bool written = platform::write_fd(fd, text).ok() && platform::sync_file(fd).ok() && fd.close().ok();
  if (!written || !platform::move_replace(temp, file).ok()) {
    (void)platform::remove_file(temp);
    return false;
  }
  return true;
}

}  // namespace

// ---- StagingFile ----

StagingFile::StagingFile(platform::UniqueFd handle, std::filesystem::path path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

StagingFile::StagingFile(StagingFile&& other) noexcept
    : handle_(std::move(other.handle_)), path_(std::move(other.path_)), committed_(other.committed_) {
  // Moving from an optional leaves it engaged, so without the reset is_open() would still be true
  // for the moved-from record.
  other.handle_.reset();
  other.committed_ = true;  // the moved-from record owns nothing any more
}

StagingFile& StagingFile::operator=(StagingFile&& other) noexcept {
  // Without this check a self-assignment would delete the record's own file in discard().
  if (this != &other) {
    discard();
    handle_ = std::move(other.handle_);
    path_ = std::move(other.path_);
    committed_ = other.committed_;
    other.handle_.reset();
    other.committed_ = true;
  }
  return *this;
}

StagingFile::~StagingFile() { discard(); }

std::optional<platform::UniqueFd> StagingFile::take_handle() noexcept {
  // The move alone would leave handle_ engaged with an empty descriptor; the reset makes a second
  // call return nullopt.
  std::optional<platform::UniqueFd> handle = std::move(handle_);
  handle_.reset();
  return handle;
}

void StagingFile::discard() noexcept {
  // A committed file is only closed. For any other, the removal has already taken the handle, and
  // its error is dropped because a destructor can't report it.
  if (!committed_) (void)remove_temp_file(*this);
  handle_.reset();
}

// ---- names and folders ----

std::filesystem::path resolve_output_dir(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& save_dir) {
  std::error_code ec;
  if (save_dir && std::filesystem::is_directory(*save_dir, ec)) return *save_dir;
  // An empty source and the root "/" both give "."; "/a/b.txt" gives "/a".
  if (source.empty() || !source.has_relative_path()) return ".";
  return source.parent_path();
}

std::string sanitize_staging_extension(std::string_view ext) {
  std::string out;
  for (const char c : ext) {
    // Counts the characters kept, not those read: ".J-P.G" becomes "jpg".
    if (out.size() == 8) break;
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (digit || lower) out += c;
    if (upper) out += static_cast<char>(c - 'A' + 'a');
  }
  return out.empty() ? "tmp" : out;
}

std::string staging_file_name(std::uint32_t pid, std::uint32_t stamp, std::uint16_t counter,
                              std::string_view sanitized_ext) {
  // 8 + 8 + 4 hex digits and the terminating zero fill the 21 bytes exactly. Pid 4660, stamp 1 and
  // counter 10 give "00001234", "00000001" and "000a".
  char digits[21] = {};
  std::snprintf(digits, sizeof digits, "%08x%08x%04x", static_cast<unsigned>(pid), static_cast<unsigned>(stamp),
                static_cast<unsigned>(counter));
  return std::string(kStagingPrefix) + digits + "." + std::string(sanitized_ext);
}

bool check_path_safe(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > kMaxSafePathBytes) return false;
  const std::filesystem::path p(path);
  if (!p.has_relative_path()) return false;  // the root itself has no parent
  // Compares whole components, so "/a/../b" is refused while "/a/..b" passes.
  return std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() == b.native(); }

// ---- staging protocol ----

base::Result<StagingFile> allocate_staging_path(const std::filesystem::path& out_dir, std::string_view ext) {
  const std::string sanitized = sanitize_staging_extension(ext);
  const auto pid = static_cast<std::uint32_t>(::getpid());
  platform::SysStatus last;
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    const auto counter = static_cast<std::uint16_t>(staging_counter.fetch_add(1));
    std::filesystem::path path = out_dir / staging_file_name(pid, staging_stamp(), counter, sanitized);
    platform::CreatedFile created = platform::create_new_file(platform::to_long_path(path));
    if (created.status) return StagingFile(std::move(created.fd), std::move(path));
    // Only a taken name is worth another attempt, since the next counter changes the name. Other
    // errors, such as a missing folder, are returned at once.
    if (!created.status.already_exists()) return base::fail(created.status.message());
    last = created.status;
  }
  return base::fail(last.message());
}

base::Result<void> finish_staging_file(StagingFile& staging) {
  // From here the record holds no handle, whatever the outcome; a second call goes by the path
  // instead.
  std::optional<platform::UniqueFd> handle = staging.take_handle();
  if (handle) {
    const platform::SysStatus synced = platform::sync_file(*handle);
    // Closes even when the sync failed, so the descriptor isn't left open; the sync's error is
    // reported first.
    const platform::SysStatus closed = handle->close();
    return as_result(synced.ok() ? closed : synced);
  }
  // A committed file may no longer be under its staging path, so there is nothing to sync by that
  // name.
  if (staging.committed()) return base::ok();
  return as_result(platform::sync_existing_file(platform::to_long_path(staging.path())));
}

platform::SysStatus detail::commit_with_retries(const std::filesystem::path& from, const std::filesystem::path& to,
                                                const MoveFn& move, const SleepFn& sleep) {
  std::chrono::milliseconds wait = kFirstCommitWait;
  platform::SysStatus status = move(from, to);
  // At most six moves, with waits of 30, 60, 120, 240 and 400 ms between them, 850 ms in all. An
  // existing target isn't a transient error, so it returns without a wait and the caller can
  // choose another name.
  for (int retry = 0; retry < kCommitRetries && !status && is_transient_commit_error(status.code()); ++retry) {
    sleep(wait);
    wait = std::min(wait * 2, kMaxCommitWait);
    status = move(from, to);
  }
  return status;
}

platform::SysStatus commit_staged_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return detail::commit_with_retries(platform::to_long_path(from), platform::to_long_path(to),
                                     platform::move_no_replace, sleep_for);
}

base::Result<void> remove_temp_file(StagingFile& staging) {
  if (staging.committed()) return base::ok();
  // The handle is closed before the file is removed, so it can't be written through this record
  // afterwards.
  if (std::optional<platform::UniqueFd> handle = staging.take_handle()) handle->reset();
  std::chrono::milliseconds wait = kFirstRemoveWait;
  platform::SysStatus status;
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    status = platform::remove_file(platform::to_long_path(staging.path()));
    // A file already gone counts as removed. Success doesn't mark the record, so its destructor
    // comes through here again and ends at this line.
    if (status || status.not_found()) return base::ok();
    sleep_for(wait);
    wait *= 2;
  }
  std::string message =
      "a temporary file couldn't be removed and will be cleaned up later: " + staging.path().string();
  std::fprintf(stderr, "%s (%s)\n", message.c_str(), status.message().c_str());
  // Gives the file up: the destructor would otherwise repeat the waits and the message.
  staging.mark_committed();
  return base::fail(std::move(message));
}

base::Result<void> write_staging_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return as_result(platform::write_existing_file(platform::to_long_path(path), bytes));
}

base::Result<void> write_staging_bytes(const std::filesystem::path& path, std::string_view bytes) {
  return as_result(platform::write_existing_file(platform::to_long_path(path), bytes));
}

// ---- the list of output folders ----

OutputDirsFile OUTPUT_DIRS_FILE;
OutputDirs OUTPUT_DIRS;

bool OutputDirsFile::set(std::filesystem::path path) {
  const std::lock_guard lock(mutex_);
  // The first path wins, so the list can't move to another file midway.
  if (path_) return false;
  path_ = std::move(path);
  return true;
}

std::optional<std::filesystem::path> OutputDirsFile::get() const {
  const std::lock_guard lock(mutex_);
  return path_;
}

void OutputDirs::store(std::vector<std::filesystem::path> dirs) {
  const std::lock_guard lock(mutex_);
  dirs_ = std::move(dirs);
}

bool OutputDirs::loaded() const {
  const std::lock_guard lock(mutex_);
  return dirs_.has_value();
}

std::vector<std::filesystem::path> OutputDirs::snapshot() const {
  const std::lock_guard lock(mutex_);
  return dirs_.value_or(std::vector<std::filesystem::path>{});
}

void OutputDirs::remember(const std::filesystem::path& dir, const OutputDirsFile& file) {
  // Read before taking this list's lock, so the two mutexes are never held together.
  const std::optional<std::filesystem::path> file_path = file.get();
  if (!file_path || !check_path_safe(dir.native())) return;
  const std::lock_guard lock(mutex_);
  if (!dirs_) dirs_.emplace();  // a list never loaded counts as empty
  std::vector<std::filesystem::path>& dirs = *dirs_;
  // A folder already in front needs no rewrite, which spares the disk when many files go to one
  // folder.
  if (!dirs.empty() && same_path(dirs.front(), dir)) return;
  // Removing before inserting keeps entries unique: with A, B, C, remembering B gives B, A, C.
  std::erase_if(dirs, [&dir](const std::filesystem::path& d) { return same_path(d, dir); });
  dirs.insert(dirs.begin(), dir);
  // The oldest folders are at the end, so the cut drops those.
  if (dirs.size() > kMaxDirs) dirs.resize(kMaxDirs);
  (void)rewrite_file(*file_path, output_dirs_json(dirs));
}

namespace {
// Atomic because the setter and the converting threads may differ; null means that this copy's own
// list is used.
std::atomic<OutputDirSink> output_dir_sink{nullptr};
}  // namespace

void send_output_dirs_to(OutputDirSink sink) { output_dir_sink.store(sink); }

void remember_output_dir(const std::filesystem::path& dir) {
  // Loaded once, so the pointer tested is the pointer called.
  if (const OutputDirSink sink = output_dir_sink.load()) {
    sink(dir);
    return;
  }
  OUTPUT_DIRS.remember(dir, OUTPUT_DIRS_FILE);
}

std::string output_dirs_json(const std::vector<std::filesystem::path>& dirs) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::filesystem::path& d : dirs) list.push_back(d.string());
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["dirs"] = std::move(list);
  // Linux paths may hold bytes that aren't UTF-8; the replace handler writes a substitute
  // character where dump() would otherwise throw.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv::convert
