// What the app scheme and the icon scheme serve.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

struct ServedAsset {
  std::string bytes;
  std::string mime;
};

// The asset path a "qv://app/..." address names ("/" is the page), or nothing for an
// address off the app's origin.
std::optional<std::string> app_asset_path(std::string_view uri);

// Whether the address names the custom icon, the one file the icon scheme serves.
bool is_icon_uri(std::string_view uri);

using AssetSource = std::optional<ServedAsset> (*)(std::string_view path);

// The page's assets, compiled into the program.
std::optional<ServedAsset> find_asset(std::string_view path);

// The small page that exercises the bridge, where the build has it; nothing otherwise.
std::optional<ServedAsset> find_test_page_asset(std::string_view path);
bool has_test_page();

}  // namespace qv::shell
