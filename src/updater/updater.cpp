/*
 * Takes an update from the server's manifest to a replaced program in three calls: check yields an
 * Offer, download turns it into a Package, and install writes that to disk and restarts. Nothing
 * is remembered between the calls; the caller carries the values from one to the next. For that
 * reason download and install compare the versions again and both go through verify, instead of
 * relying on the call before.
 */
#include "updater/updater.h"

#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace qv::updater {
namespace {

// Whether `offered` is newer than `current`, or why not.
base::Result<bool> is_newer(const std::string& offered, const std::string& current) {
  // The two versions are parsed separately so that the error tells whether the server's or the
  // installed one is at fault.
  const auto a = parse_version(offered);
  if (!a) return base::fail("The update server offers an unreadable version: " + a.error());
  const auto b = parse_version(current);
  if (!b) return base::fail("The installed version is unreadable: " + b.error());
  return compare_versions(*a, *b) > 0;
}

std::string not_newer_text(const std::string& offered, const std::string& current) {
  return "Version " + offered + " on offer is not newer than the installed version " + current +
         "; nothing was installed";
}

}  // namespace

Updater::Updater(Config config, Restarter restart, std::optional<std::filesystem::path> ca_file)
    : config_(std::move(config)), restart_(std::move(restart)), fetcher_(std::move(ca_file)) {}

base::Result<CheckAnswer> Updater::check(const std::atomic<bool>* cancel) const {
  const auto body = fetcher_.get(config_.endpoint, kMaxManifestBytes, {}, cancel);
  if (!body) return base::fail(body.error());
  // A view into `body`, which has to stay alive while the manifest is parsed.
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  auto offer = parse_manifest(text, current_platform());
  if (!offer) return std::move(offer).take_error();
  const auto newer = is_newer(offer->version, config_.current_version);
  if (!newer) return base::fail(newer.error());
  // Being up to date is a successful answer with a note here, whereas download and install treat
  // the same case as an error.
  if (!*newer) return CheckAnswer{std::nullopt, not_newer_text(offer->version, config_.current_version)};
  return CheckAnswer{std::move(*offer), {}};
}

base::Result<Package> Updater::download(const Offer& offer, const FetchProgress& progress,
                                        const std::atomic<bool>* cancel) const {
  const auto newer = is_newer(offer.version, config_.current_version);
  if (!newer) return base::fail(newer.error());
  if (!*newer) return base::fail(not_newer_text(offer.version, config_.current_version));
  // A declared size tightens the limit: an offer of 10 MB is fetched with a limit of 10 MB, one
  // without a size with 512 MB. A declared size above 512 MB is refused below, before anything is
  // requested.
  const std::uint64_t limit = offer.size ? std::min(*offer.size, kMaxArchiveBytes) : kMaxArchiveBytes;
  if (offer.size && *offer.size > kMaxArchiveBytes) {
    return base::fail("The update is larger than " + std::to_string(kMaxArchiveBytes >> 20) + " MB");
  }
  auto archive = fetcher_.get(offer.url, limit, progress, cancel);
  if (!archive) return std::move(archive).take_error();
  if (offer.size && archive->size() != *offer.size) return base::fail("The download ended early: " + offer.url);
  Package package{offer, std::move(*archive)};
  // The archive leaves this method only after its signature verified.
  if (auto verified = verify(package); !verified) return std::move(verified).take_error();
  return package;
}

base::Result<void> Updater::verify(const Package& package) const {
  const auto key = parse_public_key(config_.pubkey);
  if (!key) return base::fail(key.error() + "; nothing was installed");
  if (auto good = verify_signature(package.archive, package.offer.signature, *key); !good) {
    return base::fail(good.error() + "; nothing was installed");
  }
  return base::ok();
}

base::Result<void> Updater::install(const Package& package) const {
  const auto newer = is_newer(package.offer.version, config_.current_version);
  if (!newer) return base::fail(newer.error());
  if (!*newer) return base::fail(not_newer_text(package.offer.version, config_.current_version));
  // Package is a plain struct that a caller can fill or change, so the very bytes about to be
  // installed are checked once more.
  if (auto verified = verify(package); !verified) return verified;
  if (auto installed = install_program(package.archive, config_.program, kMaxProgramBytes); !installed) {
    return base::fail(installed.error() + "; the installed program is unchanged");
  }
  // The program has been replaced by now, and a failed restart doesn't undo that; the error says
  // so.
  if (auto restarted = restart_(); !restarted) {
    return base::fail("The update is installed but the program couldn't restart: " + restarted.error());
  }
  return base::ok();
}

}  // namespace qv::updater
