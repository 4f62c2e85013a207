// The long-path form of a path handed to the operating system. Linux takes every path
// as it is; the rule of the Windows build stays here as a pure function so that the port
// has it ready and tested.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::platform {

// The Windows rule on UTF-16 text: an absolute path of at least 240 units that does not
// start with \\?\ gets the prefix (\\?\UNC\ for a \\server\share path) and backslashes
// for its slashes; anything else stays as it is. No terminating NUL is added here.
std::u16string windows_long_path(std::u16string_view path);

// The path this platform's calls take: unchanged on Linux.
inline const std::filesystem::path& to_long_path(const std::filesystem::path& path) { return path; }

}  // namespace qv::platform
