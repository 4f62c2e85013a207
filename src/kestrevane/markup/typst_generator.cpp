#include "kestrevane/markup/typst_generator.h"

#include <mutex>

namespace kestrevane::markup {
namespace {

struct GeneratorSlot {
  std::mutex mutex;
  TypstGenerator generator;
  TypstPieceGenerator pieces;
};

GeneratorSlot& slot() {
  static GeneratorSlot instance;
  return instance;
}

}  // namespace

void register_typst_generator(TypstGenerator generator, TypstPieceGenerator pieces) {
  GeneratorSlot& s = slot();
  const std::lock_guard lock(s.mutex);
  s.generator = std::move(generator);
  s.pieces = std::move(pieces);
}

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
