#include "kestrevane/parser/docx/walk/doubled_spaces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "kestrevane/fonts/space_advance.h"

namespace kestrevane::parser::docx::inline walk {
namespace {

bool ends_stretch(const model::Run& run) { return run.footnote || run.text_box || run.math; }

// Per run, per byte: whether the byte is a space of a stretch of two or more.
std::vector<std::vector<bool>> doubled_space_marks(const std::vector<model::Run>& runs) {
  std::vector<std::vector<bool>> marks(runs.size());
  std::vector<std::pair<std::size_t, std::size_t>> stretch;
  const auto close = [&] {
    if (stretch.size() >= 2) {
      for (const auto& [run, byte] : stretch) marks[run][byte] = true;
    }
    stretch.clear();
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (ends_stretch(runs[r])) {
      close();
      continue;
    }
    marks[r].assign(runs[r].text.size(), false);
    for (std::size_t b = 0; b < runs[r].text.size(); ++b) {
      if (runs[r].text[b] == ' ') {
        stretch.emplace_back(r, b);
      } else {
        close();
      }
    }
  }
  close();
  return marks;
}

// The tracking that makes `count` spaces of the run half its size wide each: tracking
// stands between characters, so the last one's share goes to the others. None for a lone
// space or when the face's own space is not known.
std::optional<double> half_em_tracking(const model::TextStyle& style, std::size_t count) {
  if (count < 2 || !style.font_family || !style.size || !(*style.size > 0) || !std::isfinite(*style.size)) {
    return std::nullopt;
  }
  const auto advance = fonts::space_advance_em(*style.font_family);
  if (!advance || !std::isfinite(*advance)) return std::nullopt;
  const double own = style.letter_spacing.value_or(0.0);
  const double widening = (0.5 - *advance) * *style.size * static_cast<double>(count) / static_cast<double>(count - 1);
  const double tracking = widening + own;
  return std::isfinite(tracking) ? std::optional(tracking) : std::nullopt;
}

}  // namespace

void widen_doubled_spaces(std::vector<model::Run>& runs) {
  const std::vector<std::vector<bool>> marks = doubled_space_marks(runs);
  if (std::none_of(marks.begin(), marks.end(),
                   [](const std::vector<bool>& m) { return std::find(m.begin(), m.end(), true) != m.end(); })) {
    return;
  }
  std::vector<model::Run> out;
  out.reserve(runs.size() + 2);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::vector<bool>& mark = marks[r];
    if (std::find(mark.begin(), mark.end(), true) == mark.end()) {
      out.push_back(std::move(runs[r]));
      continue;
    }
    const std::string& text = runs[r].text;
    std::size_t from = 0;
    while (from < text.size()) {
      std::size_t to = from;
      while (to < text.size() && mark[to] == mark[from]) ++to;
      model::Run piece = runs[r];
      piece.text = text.substr(from, to - from);
      if (mark[from]) {
        if (const auto tracking = half_em_tracking(piece.style, to - from)) piece.style.letter_spacing = *tracking;
      }
      out.push_back(std::move(piece));
      from = to;
    }
  }
  runs = std::move(out);
}

}  // namespace kestrevane::parser::docx::walk
