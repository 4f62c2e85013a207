/*
 * Passes the pattern to the render layer's parser and returns its count of pieces unchanged.
 */
#include "kestrevane/markup/numbering_pattern.h"

#include "kestrevane/render/typst_numbering.h"

namespace kestrevane::markup {

std::optional<std::size_t> numbering_pattern_pieces(std::string_view pattern) {
  return render::numbering_pattern_pieces(pattern);
}

}  // namespace kestrevane::markup
