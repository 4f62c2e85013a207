#include "convert/pdf_word/text_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "convert/pdf_word/docx_package.h"
#include "convert/pdf_word/word_units.h"

namespace qv::convert::pdf_word {
namespace {

// A word ends at a gap of a tenth of an em, where text extractors end one: producers that
// draw no space glyph leave gaps of a narrow face's space, under a fifth of an em.
constexpr double kWordGap = 0.1;

// Not-a-number compares equal to everything, so a stable sort keeps such runs in place.
bool less_nan_equal(double a, double b) { return a < b; }

Shading shading_at(const TextRun& run, std::span<const FilledRect> rects) {
  const double probe = run.y - 0.3 * run.size;
  for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
    if (it->x0 - 1 <= run.x && run.x <= it->x1 + 1 && it->y0 - 1 <= probe && probe <= it->y1 + 1) {
      if (it->r < 251 || it->g < 251 || it->b < 251) return {true, it->r, it->g, it->b};
      return {};
    }
  }
  return {};
}

bool joins(const TextPiece& piece, const TextRun& run, const Shading& shading, double rise) {
  return piece.rise == rise && piece.bold == run.bold && piece.italic == run.italic && piece.family == run.family &&
         std::abs(piece.size - run.size) < 0.3 && piece.r == run.r && piece.g == run.g && piece.b == run.b &&
         piece.shading == shading;
}

// Producers draw text again over itself: fill then stroke for a bold look, small offsets,
// shadows. A glyph repeating the text of one just before it at nearly the same origin is
// that glyph drawn again; genuine repeats ("aa", "..") advance by at least a narrow glyph.
bool drawn_again(const TextRun& kept, const TextRun& run) {
  return kept.text == run.text && std::abs(run.x - kept.x) <= 0.1 * run.size &&
         std::abs(run.y - kept.y) <= 0.2 * run.size;
}

// The runs in x order, each glyph once. Only the last few kept runs are looked at: a copy
// lies within a tenth of an em, where few other glyphs start.
std::vector<const TextRun*> drop_redrawn(const std::vector<const TextRun*>& runs) {
  constexpr std::size_t kLookBack = 8;
  std::vector<const TextRun*> kept;
  kept.reserve(runs.size());
  for (const TextRun* run : runs) {
    const std::size_t from = kept.size() > kLookBack ? kept.size() - kLookBack : 0;
    const bool again = std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end(),
                                   [&](const TextRun* k) { return drawn_again(*k, *run); });
    if (!again) kept.push_back(run);
  }
  return kept;
}

TextLine make_line(std::vector<const TextRun*> sorted, std::span<const FilledRect> rects) {
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TextRun* a, const TextRun* b) { return less_nan_equal(a->x, b->x); });
  const std::vector<const TextRun*> runs = drop_redrawn(sorted);
  TextLine line;
  line.x = runs.front()->x;
  double sum = 0;
  for (const TextRun* run : runs) {
    sum += run->y;
    line.size = std::max(line.size, run->size);
  }
  line.y = sum / static_cast<double>(runs.size());
  const TextRun& largest = **std::max_element(runs.begin(), runs.end(), [](const TextRun* a, const TextRun* b) {
    return a->size < b->size;
  });
  double cursor = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TextRun& run = *runs[i];
    const Shading shading = rects.empty() ? Shading{} : shading_at(run, rects);
    std::string prefix;
    bool tabbed = false;
    if (i > 0) {
      const double gap = run.x - cursor;
      if (gap > 1.6 * run.size) {
        prefix = "\t";
        tabbed = true;
      } else if (gap > kWordGap * run.size && !run.text.starts_with(' ') &&
                 !(!line.pieces.empty() && line.pieces.back().text.ends_with(' '))) {
        prefix = " ";
      }
    }
    // Smaller glyphs off the baseline of the largest keep their height in the Word run.
    const double offset = largest.y - run.y;
    const double rise = run.size < 0.87 * largest.size && std::abs(offset) > 0.15 * run.size ? offset : 0.0;
    if (!line.pieces.empty() && !tabbed && joins(line.pieces.back(), run, shading, rise)) {
      line.pieces.back().text += prefix + run.text;
    } else {
      line.pieces.push_back({prefix + run.text, run.family, run.size, shading, run.bold, run.italic, run.r, run.g,
                             run.b, run.x, rise});
    }
    // A word ends where the gap from the pen's position to the next glyph opens, so text
    // set glyph by glyph or with character spacing stays one word.
    const double right = run.x + (std::isnan(run.spaced_advance) ? run.advance : run.spaced_advance);
    if (i == 0) {
      cursor = right;
    } else if (!std::isnan(right)) {
      cursor = std::max(cursor, right);
    }
  }
  return line;
}

std::string paragraph_properties(const TextLine& line, bool first, bool page_break, double previous_y) {
  const double pitch = std::max(1.2 * line.size, 6.0);
  const double before = std::max(first ? line.y - 0.8 * pitch : line.y - previous_y - pitch, 0.0);
  std::string props;
  if (first && page_break) props += "<w:pageBreakBefore/>";
  std::vector<double> stops;
  for (std::size_t i = 1; i < line.pieces.size(); ++i) {
    if (line.pieces[i].text.starts_with('\t')) stops.push_back(line.pieces[i].x);
  }
  if (!stops.empty() && stops.size() <= 40) {
    props += "<w:tabs>";
    for (const double x : stops) props += "<w:tab w:val=\"left\" w:pos=\"" + std::to_string(twips(x)) + "\"/>";
    props += "</w:tabs>";
  }
  props += "<w:spacing w:before=\"" + std::to_string(twips(before)) + "\" w:after=\"0\" w:line=\"" +
           std::to_string(twips(pitch)) + "\" w:lineRule=\"exact\"/>";
  props += "<w:ind w:left=\"" + std::to_string(twips(std::max(line.x, 0.0))) + "\" w:right=\"0\"/>";
  return props;
}

double right_end(const TextRun& run) {
  return run.x + (std::isnan(run.spaced_advance) ? run.advance : run.spaced_advance);
}

// A raised or lowered stretch of smaller glyphs ("10th", a footnote mark) that starts where
// a larger glyph of `line` ends, or ends where one starts, within its height.
bool sits_beside(const TextRun& first, const TextRun& last, double size, const std::vector<const TextRun*>& line) {
  return std::any_of(line.begin(), line.end(), [&](const TextRun* big) {
    if (!(big->size > 1.15 * size) || !(std::abs(big->y - first.y) <= 0.6 * big->size)) return false;
    const double near = 0.3 * big->size;
    return std::abs(first.x - right_end(*big)) <= near || std::abs(right_end(last) - big->x) <= near;
  });
}

// True when every stretch of `small` sits beside a glyph of `line`.
bool belongs_to(std::vector<const TextRun*> small, const std::vector<const TextRun*>& line) {
  constexpr std::size_t kMostRaised = 64;  // raised text is short; keeps the test cheap
  if (small.size() > kMostRaised || line.empty()) return false;
  std::stable_sort(small.begin(), small.end(), [](const TextRun* a, const TextRun* b) { return less_nan_equal(a->x, b->x); });
  std::size_t start = 0;
  while (start < small.size()) {
    std::size_t end = start + 1;
    double size = small[start]->size;
    while (end < small.size() && small[end]->x - right_end(*small[end - 1]) <= 0.3 * small[end - 1]->size) {
      size = std::max(size, small[end]->size);
      ++end;
    }
    if (!sits_beside(*small[start], *small[end - 1], size, line)) return false;
    start = end;
  }
  return true;
}

// Raised and lowered runs too far from the baseline to share the line by tolerance join
// the line they are set in, so the word they end stays whole.
void attach_raised(std::vector<std::vector<const TextRun*>>& groups) {
  bool moved = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::vector<const TextRun*>* host = nullptr;
    if (i + 1 < groups.size() && belongs_to(groups[i], groups[i + 1])) {
      host = &groups[i + 1];
    } else if (i > 0 && belongs_to(groups[i], groups[i - 1])) {
      host = &groups[i - 1];
    }
    if (host == nullptr) continue;
    host->insert(host->end(), groups[i].begin(), groups[i].end());
    groups[i].clear();
    moved = true;
  }
  if (moved) std::erase_if(groups, [](const auto& group) { return group.empty(); });
}

}  // namespace

std::vector<TextLine> layout_page_text(std::span<const TextRun> runs, std::span<const FilledRect> rects) {
  std::vector<const TextRun*> selected;
  for (const TextRun& run : runs) {
    if (run.unmapped == 0 && !run.text.empty()) selected.push_back(&run);
  }
  std::stable_sort(selected.begin(), selected.end(),
                   [](const TextRun* a, const TextRun* b) { return less_nan_equal(a->y, b->y); });
  std::vector<std::vector<const TextRun*>> groups;
  double largest = 0;  // of the last line's runs
  for (const TextRun* run : selected) {
    if (!groups.empty()) {
      const TextRun& first = *groups.back().front();
      const double tolerance = 0.3 * std::min(largest, std::max(run->size, first.size));
      if (std::abs(first.y - run->y) <= tolerance) {
        groups.back().push_back(run);
        largest = std::max(largest, run->size);
        continue;
      }
    }
    groups.push_back({run});
    largest = std::max(0.0, run->size);
  }
  attach_raised(groups);
  std::vector<TextLine> lines;
  lines.reserve(groups.size());
  for (auto& group : groups) lines.push_back(make_line(std::move(group), rects));
  return lines;
}

std::string write_page_paragraphs(std::span<const TextLine> lines, bool page_break, std::string_view drawings,
                                  std::string_view section_end) {
  std::string out;
  if (lines.empty()) {
    out += "<w:p><w:pPr>";
    if (page_break) out += "<w:pageBreakBefore/>";
    out += section_end;
    out += "</w:pPr>";
    out += drawings;
    out += "</w:p>";
    return out;
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const TextLine& line = lines[k];
    out += "<w:p><w:pPr>";
    out += paragraph_properties(line, k == 0, page_break, k == 0 ? 0.0 : lines[k - 1].y);
    if (k + 1 == lines.size()) out += section_end;
    out += "</w:pPr>";
    if (k == 0) out += drawings;
    for (const TextPiece& piece : line.pieces) out += write_run_properties(piece);
    out += "</w:p>";
  }
  return out;
}

}  // namespace qv::convert::pdf_word
