// HTTPS downloads with libcurl. Peer and host verification are always on; tests may name
// a CA file to trust instead of the system's store, and nothing else changes that.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::updater {

struct FetchProgress {
  // Once, before the first chunk: the announced length, if any.
  std::function<void(std::optional<std::uint64_t> total)> started;
  std::function<void(std::uint64_t chunk)> chunk;
};

class Fetcher {
 public:
  explicit Fetcher(std::optional<std::filesystem::path> ca_file = std::nullopt);

  // The body of `url` (https only, redirects included), at most `max_bytes` long. A
  // response cut short of its announced length fails. `cancel` ends the transfer early.
  base::Result<std::vector<unsigned char>> get(const std::string& url, std::uint64_t max_bytes,
                                               const FetchProgress& progress = {},
                                               const std::atomic<bool>* cancel = nullptr) const;

 private:
  std::optional<std::filesystem::path> ca_file_;
};

}  // namespace qv::updater
