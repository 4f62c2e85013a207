// The conversions the program offers: the targets of each source type, and the one rule
// by which a file's extension is read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::convert {

struct Target {
  std::string_view ext;
  std::string_view label;
  std::string_view category;  // "image", "doc", "sheet", "data" or "compress"
  bool available = true;

  bool operator==(const Target&) const = default;
};

// The extension after the file name's last dot, lower-cased with full Unicode rules, with
// "tif" read as "tiff" and "jpeg" as "jpg"; empty when there is none or it is not UTF-8.
std::string normalize_extension(const std::filesystem::path& path);

// The targets of a normalised source extension, in the order the user sees them; empty
// for an extension the program does not convert.
std::vector<Target> targets_for_extension(std::string_view ext);

// One of the nine spellings of an image source ("jpeg" and "tif" among them).
bool is_image_extension(std::string_view ext);

}  // namespace qv::convert
