// The self-updater: asks the update server for its newest version, downloads it, checks
// its signature with the program's key and replaces the program with it, then asks for
// a restart. Nothing is installed unless every step before it succeeded.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "updater/fetch.h"
#include "updater/manifest.h"

namespace qv::updater {

inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMaxProgramBytes = std::uint64_t{1} << 30;

struct Config {
  std::string endpoint;         // https address of the manifest
  std::string pubkey;           // the configured minisign public key
  std::string current_version;  // the running program's version
  std::filesystem::path program;  // the file an update replaces
};

// What the check found: an offer of a newer version, or why there is none.
struct CheckAnswer {
  std::optional<Offer> offer;
  std::string note;  // for "no offer": the server's version and that it is not newer
};

// A downloaded update whose signature verified.
struct Package {
  Offer offer;
  std::vector<unsigned char> archive;
};

// Starts the installed program anew and ends this one.
using Restarter = std::function<base::Result<void>()>;

class Updater {
 public:
  // `ca_file` replaces the system's certificate store; only the tests name one.
  Updater(Config config, Restarter restart, std::optional<std::filesystem::path> ca_file = std::nullopt);

  base::Result<CheckAnswer> check(const std::atomic<bool>* cancel = nullptr) const;
  // Fails unless `offer` is newer than the running version and its archive verifies.
  base::Result<Package> download(const Offer& offer, const FetchProgress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr) const;
  // Verifies `package` again, replaces the program and requests the restart.
  base::Result<void> install(const Package& package) const;

 private:
  base::Result<void> verify(const Package& package) const;

  Config config_;
  Restarter restart_;
  Fetcher fetcher_;
};

}  // namespace qv::updater
