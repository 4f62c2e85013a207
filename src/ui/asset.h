// The page's files, compiled into the program. The window's app scheme and the test
// server both answer from here, so they serve the same bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::ui {

struct Asset {
  std::span<const std::byte> bytes;
  std::string_view mime;
};

// The file at `path` below the page's root ("/index.html", "/assets/index.js"); "/" is
// the page. Only embedded paths answer: there is no file system behind this, so nothing
// like "/../x" can reach outside it.
std::optional<Asset> asset(std::string_view path);

// The content type for a file name, by its extension.
std::string_view mime_type(std::string_view path);

// Every embedded path, sorted.
std::vector<std::string_view> asset_paths();

}  // namespace qv::ui
