/*
 * Holds the process-wide Typst generators behind a mutex, and for each thread the sink that takes
 * finished runs of blocks.
 */
#include "kestrevane/markup/typst_generator.h"

#include <mutex>
#include <utility>

namespace kestrevane::markup {
namespace {

struct GeneratorSlot {
  std::mutex mutex;
  TypstGenerator generator;
  TypstPieceGenerator pieces;
};

// Built on first use, so registration from another file's static initialisation also works.
GeneratorSlot& slot() {
  static GeneratorSlot instance;
  return instance;
}

const RunSink*& run_sink_slot() {
  thread_local const RunSink* sink = nullptr;
  return sink;
}

}  // namespace

void register_typst_generator(TypstGenerator generator, TypstPieceGenerator pieces) {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  s.generator = std::move(generator);
  s.pieces = std::move(pieces);
}

RunSinkScope::RunSinkScope(const RunSink* sink) : previous_(std::exchange(run_sink_slot(), sink)) {}
RunSinkScope::~RunSinkScope() { run_sink_slot() = previous_; }
const RunSink* current_run_sink() { return run_sink_slot(); }

// Returns a copy, so the caller runs the generator without holding the lock, and a later
// registration does not change the one in use.
TypstGenerator typst_generator() {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  return s.generator;
}

}  // namespace kestrevane::markup

namespace kestrevane::markup {

TypstPieceGenerator typst_piece_generator() {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  return s.pieces;
}

}  // namespace kestrevane::markup
