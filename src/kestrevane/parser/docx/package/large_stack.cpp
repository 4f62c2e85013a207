#include "kestrevane/parser/docx/package/large_stack.h"

#include <cstddef>

#include "base/kept_threads.h"

namespace kestrevane::parser::docx::inline package {
namespace {

// Nested content recurses through the reader and the converters; this stack holds the
// deepest document the reader accepts, whatever the calling thread's own stack is.
constexpr std::size_t kParseStackBytes = std::size_t{256} << 20;

}  // namespace

void run_with_large_stack(const std::function<void()>& work) { run_all_with_large_stacks({&work, 1}); }

void run_all_with_large_stacks(std::span<const std::function<void()>> jobs) {
  qv::base::run_on_kept_threads(jobs, kParseStackBytes);
}

}  // namespace kestrevane::parser::docx::package
