/*
 * Runs check, download and install requests one at a time on a background thread and posts their
 * outcomes back to the caller's loop. A request passes through start, which claims running_; its
 * work makes the blocking updater_ calls and ends in answer, which releases running_ and posts the
 * callback. A check stores the offer that a download needs, and a download stores the package that
 * an install needs, so the steps have to come in that order.
 */
#include "updater/service.h"

#include <cstdio>

namespace qv::updater {

Service::Service(Updater updater, Post post) : updater_(std::move(updater)), post_(std::move(post)) {}

// cancel_ is handed to the check and the download but not to the install, so an install under way
// is waited for until it ends.
Service::~Service() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

template <class T>
void Service::answer(const Done<T>& done, base::Result<T> result) {
  // Cleared before the post, so a callback that asks for the next step at once is not refused as
  // busy. Each path through a step's work has to end here, or the service would stay busy for
  // good.
  running_ = false;
  post_([done, result = std::move(result)]() mutable { done(std::move(result)); });
}

bool Service::start(std::function<void()> work, const std::function<void()>& refuse) {
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) {
    refuse();
    return false;
  }
  if (worker_.joinable()) worker_.join();  // the last step has answered; its thread is ending
  worker_ = std::jthread(std::move(work));
  return true;
}

FetchProgress Service::posted(FetchProgress progress) {
  FetchProgress out;
  if (progress.started) {
    // The posted closure holds copies of the callback and the number, not `this`, so it doesn't
    // depend on the service when the loop runs it.
    out.started = [this, f = progress.started](std::optional<std::uint64_t> total) { post_([f, total] { f(total); }); };
  }
  if (progress.chunk) {
    out.chunk = [this, f = progress.chunk](std::uint64_t n) { post_([f, n] { f(n); }); };
  }
  return out;
}

void Service::check(Done<std::optional<Offer>> done) {
  start(
      [this, done] {
        auto found = updater_.check(&cancel_);
        if (!found) return answer(done, base::Result<std::optional<Offer>>(std::move(found).take_error()));
        if (!found->offer) std::fprintf(stderr, "%s\n", found->note.c_str());
        {
          const std::lock_guard lock(mutex_);
          offer_ = found->offer;
          // A package survives a repeated check only while the same version is on offer: with
          // 1.4.0 downloaded, a check that finds 1.5.0 drops it. A failed check returned earlier
          // and leaves both values as they were.
          if (!offer_ || (package_ && package_->offer.version != offer_->version)) package_.reset();
        }
        answer(done, base::Result<std::optional<Offer>>(found->offer));
      },
      [this, done] { post_([done] { done(base::fail(std::string(kBusyText))); }); });
}

base::Result<Offer> Service::held_offer(const std::string& version) {
  const std::lock_guard lock(mutex_);
  if (!offer_ || (!version.empty() && offer_->version != version)) {
    return base::fail("No update to version " + (version.empty() ? std::string("?") : version) +
                      " is on offer; check for updates first");
  }
  return *offer_;
}

base::Result<void> Service::fetch(const std::string& version, const FetchProgress& progress) {
  auto offer = held_offer(version);
  if (!offer) return std::move(offer).take_error();
  auto package = updater_.download(*offer, posted(progress), &cancel_);
  if (!package) return std::move(package).take_error();
  const std::lock_guard lock(mutex_);
  // Stored only after the download succeeded, so a failed one keeps the earlier package.
  package_ = std::move(*package);
  return base::ok();
}

base::Result<void> Service::install_held(const std::string& version) {
  std::optional<Package> package;
  {
    const std::lock_guard lock(mutex_);
    // Copied so that the lock is not held during the install.
    if (package_ && (version.empty() || package_->offer.version == version)) package = package_;
  }
  if (!package) return base::fail("The update to version " + version + " has not been downloaded");
  return updater_.install(*package);
}

void Service::download(std::string version, FetchProgress progress, Done<bool> done) {
  start(
      [this, version, progress, done] {
        auto fetched = fetch(version, progress);
        answer(done, fetched ? base::Result<bool>(true) : base::Result<bool>(std::move(fetched).take_error()));
      },
      [this, done] { post_([done] { done(base::fail(std::string(kBusyText))); }); });
}

void Service::install(std::string version, Done<bool> done) {
  start(
      [this, version, done] {
        auto installed = install_held(version);
        answer(done, installed ? base::Result<bool>(true) : base::Result<bool>(std::move(installed).take_error()));
      },
      [this, done] { post_([done] { done(base::fail(std::string(kBusyText))); }); });
}

void Service::download_and_install(std::string version, FetchProgress progress, Done<bool> done) {
  start(
      [this, version, progress, done] {
        auto fetched = fetch(version, progress);
        if (!fetched) return answer(done, base::Result<bool>(std::move(fetched).take_error()));
        // running_ is still set here, so no other step can have replaced the package just fetched.
        auto installed = install_held(version);
        answer(done, installed ? base::Result<bool>(true) : base::Result<bool>(std::move(installed).take_error()));
      },
      [this, done] { post_([done] { done(base::fail(std::string(kBusyText))); }); });
}

}  // namespace qv::updater
