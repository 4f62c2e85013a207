/*
 * Maps the shell's custom URIs to content held in the binary. A URI is first split and checked
 * against the expected scheme and host, which yields a path; that path is then looked up among the
 * built-in assets. Build switches choose the source: the interface's own assets when they are
 * linked, otherwise a small test page if that was embedded. Unknown URIs and paths come back as an
 * empty optional.
 */
#include "shell/assets.h"

#include <glib.h>

#include <array>
#include <iterator>
#include <memory>

#if defined(QV_SHELL_UI_ASSETS)
#if __has_include("ui/assets.h")
#include "ui/assets.h"
#elif __has_include("ui/asset.h")
#include "ui/asset.h"
#else
#error "qv_ui is linked but declares no asset accessor (ui/assets.h)"
#endif
#endif
#if defined(QV_SHELL_TEST_PAGE)
#include "embedded/shell_test_page.h"
#endif

namespace qv::shell {
namespace {

struct UriParts {
  std::string scheme;
  std::string host;
  std::string path;
};

std::optional<UriParts> parse_uri(std::string_view uri) {
  // The view need not end in a NUL, so a temporary string supplies the terminated text GLib
  // expects.
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  // Releases the parsed URI on every return path. The pointers read from it below belong to it,
  // which is why the result holds copies.
  const std::unique_ptr<GUri, decltype(&g_uri_unref)> owner(parsed, g_uri_unref);
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  // A port or user part makes it another origin.
  if (g_uri_get_port(parsed) != -1 || g_uri_get_userinfo(parsed) != nullptr) return std::nullopt;
  // A URI without an authority has a null host, and std::string cannot be built from a null
  // pointer.
  return UriParts{scheme ? scheme : "", host ? host : "", path ? path : ""};
}

#if defined(QV_SHELL_TEST_PAGE)
std::string mime_of(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}
#endif

}  // namespace

std::optional<std::string> app_asset_path(std::string_view uri) {
  const auto parts = parse_uri(uri);
  if (!parts || parts->scheme != "qv" || parts->host != "app") return std::nullopt;
  if (parts->path.empty() || parts->path == "/") return std::string("/index.html");
  return parts->path;
}

bool is_icon_uri(std::string_view uri) {
  const auto parts = parse_uri(uri);
  if (!parts || parts->scheme != "qv-icon" || parts->host != "icon") return false;
  // The bare host, the root and the named file all stand for the same icon; any other path is
  // refused.
  return parts->path.empty() || parts->path == "/" || parts->path == "/custom_icon.png";
}

std::optional<ServedAsset> find_asset(std::string_view path) {
#if defined(QV_SHELL_UI_ASSETS)
  const auto found = qv::ui::asset(path);
  if (!found) return std::nullopt;
  const auto& bytes = found->bytes;
  ServedAsset served;
  served.bytes.assign(reinterpret_cast<const char*>(std::data(bytes)), std::size(bytes));
  served.mime = std::string(found->mime);
  return served;
#else
  // Without the interface assets the test page is the only source, and if that is not built in
  // either, every lookup finds nothing.
  return find_test_page_asset(path);
#endif
}

// Tells whether find_test_page_asset can find anything in this build, since both depend on the
// same switch.
bool has_test_page() {
#if defined(QV_SHELL_TEST_PAGE)
  return true;
#else
  return false;
#endif
}

std::optional<ServedAsset> find_test_page_asset([[maybe_unused]] std::string_view path) {
#if defined(QV_SHELL_TEST_PAGE)
  // Pairs each served path with its name in the embedded data. Matching is exact, so "/" finds
  // nothing here and has to be turned into "/index.html" beforehand, as app_asset_path does.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTable{{
      {"/index.html", "index.html"},
      {"/assets/index.js", "index.js"},
      {"/assets/index.css", "index.css"},
  }};
  for (const auto& [served_path, file] : kTable) {
    if (served_path != path) continue;
    const auto data = qv::embedded::shell_test_page::file(file);
    return ServedAsset{std::string(reinterpret_cast<const char*>(data.data()), data.size()), mime_of(path)};
  }
#endif
  return std::nullopt;
}

}  // namespace qv::shell
