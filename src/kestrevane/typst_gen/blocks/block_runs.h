// Runs of whole top-level blocks of the flowing sections, which the engine may read and
// evaluate as sources of their own, side by side (see markup::MarkupParts).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::typst_gen {

class BlockRuns {
 public:
  // Markup a run reaches before it may end: enough for a part to be worth its own source.
  static constexpr std::size_t kRunBytes = 32 * 1024;
  // Markup from which the engine reads the runs as parts; a shorter one is read whole.
  static constexpr std::size_t kPartsFromBytes = 2 * kRunBytes;

  BlockRuns() = default;
  // Hands each run of `markup` to `sink` once it ends; none takes nothing.
  BlockRuns(const std::string* markup, const markup::RunSink* sink) : markup_(markup), sink_(sink) {}

  // Records the runs of one block sequence while it is the outermost being written.
  class Sequence {
   public:
    Sequence(BlockRuns* runs, bool top_level);
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    // Between two blocks: the earlier one's markup ends at `end`, the next one's starts at
    // `begin`. `open_scope` is set while a scope around several blocks is open there.
    void between(std::size_t end, std::size_t begin, bool open_scope);
    void finish(std::size_t end);

   private:
    BlockRuns* counted_ = nullptr;  // a top-level sequence, outermost or not
    BlockRuns* runs_ = nullptr;     // the outermost one, which records
  };

  // The parts of a markup whose preamble and bindings end at `definitions_end`, with the
  // bindings (`bindings_bytes` of them) inserted at `bindings_at`, before every run.
  markup::MarkupParts parts(std::size_t bindings_at, std::size_t bindings_bytes, std::size_t markup_bytes) &&;

 private:
  void add(std::size_t begin, std::size_t end);

  const std::string* markup_ = nullptr;
  const markup::RunSink* sink_ = nullptr;
  std::size_t depth_ = 0;
  std::optional<std::size_t> open_;
  std::vector<markup::BlockRun> runs_;
  struct WaitingRun {
    std::size_t index;
    std::string text;
  };
  std::vector<WaitingRun> waiting_;  // not yet handed to the sink
};

}  // namespace kestrevane::typst_gen
