#include "kestrevane/typst_gen/blocks/block_runs.h"

namespace kestrevane::typst_gen {

BlockRuns::Sequence::Sequence(BlockRuns* runs, bool top_level) {
  if (!runs || !top_level) return;
  counted_ = runs;
  // A sequence written inside another's block has runs of its own only inside that one's.
  if (runs->depth_++ == 0) runs_ = runs;
}

BlockRuns::Sequence::~Sequence() {
  if (counted_) --counted_->depth_;
}

void BlockRuns::Sequence::between(std::size_t end, std::size_t begin, bool open_scope) {
  if (!runs_ || open_scope) return;
  std::optional<std::size_t>& open = runs_->open_;
  if (open && end - *open < kRunBytes) return;
  if (open && end > *open) runs_->add(*open, end);
  open = begin;
}

void BlockRuns::Sequence::finish(std::size_t end) {
  if (!runs_) return;
  std::optional<std::size_t>& open = runs_->open_;
  if (open && end > *open) runs_->add(*open, end);
  open.reset();
}

void BlockRuns::add(std::size_t begin, std::size_t end) {
  runs_.push_back({begin, end});
  if (!sink_ || !*sink_ || !markup_ || end > markup_->size()) return;
  // A markup too short to be read in parts is read whole: runs parsed ahead for it were
  // work thrown away, on the core the writer could use. The first runs wait, as written,
  // until the markup is long enough to be read in parts.
  waiting_.push_back({runs_.size() - 1, markup_->substr(begin, end - begin)});
  if (markup_->size() < kPartsFromBytes) return;
  for (const WaitingRun& run : waiting_) (*sink_)(run.index, run.text);
  waiting_.clear();
}

markup::MarkupParts BlockRuns::parts(std::size_t bindings_at, std::size_t bindings_bytes,
                                     std::size_t markup_bytes) && {
  markup::MarkupParts parts;
  // A short markup reads faster as one source than as parts and their imports.
  if (markup_bytes < kPartsFromBytes || runs_.empty()) return parts;
  parts.definitions_end = bindings_at + bindings_bytes;
  parts.block_runs.reserve(runs_.size());
  for (const markup::BlockRun& run : runs_) {
    // Every run follows the preamble; one that did not would be written before the
    // bindings it uses.
    if (run.begin < bindings_at) return markup::MarkupParts{};
    parts.block_runs.push_back({run.begin + bindings_bytes, run.end + bindings_bytes});
  }
  return parts;
}

}  // namespace kestrevane::typst_gen
