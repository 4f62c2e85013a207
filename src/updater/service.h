// The updater behind the page's calls: one step at a time on a worker thread, with the
// answers and the download's progress handed back through `post` (the main loop). The
// offer the last check found and the verified download are kept for the next step.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.h"
#include "updater/updater.h"

namespace qv::updater {

class Service {
 public:
  using Post = std::function<void(std::function<void()>)>;
  template <class T>
  using Done = std::function<void(base::Result<T>)>;

  Service(Updater updater, Post post);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Cancels a running transfer and waits for the worker.
  ~Service();

  void check(Done<std::optional<Offer>> done);
  // `version`: the offer's, as the check answered it; empty means the held offer.
  void download(std::string version, FetchProgress progress, Done<bool> done);
  void install(std::string version, Done<bool> done);
  void download_and_install(std::string version, FetchProgress progress, Done<bool> done);

 private:
  // Starts `work` on the worker unless a step is running; `refuse` answers then.
  bool start(std::function<void()> work, const std::function<void()>& refuse);
  base::Result<Offer> held_offer(const std::string& version);
  base::Result<void> fetch(const std::string& version, const FetchProgress& progress);
  base::Result<void> install_held(const std::string& version);
  FetchProgress posted(FetchProgress progress);
  template <class T>
  void answer(const Done<T>& done, base::Result<T> result);

  Updater updater_;
  Post post_;
  std::mutex mutex_;  // guards offer_ and package_
  std::optional<Offer> offer_;
  std::optional<Package> package_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  std::jthread worker_;
};

// The refusal of a step while another runs.
inline constexpr std::string_view kBusyText = "An update step is already running";

}  // namespace qv::updater
