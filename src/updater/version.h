// Semantic versions as the update server announces them ("1.4.0", "2.0.0-rc.1+build.5"),
// ordered by precedence so that only a newer version is ever installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

base::Result<Version> parse_version(std::string_view text);

// Precedence: negative when `a` comes before `b`, 0 when equal (build metadata is ignored).
int compare_versions(const Version& a, const Version& b);

}  // namespace qv::updater
