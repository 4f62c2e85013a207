// Work of the Word reader on threads whose stack holds the deepest document it accepts.
#pragma once

#include <functional>
#include <span>

namespace kestrevane::parser::docx::inline package {

// Runs `work` on a thread of its own with a large stack and waits for it; an exception
// comes back to the caller's thread. Runs it on the caller's thread when no thread starts.
void run_with_large_stack(const std::function<void()>& work);

// Runs the jobs at once, each on such a thread, and waits for all of them; the first
// job's exception (in the order given) comes back to the caller's thread.
void run_all_with_large_stacks(std::span<const std::function<void()>> jobs);

}  // namespace kestrevane::parser::docx::package
