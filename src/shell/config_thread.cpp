/*
 * Runs a factory on a thread with a larger fixed stack, blocks until it ends, and returns its
 * context or an error, with one Job on the caller's stack carrying data both ways.
 */
#include "shell/config_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace qv::shell {
namespace {

struct Job {
  const std::function<ui::AppContext()>* make;
  std::optional<ui::AppContext> context;
  std::string failure;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  // An exception leaving a thread's start function would end the process, so both handlers turn it
  // into text and leave the context empty, which is what the caller tests.
  try {
    job->context.emplace((*job->make)());
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::variant<ui::AppContext, ConfigError> make_context_on_thread(const std::function<ui::AppContext()>& make) {
  Job job{&make, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return ConfigError{ConfigFailure::cannot_start,
                       std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)};
  }
  // At 14 characters the name fits Linux's limit of 15.
  pthread_setname_np(thread, "qv-make-config");
  // The thread writes into the local job, so the join must come before the job is read or goes out
  // of scope.
  pthread_join(thread, nullptr);
  if (!job.context) return ConfigError{ConfigFailure::failed_inside, job.failure};
  return std::move(*job.context);
}

}  // namespace qv::shell
