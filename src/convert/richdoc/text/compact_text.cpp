/*
 * Turns UTF-8 text into lines of single bytes. The text is decoded to code points and cut at each
 * newline; every piece is mapped to bytes, then wrapped. One character that cannot be mapped gives
 * up the whole text, not just its line.
 */
#include "convert/richdoc/text/compact_text.h"

#include "base/utf8.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::size_t kTabStop = 4;
// A line breaks at its last space only when that leaves at least this much on it.
constexpr std::size_t kEarliestBreak = 48;

bool printable_latin1(char32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

std::optional<std::string> mapped_line(std::u32string_view line) {
  std::string bytes;
  for (const char32_t c : line) {
    if (c == U'\t') {
      // One byte stands for one column, so the size is the column: at 5 a tab adds 3 spaces, at 8
      // it adds 4.
      bytes.append(kTabStop - bytes.size() % kTabStop, ' ');
    } else if (c == U'\r') {
      continue;
    } else if (printable_latin1(c)) {
      bytes += static_cast<char>(static_cast<unsigned char>(c));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

void append_wrapped(std::string_view line, std::vector<std::string>& lines) {
  while (line.size() > kCompactLineBytes) {
    const std::size_t space = line.substr(0, kCompactLineBytes).rfind(' ');
    // The space stays on the line it ends: a last space at index 60 cuts at 61, one at index 20 is
    // too early and the cut falls at 94.
    const std::size_t cut = space != std::string_view::npos && space >= kEarliestBreak ? space + 1 : kCompactLineBytes;
    lines.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
  }
  // Also reached by an empty line, which keeps blank lines in the output.
  lines.emplace_back(line);
}

}  // namespace

std::optional<std::vector<std::string>> compact_text_lines(std::string_view text) {
  const std::u32string chars = base::utf8_code_points(text);
  std::u32string_view rest = chars;
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find(U'\n');
    std::optional<std::string> line = mapped_line(rest.substr(0, end));
    if (!line) return std::nullopt;
    append_wrapped(*line, lines);
    // A final newline empties the rest and ends the loop, so it adds no blank line.
    if (end == std::u32string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace qv::convert::richdoc
