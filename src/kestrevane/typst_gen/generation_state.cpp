/*
 * Keeps two per-thread values that scope objects set on construction and put back on destruction,
 * so nested scopes must end in reverse order, on the thread that opened them.
 */
#include "kestrevane/typst_gen/generation_state.h"

#include <utility>

namespace kestrevane::typst_gen {
namespace {

// Work handed to another thread starts again from 0 there.
std::uint64_t& slide_count_slot() {
  thread_local std::uint64_t count = 0;
  return count;
}

bool& slide_content_slot() {
  thread_local bool on = false;
  return on;
}

}  // namespace

std::uint64_t leading_slide_count() { return slide_count_slot(); }
bool slide_content_flag() { return slide_content_slot(); }

LeadingSlideCountScope::LeadingSlideCountScope(std::uint64_t count)
    : previous_(std::exchange(slide_count_slot(), count)) {}
LeadingSlideCountScope::~LeadingSlideCountScope() { slide_count_slot() = previous_; }

SlideContentScope::SlideContentScope(bool on) : previous_(std::exchange(slide_content_slot(), on)) {}
SlideContentScope::~SlideContentScope() { slide_content_slot() = previous_; }

}  // namespace kestrevane::typst_gen
