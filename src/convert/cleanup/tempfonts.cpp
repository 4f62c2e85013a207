/*
 * Removes leftover font folders from the temporary folder, using the process id in each folder's
 * name to find out whether its owner still runs. cleanup_font_folders filters by name, type, age
 * and owner, and remove_font_folder then checks the contents before it deletes. Doubt at any step
 * leaves the folder in place. The budget is charged for entries of the temporary folder, not for
 * the files inside a font folder.
 */
#include "convert/cleanup/tempfonts.h"

#include <unistd.h>

#include <array>
#include <vector>

#include "base/utf8.h"
#include "convert/cleanup/cleanup_dir.h"

namespace qv::convert::cleanup {
namespace {

constexpr std::array<std::string_view, 2> kFolderPrefixes = {"kestrevane-docx-fonts-", "kestrevane-pptx-fonts-"};
// Digit limits for the three fields in name order; ten digits are enough for any 32-bit process
// id.
constexpr std::array<std::size_t, 3> kFieldMaxDigits = {10, 40, 20};

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The paths of the folder's entries, or nothing when one of them is not an old font file.
std::optional<std::vector<std::filesystem::path>> stale_font_files(const std::filesystem::path& folder) {
  DirReader dir(folder);
  if (!dir.ok()) return std::nullopt;
  std::vector<std::filesystem::path> files;
  errno = 0;
  while (const auto name = dir.next()) {
    if (!base::is_valid_utf8(*name) || !is_font_file_name(*name)) return std::nullopt;
    std::filesystem::path path = folder / *name;
    const auto st = entry_stat(path);
    if (!st || S_ISDIR(st->st_mode) || S_ISLNK(st->st_mode) || !older_than_two_hours(st->st_mtim)) {
      return std::nullopt;
    }
    files.push_back(std::move(path));
    // A readdir that reaches the end leaves errno alone, so a value set by this turn's checks
    // would look like a read error after the loop.
    errno = 0;
  }
  // readdir ends with an error as it ends with the last entry; only errno tells them apart.
  if (errno != 0) return std::nullopt;
  return files;
}

void remove_font_folder(const std::filesystem::path& folder) {
  // The whole folder is checked before the first file goes, so one unexpected entry leaves it
  // untouched. An empty folder gives an empty list and is simply removed.
  const auto files = stale_font_files(folder);
  if (!files) return;
  for (const std::filesystem::path& file : *files) {
    if (::unlink(file.c_str()) != 0) return;
  }
  (void)::rmdir(folder.c_str());
}

}  // namespace

std::optional<std::uint32_t> font_folder_owner(std::string_view name) {
  bool prefixed = false;
  for (std::string_view prefix : kFolderPrefixes) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      prefixed = true;
      break;
    }
  }
  if (!prefixed) return std::nullopt;
  std::array<std::string_view, 3> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t dash = name.find('-');
    const bool last = i + 1 == fields.size();
    // A dash must follow the first two fields and not the third: "12-345-6" passes, while "12-345"
    // fails at the second field and "12-345-6-7" at the third.
    if (last != (dash == std::string_view::npos)) return std::nullopt;
    fields[i] = name.substr(0, dash);
    if (!all_digits(fields[i]) || fields[i].size() > kFieldMaxDigits[i]) return std::nullopt;
    if (!last) name.remove_prefix(dash + 1);
  }
  std::uint64_t pid = 0;
  for (char c : fields[0]) pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  // Ten digits can reach 9999999999, which fits the 64-bit sum but not a 32-bit id; a plain cast
  // would name some other process.
  if (pid > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(pid);
}

bool is_font_file_name(std::string_view name) {
  // In "font-0001.ttf" the digits take positions 5 to 8, the dot 9 and the extension 10 to 12; the
  // size test makes these positions valid.
  if (name.size() != 13 || !name.starts_with("font-") || name[9] != '.') return false;
  if (!all_digits(name.substr(5, 4))) return false;
  const std::string_view ext = name.substr(10);
  return ext == "ttf" || ext == "otf" || ext == "ttc";
}

void cleanup_font_folders(const std::filesystem::path& temp_folder, CleanupBudget& budget, std::uint32_t own_pid,
                          const LivenessTest& liveness) {
  DirReader dir(temp_folder);
  if (!dir.ok()) return;
  while (const auto name = dir.next()) {
    if (!budget.spend()) return;
    if (!base::is_valid_utf8(*name)) continue;
    const auto pid = font_folder_owner(*name);
    if (!pid) continue;
    const std::filesystem::path folder = temp_folder / *name;
    const auto st = entry_stat(folder);
    // The entry's own metadata is used, so a link to a folder is passed over. These tests come
    // first, so liveness is asked only about old folders of other processes.
    if (!st || !S_ISDIR(st->st_mode) || !older_than_two_hours(st->st_mtim) || *pid == own_pid) continue;
    const platform::Liveness alive = liveness(*pid);
    // The id may have been reused, so an owner running another program counts as ended; any other
    // answer keeps the folder.
    if (alive != platform::Liveness::Gone && alive != platform::Liveness::OtherProgram) continue;
    remove_font_folder(folder);
  }
}

}  // namespace qv::convert::cleanup
