#include "kestrevane/markup/right_to_left_markup.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace kestrevane::markup {

bool has_right_to_left_char(std::string_view markup) {
  while (!markup.empty()) {
    // A long document's markup is nearly all ASCII, which holds no such character: it is
    // skipped eight bytes at a time, on the way to the engine.
    std::uint64_t block = 0;
    if (markup.size() >= sizeof block) {
      std::memcpy(&block, markup.data(), sizeof block);
      if ((block & 0x8080808080808080u) == 0) {
        markup.remove_prefix(sizeof block);
        continue;
      }
    }
    if ((static_cast<unsigned char>(markup.front()) & 0x80) == 0) {
      markup.remove_prefix(1);
      continue;
    }
    const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(markup);
    const char32_t c = decoded.code_point;
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    markup.remove_prefix(decoded.length);
  }
  return false;
}

}  // namespace kestrevane::markup
