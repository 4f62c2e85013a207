/*
 * Builds and opens the support address, and finds, reads or reveals the third-party notices. The
 * three notices commands share one search, which looks in the resource folder, then the
 * executable's folder, then the working folder and two levels above it. When it finds nothing, the
 * text built into the program stands in, either returned directly or written to the data folder so
 * that there is a file to show.
 */
#include "app/support.h"

#include <sys/stat.h>

#include <array>
#include <limits>
#include <system_error>

#include "app/state_file.h"
#include "base/utf8.h"
#include "platform/folders.h"

namespace qv::app {
namespace {

constexpr std::string_view kProduct = "quintavellora";
constexpr std::string_view kVersion = kAppVersion;
constexpr std::string_view kPlatform = "linux";

// stat follows symbolic links, so a link to a regular file counts and a folder of the same name
// does not.
bool is_plain_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::filesystem::path> first_in(const std::optional<std::filesystem::path>& folder) {
  // An empty folder joined with the file name would give a relative path, looked up in the current
  // directory instead.
  if (!folder || folder->empty()) return std::nullopt;
  for (const std::filesystem::path& candidate : {*folder / kNoticesFileName, *folder / "resources" / kNoticesFileName}) {
    if (is_plain_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> first_above(const std::optional<std::filesystem::path>& working_dir) {
  if (!working_dir) return std::nullopt;
  // From /a/b/c this tries /a/b/c, then /a/b, then /a, so the nearest file wins.
  const std::array<std::filesystem::path, 3> relative = {
      std::filesystem::path(kNoticesFileName), std::filesystem::path("..") / kNoticesFileName,
      std::filesystem::path("..") / ".." / kNoticesFileName};
  for (const std::filesystem::path& candidate : relative) {
    const std::filesystem::path full = *working_dir / candidate;
    if (!is_plain_file(full)) continue;
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::canonical(full, ec);
    // The canonical form removes the ".." parts and links before the path is shown or opened;
    // without it the relative candidate is returned.
    return ec ? candidate : resolved;
  }
  return std::nullopt;
}

}  // namespace

// The parts are joined without percent-encoding, so the constants may hold only characters that
// can stand as they are in a query.
std::string support_address() {
  std::string address(kSupportPage);
  address += "?product=";
  address += kProduct;
  address += "&appVersion=";
  address += kVersion;
  address += "&platform=";
  address += kPlatform;
  return address;
}

base::Result<void> open_support(App& app) {
  const std::string address = support_address();
  // Holds for the address as built above; it fails only if support_address stops starting with the
  // support page.
  if (!address.starts_with(kSupportPage)) return base::fail("Refusing to open an unexpected address.");
  if (auto opened = app.desktop().open_uri(address); !opened) {
    return base::fail("Couldn't open your browser: " + opened.error());
  }
  return base::ok();
}

std::optional<std::filesystem::path> find_third_party_notices(const ProgramPaths& paths) {
  if (auto found = first_in(paths.resource_dir)) return found;
  if (paths.executable) {
    if (auto found = first_in(paths.executable->parent_path())) return found;
  }
  return first_above(paths.working_dir);
}

// For display only: once invalid bytes are replaced, the text may no longer name the file.
std::string display_path(const std::filesystem::path& path) { return base::decode_utf8_lossy(path.native()); }

// A file that cannot be read or is not valid UTF-8 is passed over for the built-in text, so the
// caller gets text without an error case.
std::string get_third_party_notices(App& app) {
  if (const auto found = find_third_party_notices(app.paths())) {
    auto text = read_state_file(*found, std::numeric_limits<std::size_t>::max());
    if (text && base::is_valid_utf8(*text)) return std::move(*text);
  }
  return std::string(built_in_notices());
}

std::optional<std::string> get_third_party_notices_path(App& app) {
  const auto found = find_third_party_notices(app.paths());
  if (!found) return std::nullopt;
  return display_path(*found);
}

base::Result<std::string> reveal_third_party_notices(App& app) {
  if (const auto found = find_third_party_notices(app.paths())) {
    app.desktop().reveal(*found);
    return display_path(*found);
  }
  const auto folder = platform::app_data_folder();
  if (!folder) return base::fail("Unable to access app data directory");
  // The file manager needs a real file, so the built-in text is written out. The write's result is
  // ignored because the check after it decides: a copy left by an earlier call serves as well.
  const std::filesystem::path copy = *folder / kNoticesFileName;
  (void)write_state_file(copy, built_in_notices());
  if (!is_plain_file(copy)) return base::fail("Unable to locate or generate THIRD-PARTY-NOTICES.md");
  app.desktop().reveal(copy);
  return display_path(copy);
}

}  // namespace qv::app
