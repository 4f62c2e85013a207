/*
 * Drops the fallback branch of a markup-compatibility block whose choice was already seen, one
 * event at a time, with one flag per open block so that nested blocks don't mix.
 */
#include "convert/richdoc/docs/body_events.h"

namespace qv::convert::richdoc {

bool AlternateContentFilter::keep(const kestrevane::xml::Event& event) {
  using kestrevane::xml::EventKind;
  if (skip_depth_ > 0) {
    // Counts nested tags, so the branch ends at its own end tag.
    if (event.kind == EventKind::Start) ++skip_depth_;
    if (event.kind == EventKind::End) --skip_depth_;
    return false;
  }
  if (event.kind == EventKind::Start) {
    if (event.name == "mc:AlternateContent") {
      choice_read_.push_back(false);
    } else if (event.name == "mc:Choice" && !choice_read_.empty()) {
      choice_read_.back() = true;
    } else if (event.name == "mc:Fallback" && !choice_read_.empty() && choice_read_.back()) {
      skip_depth_ = 1;
      return false;
    }
  } else if (event.kind == EventKind::End && event.name == "mc:AlternateContent" && !choice_read_.empty()) {
    choice_read_.pop_back();
  }
  return true;
}

}  // namespace qv::convert::richdoc
