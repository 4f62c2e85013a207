#include "kestrevane/markup/right_to_left_markup.h"

#include "base/utf8.h"

namespace kestrevane::markup {

bool has_right_to_left_char(std::string_view markup) {
  while (!markup.empty()) {
    // A long document's markup is nearly all ASCII, which holds no such character.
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
