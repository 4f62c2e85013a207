#include "kestrevane/model/run_joining.h"

#include <utility>

namespace kestrevane::model {
namespace {

bool plain(const Run& run) { return !run.footnote && !run.text_box && !run.math; }

bool prints_alike(const Run& a, const Run& b) {
  return plain(a) && plain(b) && a.style == b.style && a.link == b.link;
}

}  // namespace

void join_alike_runs(std::vector<Run>& runs) {
  if (runs.size() < 2) return;
  std::size_t kept = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (prints_alike(runs[kept], runs[i])) {
      runs[kept].text += runs[i].text;
    } else if (++kept != i) {
      runs[kept] = std::move(runs[i]);
    }
  }
  runs.resize(kept + 1);
}

}  // namespace kestrevane::model
