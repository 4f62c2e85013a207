// Work of the Word reader on threads whose stack holds the deepest document it accepts.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace kestrevane::parser::docx::inline package {

// Runs `work` on a thread of its own with a large stack and waits for it; an exception
// comes back to the caller's thread. Runs it on the caller's thread when no thread starts.
void run_with_large_stack(const std::function<void()>& work);

// Runs the jobs at once, each on such a thread, and waits for all of them; the first
// job's exception (in the order given) comes back to the caller's thread.
void run_all_with_large_stacks(std::span<const std::function<void()>> jobs);

// The same for jobs over `part_bytes` of text each. Called from a job that runs on such a
// thread already, jobs over a short part run there one after the other: a thread started
// and ended for each cost more than its job.
void run_all_with_large_stacks(std::span<const std::function<void()>> jobs, std::size_t part_bytes);

}  // namespace kestrevane::parser::docx::package
