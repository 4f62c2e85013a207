/*
 * Asks the Typst bridge to parse the pattern and turns its success flag and out-parameter into an
 * optional count.
 */
#include "kestrevane/render/typst_numbering.h"

#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

std::optional<std::size_t> numbering_pattern_pieces(std::string_view pattern) {
  std::size_t pieces = 0;
  if (!tb_numbering_pattern_pieces(pattern.data(), pattern.size(), &pieces)) return std::nullopt;
  return pieces;
}

}  // namespace kestrevane::render
