/*
 * Works out folder locations from the environment first, then from defaults. The temporary folder
 * is only named, without a check that it exists, while the data folder is created where needed and
 * confirmed to be a directory before it is returned.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/sys_error.h"

namespace qv::platform {
namespace {

constexpr const char* kAppFolderName = "app.quintavellora.desktop";

// An environment value that names an absolute path; relative values are ignored, as the
// base-directory rules ask.
std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values all give an empty path, which callers take as the sign to
  // fall back.
  if (value == nullptr || value[0] != '/') return {};
  return std::filesystem::path(value);
}

std::filesystem::path home_folder() {
  if (std::filesystem::path home = absolute_env("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give, hence the fixed size. The strings in entry
  // point into this buffer, so the path is copied out before it goes.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return {};
}

}  // namespace

std::filesystem::path temp_folder() {
  if (std::filesystem::path tmp = absolute_env("TMPDIR"); !tmp.empty()) return tmp;
  return "/tmp";
}

base::Result<std::filesystem::path> app_data_folder() {
  std::filesystem::path base = absolute_env("XDG_DATA_HOME");
  if (base.empty()) {
    const std::filesystem::path home = home_folder();
    if (home.empty()) return base::fail("the home folder could not be determined");
    base = home / ".local" / "share";
  }
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (ec) return base::fail(ec.message());
  std::filesystem::path folder = base / kAppFolderName;
  // The mode applies only to a folder made here; an existing one keeps its own. EEXIST also covers
  // a plain file of that name, so the directory check below is still needed.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return base::fail(error_text(errno));
  if (!std::filesystem::is_directory(folder, ec)) {
    return base::fail(ec ? ec.message() : error_text(ENOTDIR));
  }
  return folder;
}

}  // namespace qv::platform
