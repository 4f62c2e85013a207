/*
 * Finishes the run text of converted paragraphs. A line break that clears floats travels through
 * the text as a control character; here it is recorded in the paragraph style and becomes a plain
 * line break. After that, doubled spaces may be widened and markers set between East Asian and
 * Latin text. The passes change the runs in place and in that order.
 */
#include "kestrevane/parser/docx/walk/paragraph_marks.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "kestrevane/parser/docx/walk/doubled_spaces.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// The full-width forms' punctuation: （ ） ， ： ； ！ ？ and the like. Word sets no space
// between them and a Latin letter or digit.
bool is_wide_punctuation(char32_t c) {
  // The gaps between the ranges are the full-width digits and letters, which therefore still count
  // as East Asian characters below.
  return (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
         (c >= 0xFF5B && c <= 0xFF65);
}

bool is_east_asian(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF && !is_wide_punctuation(c)) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char32_t kSpacingMarker = 0xE001;

model::Paragraph* paragraph_of(model::Block& block) {
  if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (auto* caption = model::caption_of(block)) return &caption->paragraph;
  return nullptr;
}

}  // namespace

char line_break_character(const DocxBreak& line_break) {
  if (line_break.clear == "left") return kClearLeft;
  if (line_break.clear == "right") return kClearRight;
  if (line_break.clear == "all") return kClearBoth;
  return '\n';
}

void record_cleared_line_breaks(model::Paragraph& paragraph) {
  std::uint64_t line = 0;
  for (model::Run& run : paragraph.runs) {
    if (run.footnote) continue;
    for (char& c : run.text) {
      if (c == '\n') {
        ++line;
      } else if (c == kClearLeft || c == kClearRight || c == kClearBoth) {
        // The index counts the breaks before this one, plain ones included, across the paragraph's
        // runs. For a left-clearing break, a plain one and a both-sides one, the records are {0,
        // 0} and {2, 2}.
        paragraph.style.extra_records.push_back({line, static_cast<std::uint64_t>(c - kClearLeft)});
        c = '\n';
        ++line;
      }
    }
  }
}

void insert_east_asian_spacing(std::vector<model::Run>& runs) {
  std::optional<char32_t> previous;
  for (model::Run& run : runs) {
    if (run.footnote || run.math) {
      previous.reset();
      continue;
    }
    // An empty run leaves `previous` alone, so the characters on either side of it still count as
    // neighbours.
    if (run.text.empty()) continue;
    // Nearly every run: ASCII text, after no East Asian character, gets no mark and holds none.
    const bool ascii = std::all_of(run.text.begin(), run.text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii && !(previous && is_east_asian(*previous))) {
      previous = static_cast<unsigned char>(run.text.back());
      continue;
    }
    const std::u32string source = qv::base::utf8_code_points(run.text);
    std::u32string rebuilt;
    rebuilt.reserve(source.size());
    for (const char32_t c : source) {
      // Old markers are left out and do not become `previous`, so a second pass over the same runs
      // gives the same text instead of doubled markers.
      if (c == kSpacingMarker) continue;
      if (previous && ((is_east_asian(*previous) && is_ascii_alnum(c)) || (is_ascii_alnum(*previous) && is_east_asian(c)))) {
        rebuilt.push_back(kSpacingMarker);
      }
      rebuilt.push_back(c);
      previous = c;
    }
    if (rebuilt != source) run.text = qv::base::encode_utf8(rebuilt);
  }
}

void finish_paragraph_marks(std::vector<model::Block>& blocks, bool style_known, bool balance_byte_widths) {
  for (model::Block& block : blocks) {
    model::Paragraph* paragraph = paragraph_of(block);
    if (!paragraph) continue;
    record_cleared_line_breaks(*paragraph);
    if (balance_byte_widths) widen_doubled_spaces(paragraph->runs);
    if (style_known) insert_east_asian_spacing(paragraph->runs);
  }
}

}  // namespace kestrevane::parser::docx::walk
