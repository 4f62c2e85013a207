/*
 * Finds the page's embedded files by path and gives each its content type. asset matches the path
 * against a list, takes the bytes at the same position in the embedded data and asks mime_type for
 * the type.
 */
#include "ui/asset.h"

#include <array>
#include <utility>

#include "embedded/ui_web.h"

namespace qv::ui {
namespace {

// Position i here must describe files()[i]; a different order would serve one file's bytes under
// another's name.
constexpr std::string_view kPaths[] = {
#include "asset_paths.inc"
};

struct MimeEntry {
  std::string_view ext;
  std::string_view mime;
};

constexpr std::array kMimes = {
    MimeEntry{".html", "text/html; charset=utf-8"},
    MimeEntry{".css", "text/css; charset=utf-8"},
    MimeEntry{".js", "text/javascript; charset=utf-8"},
    MimeEntry{".mjs", "text/javascript; charset=utf-8"},
    MimeEntry{".json", "application/json"},
    MimeEntry{".svg", "image/svg+xml"},
    MimeEntry{".png", "image/png"},
    MimeEntry{".ico", "image/x-icon"},
    MimeEntry{".woff2", "font/woff2"},
    MimeEntry{".txt", "text/plain; charset=utf-8"},
};

}  // namespace

// Only a dot in the last path segment counts, so "/a.b/file" has no extension and gets the binary
// fallback. The match is case-sensitive.
std::string_view mime_type(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const MimeEntry& entry : kMimes) {
      if (entry.ext == ext) return entry.mime;
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const auto files = embedded::ui_web::files();
  // Stops at the shorter of the two lists, so a path without data is not found.
  for (std::size_t i = 0; i < std::size(kPaths) && i < files.size(); ++i) {
    if (kPaths[i] == path) return Asset{files[i].data, mime_type(path)};
  }
  return std::nullopt;
}

std::vector<std::string_view> asset_paths() { return {std::begin(kPaths), std::end(kPaths)}; }

}  // namespace qv::ui
