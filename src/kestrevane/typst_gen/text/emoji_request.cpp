#include "kestrevane/typst_gen/text/emoji_request.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace kestrevane::typst_gen {
namespace {

constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kJoiner = 0x200D;
constexpr char32_t kKeycap = 0x20E3;

// Longer than any sequence a colour face draws as one picture; the rest stays text, so that
// a file's run of selectors or tags cannot make one endless picture.
constexpr int kMaxPieces = 10;
constexpr int kMaxAttachments = 10;

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Where the characters lie that have an emoji picture besides their text look; a selector
// after any other character is the text's own affair.
constexpr std::array<std::pair<char32_t, char32_t>, 16> kPictureBases = {{
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x21AA}, {0x231A, 0x23FF}, {0x24C2, 0x24C2}, {0x25AA, 0x25FE},
    {0x2600, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B55}, {0x3030, 0x303D}, {0x3297, 0x3299},
    {0x1F000, 0x1FAFF},
}};

bool is_picture_base(char32_t c) {
  for (const auto& [first, last] : kPictureBases) {
    if (in(c, first, last)) return true;
  }
  return false;
}

bool is_keycap_base(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'#' || c == U'*'; }

bool is_attachment(char32_t c) {
  return c == kEmojiSelector || c == kTextSelector || c == kKeycap || in(c, 0x1F3FB, 0x1F3FF) ||
         in(c, 0xE0020, 0xE007F);
}

struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  char32_t peek() const {
    if (pos >= text.size()) return 0;
    return qv::base::decode_utf8_char(text.substr(pos)).code_point;
  }
  void skip() {
    const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
    pos += decoded.length > 0 ? decoded.length : 1;
  }
};

}  // namespace

std::size_t emoji_request_length(std::string_view text) {
  Reader reader{text};
  bool asked = false;
  bool keycap = false;
  bool first = true;
  for (int piece = 0; piece < kMaxPieces; ++piece) {
    const char32_t base = reader.peek();
    const bool keycap_base = first && is_keycap_base(base);
    if (!keycap_base && !is_picture_base(base)) return 0;
    reader.skip();
    for (int n = 0; n < kMaxAttachments && is_attachment(reader.peek()); ++n) {
      const char32_t attached = reader.peek();
      asked = asked || attached == kEmojiSelector;
      keycap = keycap || attached == kKeycap;
      reader.skip();
    }
    // A digit is a picture only as a keycap: alone it is a digit whatever follows it.
    if (keycap_base && !keycap) return 0;
    first = false;
    if (reader.peek() != kJoiner) break;
    Reader ahead = reader;
    ahead.skip();
    if (!is_picture_base(ahead.peek())) break;
    reader = ahead;
  }
  return asked ? reader.pos : 0;
}

}  // namespace kestrevane::typst_gen
