/*
 * Deletes old staging files from a list of folders, taking the folders in order until the list,
 * the folder limit or the budget ends. The budget is shared by all the folders, and each entry
 * read costs one unit whether or not its name matches. An entry goes only if its name has the
 * exact staging form, it is neither a folder nor a link, and it is at least two hours old.
 */
#include "convert/cleanup/cleanup_staging.h"

#include <unistd.h>

#include "base/utf8.h"
#include "convert/cleanup/cleanup_dir.h"

namespace qv::convert::cleanup {
namespace {

constexpr std::string_view kPrefix = ".zamq-";
constexpr std::size_t kHexDigits = 20;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, so a remembered folder may itself be a link; entry_stat, used on the
  // entries, does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void clean_folder(const std::filesystem::path& folder, CleanupBudget& budget, bool& spent) {
  if (!is_folder(folder)) return;
  DirReader dir(folder);
  if (!dir.ok()) return;
  while (const auto name = dir.next()) {
    if (!budget.spend()) {
      // Tells the caller to stop as well, rather than open the next folder with nothing left to
      // spend.
      spent = true;
      return;
    }
    if (!base::is_valid_utf8(*name) || !is_staging_file_name(*name)) continue;
    const std::filesystem::path path = folder / *name;
    const auto st = entry_stat(path);
    if (!st || S_ISDIR(st->st_mode) || S_ISLNK(st->st_mode)) continue;
    if (older_than_two_hours(st->st_mtim)) (void)::unlink(path.c_str());
  }
}

}  // namespace

bool is_staging_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  // Room for the digits, the dot and one extension character, 22 in all, which keeps the indexing
  // below in range.
  if (name.size() < kHexDigits + 2) return false;
  for (std::size_t i = 0; i < kHexDigits; ++i) {
    if (!is_lower_hex(name[i])) return false;
  }
  if (name[kHexDigits] != '.') return false;
  const std::string_view ext = name.substr(kHexDigits + 1);
  if (ext.empty() || ext.size() > 8) return false;
  for (char c : ext) {
    if (!is_ascii_alnum(c)) return false;
  }
  return true;
}

void cleanup_staging_files(const std::vector<std::filesystem::path>& folders, CleanupBudget& budget) {
  bool spent = false;
  for (std::size_t i = 0; i < folders.size() && i < kCleanupMaxFolders && !spent; ++i) {
    clean_folder(folders[i], budget, spent);
  }
}

}  // namespace qv::convert::cleanup
