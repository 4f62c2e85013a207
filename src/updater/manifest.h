// The update server's answer at ".../quintavellora/latest.json":
//   {"version": "0.3.0", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "format": "gzip",
//                                   "size": 12345, "signature": "<minisign text or its Base64>"}}}
// "gzip" is the only format: the program file itself, gzip-compressed. "size" is optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::updater {

inline constexpr std::string_view kFormatGzip = "gzip";

struct Offer {
  std::string version;
  std::string notes;  // may be empty
  std::string date;   // may be empty
  std::string url;
  std::string format;
  std::optional<std::uint64_t> size;
  std::string signature;
};

// The platform key of this build ("linux-x86_64", "linux-aarch64").
std::string_view current_platform();

// The offer for `platform` in the manifest text.
base::Result<Offer> parse_manifest(std::string_view text, std::string_view platform);

}  // namespace qv::updater
