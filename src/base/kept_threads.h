// A job on a thread kept for later jobs instead of ending with it. A thread that ended
// handed its allocator heap back, which took the allocator millions of instructions for a
// thread that had allocated much; a process that lives for one conversion never pays that.
// What a kept thread frees stays in its heap for its own next jobs, out of other threads'
// reach: jobs whose results live on, or that free little, suit it.
#pragma once

#include <functional>
#include <memory>

namespace qv::base {

// One job on a kept thread, running beside the caller until it is waited for: at the
// latest when this is dropped. Runs on the caller's thread when no thread starts. Its
// exception is dropped with it.
class KeptThreadJob {
 public:
  KeptThreadJob();
  explicit KeptThreadJob(std::function<void()> work);
  KeptThreadJob(KeptThreadJob&&) noexcept;
  KeptThreadJob& operator=(KeptThreadJob&&) noexcept;
  ~KeptThreadJob();

  void wait();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace qv::base
