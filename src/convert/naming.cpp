/*
 * Builds numbered names and moves the staged file to the first one that is free. The look
 * beforehand only skips names known to be taken; the move itself settles a race.
 */
#include "convert/naming.h"


#include "convert/common/message.h"
#include "platform/files.h"

namespace qv::convert {

std::string output_file_name(std::string_view stem, std::string_view target, std::uint32_t attempt) {
  if (attempt == 0) return message("{}.{}", stem, target);
  return message("{} ({}).{}", stem, attempt, target);
}

bool name_taken(const std::filesystem::path& candidate) { return platform::path_entry_exists(candidate); }

base::Result<std::filesystem::path> commit_under_free_name(StagingFile& staging, const std::filesystem::path& out_dir,
                                                           std::string_view stem, std::string_view target,
                                                           const NameTakenFn& taken) {
  for (std::uint32_t k = 0; k < kMaxNameAttempts; ++k) {
    std::filesystem::path candidate = out_dir / output_file_name(stem, target, k);
    if (taken(candidate)) continue;
    const platform::SysStatus moved = commit_staged_file(staging.path(), candidate);
    if (moved) {
      staging.mark_committed();
      return candidate;
    }
    // Only a name taken since the look leads to the next number; another failure ends the search
    // with its own message, and the staging file stays uncommitted.
    if (!moved.already_exists()) return base::fail(moved.message());
  }
  return base::fail("no free output name");
}

}  // namespace qv::convert
