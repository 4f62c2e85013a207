/*
 * Splits a run of text into pieces by script, so that a run's complex-script font, size, bold and
 * italic reach only the characters they apply to. The text is decoded as UTF-8, each character is
 * classed, neutral characters take the class of their neighbours, and each stretch of one class
 * becomes a copy of the run. Runs that need no split are moved to the output whole, and the pieces
 * joined in order give back the original text.
 */
#include "kestrevane/parser/docx/walk/script_runs.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrevane::parser::docx::inline walk {
namespace {

enum class Script : std::uint8_t { Neutral, Complex, Other };

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

Script script_of(char32_t c) {
  // Hebrew to Arabic Extended, the Indic scripts, Thai and Lao, Khmer, the Hebrew and
  // Arabic presentation forms.
  if (in(c, 0x0590, 0x08FF) || in(c, 0x0900, 0x0DFF) || in(c, 0x0E00, 0x0EFF) || in(c, 0x1780, 0x17FF) ||
      in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFE)) {
    return Script::Complex;
  }
  // Digits, spaces and ASCII punctuation have no script of their own, so the "12" in a Hebrew
  // sentence stays with the Hebrew around it.
  if (c < 0x80) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter ? Script::Other : Script::Neutral;
  }
  if (c == 0xA0 || in(c, 0x2000, 0x206F) || in(c, 0x3000, 0x3000)) return Script::Neutral;
  return Script::Other;
}

// The code point at `at` and its length in bytes; a broken sequence counts one byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // The mask strips the length bits of the lead byte: for D7 90 it keeps 0x17, and the loop then
  // gives 0x17 << 6 | 0x10 = 0x5D0, a Hebrew letter.
  char32_t c = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

bool changes_style(const ComplexScriptStyle& complex) {
  return complex.family || complex.size || complex.bold || complex.italic;
}

void take_complex_style(model::TextStyle& style, const ComplexScriptStyle& complex) {
  if (complex.family) style.font_family = complex.family;
  if (complex.size) style.size = *complex.size;
  // An explicit false turns bold off even where the run has it on; only an unset value leaves the
  // run's own.
  if (complex.bold) style.bold = *complex.bold ? model::TriState::On : model::TriState::Off;
  if (complex.italic) style.italic = *complex.italic ? model::TriState::On : model::TriState::Off;
}

}  // namespace

void push_script_runs(std::vector<model::Run>& out, model::Run run, const ComplexScriptStyle& complex) {
  if (!changes_style(complex) || run.text.empty()) {
    out.push_back(std::move(run));
    return;
  }
  if (complex.forced.value_or(false)) {
    take_complex_style(run.style, complex);
    out.push_back(std::move(run));
    return;
  }
  const std::string_view text = run.text;
  // With the hint, neutral characters count as complex at once and no longer follow their
  // neighbours: "abc 12" splits into "abc" and " 12".
  const Script neutral_as = complex.hint_cs.value_or(false) ? Script::Complex : Script::Neutral;
  // Each character's script, neutral ones resolved after the letters are known.
  std::vector<std::pair<std::size_t, Script>> marks;
  bool any_complex = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = code_point_at(text, at);
    Script script = script_of(c);
    if (script == Script::Neutral) script = neutral_as;
    any_complex = any_complex || script == Script::Complex;
    marks.emplace_back(at, script);
    at += length;
  }
  if (!any_complex) {
    out.push_back(std::move(run));
    return;
  }
  // Neutral characters first take the script before them, so only those at the start of the text
  // are left for the backward pass.
  std::optional<Script> previous;
  for (auto& [at, script] : marks) {
    if (script == Script::Neutral) {
      if (previous) script = *previous;
    } else {
      previous = script;
    }
  }
  std::optional<Script> next;
  for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
    if (mark->second == Script::Neutral) {
      mark->second = next.value_or(Script::Other);
    } else {
      next = mark->second;
    }
  }
  std::size_t start = 0;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const bool last = k + 1 == marks.size();
    if (!last && marks[k + 1].second == marks[k].second) continue;
    const std::size_t end = last ? text.size() : marks[k + 1].first;
    // Copied, not moved, because `text` views the string inside `run` and later pieces still read
    // it.
    model::Run piece = run;
    piece.text = std::string(text.substr(start, end - start));
    if (marks[k].second == Script::Complex) take_complex_style(piece.style, complex);
    out.push_back(std::move(piece));
    start = end;
  }
}

}  // namespace kestrevane::parser::docx::inline walk
