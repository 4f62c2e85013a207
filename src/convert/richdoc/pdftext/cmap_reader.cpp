/*
 * Reads a CMap program into lookup tables and answers queries on them. Lexer cuts the program into
 * tokens, and CMapBuilder pulls them one at a time; at a begin word one of its section methods
 * takes over the same lexer until the matching end word. Results go through the private add
 * methods of CMap, which drop codes of a bad length and ranges whose ends differ in length. After
 * that, match_code and shortest_code work from the code space alone, while text_of consults the
 * single codes and then the ranges.
 */
#include "convert/richdoc/pdftext/cmap_reader.h"

#include <algorithm>

#include "base/utf8.h"
#include "convert/pdf/glyph_names.h"

namespace qv::convert::richdoc {
namespace {

enum class TokenKind { end, hex, literal, name, array_open, array_close, word };

struct Token {
  TokenKind kind = TokenKind::end;
  std::string text;  // the bytes of a string, a name without its slash, a word
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Gives the token at pos_ and moves past it; a token of kind end means the text is used up. The
  // double angle brackets are tested before the single one, or a dictionary would be read as a hex
  // string.
  Token next() {
    skip_space_and_comments();
    if (pos_ >= text_.size()) return {};
    const char c = text_[pos_];
    if (c == '<' && peek(1) == '<') return skip_pair(">>");
    if (c == '>' && peek(1) == '>') return skip_pair("<<");
    if (c == '<') return hex_string();
    if (c == '(') return literal_string();
    if (c == '/') {
      ++pos_;
      return {TokenKind::name, regular_run()};
    }
    if (c == '[' || c == ']') {
      ++pos_;
      return {c == '[' ? TokenKind::array_open : TokenKind::array_close, {}};
    }
    // Without this step a lone ')' or '{' would reach regular_run, which stops at delimiters
    // without moving, and callers looping until the end token would never finish.
    if (is_delimiter(c)) {  // a stray delimiter stands alone
      ++pos_;
      return {TokenKind::word, std::string(1, c)};
    }
    return {TokenKind::word, regular_run()};
  }

 private:
  // Past the end this gives a zero byte, which matches no bracket, digit or line feed, so callers
  // need no bounds check of their own.
  char peek(std::size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void skip_space_and_comments() {
    while (pos_ < text_.size()) {
      if (is_space(text_[pos_])) {
        ++pos_;
      } else if (text_[pos_] == '%') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  Token skip_pair(std::string_view word) {
    pos_ += 2;
    return {TokenKind::word, std::string(word)};
  }

  // May be empty when called for a name, as for a slash followed by a space.
  std::string regular_run() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Pairs hex digits into bytes and passes over anything else, such as spaces between groups. An
  // odd last digit counts as the high half of a byte: <41 5> gives 0x41 and 0x50. A string that is
  // never closed runs to the end of the text.
  Token hex_string() {
    ++pos_;
    std::string bytes;
    int pending = -1;
    while (pos_ < text_.size() && text_[pos_] != '>') {
      const int digit = hex_digit(text_[pos_++]);
      if (digit < 0) continue;
      if (pending < 0) {
        pending = digit;
      } else {
        bytes += static_cast<char>(pending * 16 + digit);
        pending = -1;
      }
    }
    if (pending >= 0) bytes += static_cast<char>(pending * 16);
    if (pos_ < text_.size()) ++pos_;
    return {TokenKind::hex, std::move(bytes)};
  }

  Token literal_string() {
    ++pos_;
    std::string bytes;
    // Balanced inner parentheses belong to the string, so only the one that brings depth back to 0
    // ends it: (a(b)c) gives a(b)c.
    int depth = 1;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        bytes += escaped();
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
      bytes += c;
    }
    return {TokenKind::literal, std::move(bytes)};
  }

  // Called with pos_ just after the backslash, and only when a byte is left there. A backslash
  // before a line end joins the two lines and gives nothing, with CR LF taken as one line end.
  std::string escaped() {
    const char c = text_[pos_++];
    switch (c) {
      case 'n': return "\n";
      case 'r': return "\r";
      case 't': return "\t";
      case 'b': return "\b";
      case 'f': return "\f";
      case '\r':
        if (peek(0) == '\n') ++pos_;
        return {};
      case '\n': return {};
      default: break;
    }
    if (c < '0' || c > '7') return std::string(1, c);
    int value = c - '0';
    // An octal escape has one to three digits, the first already read: \101 gives 1, 8, then 65,
    // the letter A. The mask below keeps the low byte of larger values, so \777 (511) becomes 255.
    for (int i = 0; i < 2 && peek(0) >= '0' && peek(0) <= '7'; ++i) value = value * 8 + (text_[pos_++] - '0');
    return std::string(1, static_cast<char>(value & 0xFF));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads the bytes as a big-endian number, so 0x12 0x34 gives 0x1234. The cast to unsigned char
// keeps a byte of 0x80 or more from being sign-extended over the higher bits. Only the last four
// bytes would survive, hence valid_code is checked before the value is used as a key.
std::uint32_t code_value(std::string_view code) {
  std::uint32_t value = 0;
  for (const char c : code) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

bool valid_code(std::string_view code) { return !code.empty() && code.size() <= 4; }

std::u32string utf16_text(std::string_view bytes) {
  return base::utf8_code_points(base::decode_utf16_lossy(bytes, base::ByteOrder::big_endian));
}

// A destination of a bfchar: UTF-16 in a string, or a glyph name.
std::optional<std::u32string> destination_text(const Token& token) {
  if (token.kind == TokenKind::hex || token.kind == TokenKind::literal) return utf16_text(token.text);
  if (token.kind == TokenKind::name) return pdf::glyph_name_text(token.text).value_or(std::u32string{});
  return std::nullopt;
}

bool is_word(const Token& token, std::string_view word) { return token.kind == TokenKind::word && token.text == word; }

}  // namespace

class CMapBuilder {
 public:
  explicit CMapBuilder(std::string_view program) : lexer_(program) {}

  CMap build() {
    // Tokens outside the three kinds of section, such as the entry count before a begin word, fall
    // through here and are ignored. The tests compare the token already read, so at most one
    // section runs per turn.
    for (Token token = lexer_.next(); token.kind != TokenKind::end; token = lexer_.next()) {
      if (is_word(token, "begincodespacerange")) code_space();
      if (is_word(token, "beginbfchar")) bf_chars();
      if (is_word(token, "beginbfrange")) bf_ranges();
    }
    return std::move(map_);
  }

 private:
  // The next token of a section, or none at its end word (or the end of the program).
  std::optional<Token> item(std::string_view end_word) {
    Token token = lexer_.next();
    if (token.kind == TokenKind::end || is_word(token, end_word)) return std::nullopt;
    return token;
  }

  void code_space() {
    while (auto low = item("endcodespacerange")) {
      auto high = item("endcodespacerange");
      // An end word in the middle of an entry closes the section and drops the incomplete entry.
      if (!high) return;
      if (low->kind == TokenKind::hex && high->kind == TokenKind::hex) map_.add_code_range(low->text, high->text);
    }
  }

  void bf_chars() {
    while (auto code = item("endbfchar")) {
      auto dest = item("endbfchar");
      if (!dest) return;
      // Checked only after the destination has been taken, so that skipping a bad code leaves the
      // following pairs aligned.
      if (code->kind != TokenKind::hex) continue;
      if (std::optional<std::u32string> text = destination_text(*dest)) map_.add_char(code->text, base::encode_utf8(*text));
    }
  }

  void bf_ranges() {
    while (auto low = item("endbfrange")) {
      auto high = item("endbfrange");
      if (!high) return;
      auto dest = item("endbfrange");
      if (!dest) return;
      const bool codes = low->kind == TokenKind::hex && high->kind == TokenKind::hex;
      if (dest->kind == TokenKind::array_open) {
        // The array is read even when the codes are unusable, because the lexer must get past its
        // closing bracket before the next entry can start.
        std::vector<std::string> texts = array_texts();
        if (codes) add_array(low->text, high->text, texts);
      } else if (codes && dest->kind == TokenKind::hex) {
        map_.add_range(low->text, high->text, utf16_text(dest->text));
      }
    }
  }

  std::vector<std::string> array_texts() {
    std::vector<std::string> texts;
    for (Token token = lexer_.next(); token.kind != TokenKind::end && token.kind != TokenKind::array_close;
         token = lexer_.next()) {
      std::optional<std::u32string> text = destination_text(token);
      // An element without text still takes a place, since position in the array decides which
      // code a text belongs to.
      texts.push_back(text ? base::encode_utf8(*text) : std::string());
    }
    return texts;
  }

  // Gives consecutive codes from low upward the texts in order, stopping at the shorter of the
  // two: codes 05 to 09 with three texts fill 05, 06 and 07 only.
  void add_array(const std::string& low, const std::string& high, const std::vector<std::string>& texts) {
    if (!valid_code(low) || low.size() != high.size()) return;
    const std::uint32_t first = code_value(low);
    const std::uint32_t last = code_value(high);
    if (last < first) return;
    // Counted in 64 bits because the full four-byte span, 0 to 0xFFFFFFFF, has 2^32 codes and
    // would wrap to 0 in 32 bits. The length of the array also bounds the loop, however wide the
    // range claims to be.
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{last} - first + 1, texts.size());
    std::string code = low;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint32_t value = first + static_cast<std::uint32_t>(i);
      for (std::size_t b = 0; b < code.size(); ++b) {
        // Writes the value back as big-endian bytes of the original length: for two bytes, 0x0105
        // becomes 01 and then 05.
        code[b] = static_cast<char>((value >> (8 * (code.size() - 1 - b))) & 0xFF);
      }
      map_.add_char(code, texts[i]);
    }
  }

  Lexer lexer_;
  CMap map_;
};

CMap CMap::parse(std::string_view program) { return CMapBuilder(program).build(); }

void CMap::add_code_range(std::string_view low, std::string_view high) {
  // The limit of four bytes keeps the writes below inside the fixed arrays, and equal lengths keep
  // the reads of high in bounds.
  if (!valid_code(low) || low.size() != high.size()) return;
  CodeRange range;
  range.length = low.size();
  for (std::size_t i = 0; i < low.size(); ++i) {
    range.low[i] = static_cast<std::uint8_t>(low[i]);
    range.high[i] = static_cast<std::uint8_t>(high[i]);
  }
  code_space_.push_back(range);
}

void CMap::add_char(std::string_view code, std::string text) {
  if (!valid_code(code)) return;
  // The length is part of the key, so <41> and <0041> stay different codes although both have the
  // value 0x41. A repeated code takes the later text.
  chars_[{code.size(), code_value(code)}] = std::move(text);
}

void CMap::add_range(std::string_view low, std::string_view high, std::u32string first) {
  if (!valid_code(low) || low.size() != high.size()) return;
  const std::uint32_t from = code_value(low);
  const std::uint32_t to = code_value(high);
  if (to < from) return;
  // Kept as one entry under its lowest code and not expanded, so a range over billions of codes
  // costs no more than a short one.
  ranges_[{low.size(), from}] = TextRange{to, std::move(first)};
}

// Tries shorter codes first and compares byte by byte, not as one number. With a range of 8140 to
// 9FFC, the bytes 82 30 lie between the ends as a number but are refused, since 30 is below 40.
std::size_t CMap::match_code(std::string_view bytes) const {
  for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    for (const CodeRange& range : code_space_) {
      if (range.length != length) continue;
      bool inside = true;
      for (std::size_t i = 0; i < length && inside; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        inside = b >= range.low[i] && b <= range.high[i];
      }
      if (inside) return length;
    }
  }
  return 0;
}

std::size_t CMap::shortest_code() const {
  std::size_t shortest = 0;
  for (const CodeRange& range : code_space_) {
    // A stored range has at least one byte, so 0 can mark that none has been seen. The result is
    // never 0, which lets a caller skip by it and still move forward.
    if (shortest == 0 || range.length < shortest) shortest = range.length;
  }
  return shortest == 0 ? 1 : shortest;
}

std::optional<std::string> CMap::text_of(std::size_t length, std::uint32_t code) const {
  if (auto found = chars_.find({length, code}); found != chars_.end()) return found->second;
  // upper_bound finds the first range starting after the code, so the one before it has the
  // nearest start at or below. That range may belong to a shorter length or end too early, which
  // is why both are checked below.
  auto after = ranges_.upper_bound({length, code});
  if (after == ranges_.begin()) return std::nullopt;
  const auto& [key, range] = *std::prev(after);
  if (key.first != length || code > range.high) return std::nullopt;
  std::u32string text = range.first;
  // For a range starting at 0x20 with the text "A", code 0x23 adds 3 and gives "D". Only the last
  // character moves; those before it stay as given, and an empty text stays empty.
  if (!text.empty()) text.back() += code - key.second;
  return base::encode_utf8(text);
}

}  // namespace qv::convert::richdoc
