#include "kestrevane/parser/docx/package/large_stack.h"

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <vector>

namespace kestrevane::parser::docx::inline package {
namespace {

// Nested content recurses through the reader and the converters; this stack holds the
// deepest document the reader accepts, whatever the calling thread's own stack is.
constexpr std::size_t kParseStackBytes = std::size_t{256} << 20;
// Below this a part's scans take less than the threads they would run on.
constexpr std::size_t kSideBySidePartBytes = std::size_t{128} << 10;

// Set on the threads started here, whose stack is the large one.
thread_local bool on_large_stack = false;

// A thread of its own for each job, ended with it: the reader's threads allocate the
// document model, which a thread kept waiting would hold in its own heap, out of reach of
// the engine's threads, after the model is dropped.
struct Job {
  const std::function<void()>* work = nullptr;
  std::exception_ptr error;
  pthread_t thread{};
  bool started = false;
};

void run_here(Job& job) {
  try {
    (*job.work)();
  } catch (...) {
    job.error = std::current_exception();
  }
}

void* run_job(void* raw) {
  on_large_stack = true;
  run_here(*static_cast<Job*>(raw));
  return nullptr;
}

bool start(Job& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  job.started = pthread_attr_setstacksize(&attributes, kParseStackBytes) == 0 &&
                pthread_create(&job.thread, &attributes, &run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  return job.started;
}

}  // namespace

void run_with_large_stack(const std::function<void()>& work) { run_all_with_large_stacks({&work, 1}); }

void run_all_with_large_stacks(std::span<const std::function<void()>> jobs) {
  std::vector<Job> running(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    running[k].work = &jobs[k];
    if (!start(running[k])) run_here(running[k]);
  }
  for (Job& job : running) {
    if (job.started) pthread_join(job.thread, nullptr);
  }
  for (Job& job : running) {
    if (job.error) std::rethrow_exception(job.error);
  }
}

void run_all_with_large_stacks(std::span<const std::function<void()>> jobs, std::size_t part_bytes) {
  if (!on_large_stack || part_bytes >= kSideBySidePartBytes) {
    run_all_with_large_stacks(jobs);
    return;
  }
  std::vector<Job> running(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    running[k].work = &jobs[k];
    run_here(running[k]);
  }
  for (Job& job : running) {
    if (job.error) std::rethrow_exception(job.error);
  }
}

}  // namespace kestrevane::parser::docx::package
