/*
 * Keeps one generator for the whole process in a slot built on first use; the mutex covers only
 * storing and copying it, so callers run their copy unlocked.
 */
#include "kestrevane/typst_generator.h"

#include <mutex>

namespace kestrevane {
namespace {

struct GeneratorSlot {
  std::mutex mutex;
  TypstGenerator generator;
};

GeneratorSlot& slot() {
  static GeneratorSlot instance;
  return instance;
}

}  // namespace

void register_typst_generator(TypstGenerator generator) {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  s.generator = std::move(generator);
}

TypstGenerator typst_generator() {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  return s.generator;
}

}  // namespace kestrevane
