/*
 * Recovers how far each space on a justified line was stretched, shares that stretch out by other
 * rules, and moves the line's items to fit. Each frame's items are cut into line segments, and
 * each segment goes through `collect_gaps`, `segment_phase`, `fit_model`, `share_stretch` and
 * `apply_gaps` in that order. The automatic spaces, found by a metadata mark before them, have a
 * known natural width and so reveal the stretch factor of the whole line. A segment that does not
 * fit this model keeps the layout it came with.
 */
#include "kestrevane/render/word_justified_gaps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrevane::render {
namespace {

constexpr std::string_view kAutoSpace = "kestrevane-docx-auto-space";
constexpr double kRawTolerance = 0.0127;  // 0.0001 pt

// `x` and `width` record the gap as laid out and stay unchanged. `u` is the width before
// stretching, `m` the half-em limit, and `l` the new width, which starts at `u` and grows.
struct Gap {
  std::size_t item = 0;   // position in the segment
  std::size_t glyph = 0;
  double size = 0;        // raw
  double x = 0;           // raw
  double width = 0;       // raw
  bool automatic = false;
  // model, in points
  double u = 0, m = 0, l = 0;
};

double item_width(const LayoutTree& tree, const LayoutItem& item) {
  switch (item.kind) {
    case ItemKind::Group:
      return tree.frame(item.child_frame).width;
    case ItemKind::Text: {
      double sum = 0;
      for (const Glyph& g : item.glyphs) sum += g.x_advance * item.size;
      return sum;
    }
    case ItemKind::Shape:
      return item.geometry == ShapeGeometry::Line ? std::max(item.width, 0.0) : item.width;
    case ItemKind::Image:
    case ItemKind::Link:
      return item.width;
    default:
      return 0;
  }
}

// Gives a height at which items of one line can be compared: a group's baseline, or its bottom
// edge when it has none, and an image's bottom edge.
double reference_y(const LayoutTree& tree, const LayoutItem& item) {
  if (item.kind == ItemKind::Group) {
    const LayoutFrame& f = tree.frame(item.child_frame);
    return item.y + f.baseline.value_or(f.height);
  }
  if (item.kind == ItemKind::Image) return item.y + item.height;
  return item.y;
}

// Segment boundaries: positions where a new line starts, then the end.
std::vector<std::size_t> segment_starts(const LayoutTree& tree, const std::vector<std::size_t>& items) {
  std::vector<std::size_t> starts{0};
  bool first = true;
  double prev_y = 0, prev_right = 0, prev_size = 1270;
  for (std::size_t pos = 0; pos < items.size(); ++pos) {
    const LayoutItem& item = tree.item(items[pos]);
    if (item.kind == ItemKind::Shape || item.kind == ItemKind::Link) continue;
    const double y = reference_y(tree, item);
    const double size = item.kind == ItemKind::Text ? item.size : prev_size;
    // A new line starts when an item jumps back left, or its reference height moves, by more than
    // 0.6 of the previous size. At size 1270 that is 762 raw units, so small overlaps and raised
    // text stay on the line.
    if (!first && (item.x < prev_right - 0.6 * prev_size || std::abs(y - prev_y) > 0.6 * prev_size)) {
      if (pos != starts.back()) starts.push_back(pos);
    }
    first = false;
    prev_y = y;
    prev_right = item.x + item_width(tree, item);
    prev_size = size;
  }
  starts.push_back(items.size());
  return starts;
}

// Accepts one or more ordinary, no-break or ideographic spaces, matched by their UTF-8 bytes of
// length 1, 2 and 3. Empty text is no gap.
bool is_gap_text(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t k = 0; k < text.size();) {
    if (text[k] == ' ') {
      k += 1;
    } else if (text.substr(k, 2) == "\xC2\xA0") {
      k += 2;
    } else if (text.substr(k, 3) == "\xE3\x80\x80") {
      k += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Lists the visible space glyphs from left to right within each text item. A glyph with a vertical
// advance gives none for the whole segment, since the model only handles horizontal text.
std::optional<std::vector<Gap>> collect_gaps(const LayoutTree& tree, const std::vector<std::size_t>& segment) {
  std::vector<Gap> gaps;
  bool pending = false;
  for (std::size_t pos = 0; pos < segment.size(); ++pos) {
    const LayoutItem& item = tree.item(segment[pos]);
    if (item.kind == ItemKind::TagStart || item.kind == ItemKind::TagEnd) {
      // The element's own end tag follows its start at once, so only the mark counts.
      if (is_metadata_string(item, kAutoSpace)) pending = true;
      continue;
    }
    if (item.kind != ItemKind::Text) {
      pending = false;
      continue;
    }
    // The mark counts only for the next item that is not a tag, and only if that is a single space
    // in a single glyph. Other spaces are still collected, as ordinary gaps.
    const bool automatic = pending && (item.text == " " || item.text == "\xC2\xA0") && item.glyphs.size() == 1;
    double x = item.x;
    for (std::size_t g = 0; g < item.glyphs.size(); ++g) {
      const Glyph& glyph = item.glyphs[g];
      if (glyph.y_advance != 0) return std::nullopt;
      const double width = finite_or_zero(glyph.x_advance * item.size);
      const bool in_range = glyph.range_start < glyph.range_end && glyph.range_end <= item.text.size();
      if (in_range && width > 0 &&
          is_gap_text(std::string_view(item.text).substr(glyph.range_start, glyph.range_end - glyph.range_start))) {
        gaps.push_back(Gap{.item = pos, .glyph = g, .size = item.size, .x = x, .width = width, .automatic = automatic});
      }
      x += width;
    }
    pending = false;
  }
  return gaps;
}

// Solves w = 0.25s + lambda * d for the stretch factor of the automatic spaces, which start at a
// quarter em and may grow to half an em. At s = 10 and w = 3.5, d is about 2.5 and lambda about
// 0.4. None is returned when the segment has no automatic gap or when two of them disagree,
// because one factor must hold for the line.
std::optional<double> segment_phase(const std::vector<Gap>& gaps) {
  std::optional<double> phase;
  for (const Gap& gap : gaps) {
    if (!gap.automatic) continue;
    const double s = gap.size / kRawPerPoint;
    const double w = gap.width / kRawPerPoint;
    const double d = std::max(0.0, 0.5 * s - 0.999999 * 0.25 * s);
    if (!(d > 0)) return std::nullopt;
    const double lambda = (w - 0.25 * s) / d;
    if (!phase) {
      phase = lambda;
    } else if (!(std::abs(lambda - *phase) <= 1e-6)) {
      return std::nullopt;
    }
  }
  // Near 0 the line was not stretched, and at 1 or more the gaps are at or past their limit, so
  // the natural widths could not be told from it.
  if (!phase || !(*phase > 1e-9 && *phase < 0.999999999)) return std::nullopt;
  return phase;
}

bool fit_model(std::vector<Gap>& gaps, double lambda) {
  for (Gap& gap : gaps) {
    const double s = gap.size / kRawPerPoint;
    const double w = gap.width / kRawPerPoint;
    gap.m = 0.5 * s;
    if (gap.automatic) {
      gap.u = 0.25 * s;
    } else {
      // The stretch equation solved for the natural width. With lambda 0.4, s = 10 and w = 3.8,
      // `u` is 1.8 / 0.6, about 3. A result that is not positive, exceeds the measured width or
      // reaches half an em shows that the gap was not stretched this way.
      gap.u = (w - lambda * gap.m) / (1 - 0.999999 * lambda);
      if (!(w + 0.0001 >= gap.u && gap.u > 0 && gap.m > gap.u)) return false;
    }
    gap.l = gap.u;
  }
  return true;
}

// Raises the open gaps by equal steps, each step limited by the gap with the least room. With a
// stretch of 3 and rooms of 1 and 4, both first get 1; the first is then full and the second takes
// the last 1. What does not fit stays in `stretch` for the next stage.
void share_stage(std::vector<Gap>& gaps, bool automatic, double& stretch) {
  std::vector<Gap*> open;
  for (Gap& gap : gaps) {
    if (gap.automatic == automatic && gap.l < gap.m) open.push_back(&gap);
  }
  while (stretch > 0 && !open.empty()) {
    double a = stretch / static_cast<double>(open.size());
    for (const Gap* gap : open) a = std::min(a, gap->m - gap->l);
    for (Gap* gap : open) gap->l += a;
    stretch -= a * static_cast<double>(open.size());
    // Gaps within 0.0001 pt of the limit count as full, so rounding leaves no tiny rooms to fill
    // in further rounds.
    std::erase_if(open, [](const Gap* gap) { return gap->m - gap->l <= 0.0001; });
    if (a <= 0) break;
  }
  stretch = std::max(stretch, 0.0);
}

// Pools what all gaps gained over their natural widths, then hands it out again, so the sum stays
// the same. For an ordinary gap of 3.8 (natural 3) and an automatic one of 3.5 (natural 2.5), the
// pool is 1.8; the ordinary gap takes it all and ends at 4.8, the automatic one at 2.5.
void share_stretch(std::vector<Gap>& gaps) {
  double stretch = 0;
  for (const Gap& gap : gaps) stretch += gap.width / kRawPerPoint - gap.u;
  stretch = finite_or_zero(std::max(stretch, 0.0));
  share_stage(gaps, false, stretch);
  share_stage(gaps, true, stretch);
  if (stretch > 0) {
    for (Gap& gap : gaps) gap.l += stretch / static_cast<double>(gaps.size());
  }
}

// Works out all moves from the old positions before it writes to the tree. Writing earlier would
// upset the comparisons for later gaps and leave a half-changed line behind the early return.
void apply_gaps(LayoutTree& tree, const std::vector<std::size_t>& segment, const std::vector<Gap>& gaps) {
  std::vector<double> shift(segment.size(), 0.0), widen(segment.size(), 0.0);
  for (const Gap& gap : gaps) {
    const double delta = finite_or_zero(gap.l * kRawPerPoint - gap.width);
    if (std::abs(delta) <= kRawTolerance) continue;
    for (std::size_t pos = 0; pos < segment.size(); ++pos) {
      // The gap's own text does not move: its changed advance already carries the glyphs after it.
      if (pos == gap.item) continue;
      const LayoutItem& item = tree.item(segment[pos]);
      if (item.x >= gap.x + gap.width - kRawTolerance) {
        shift[pos] = finite_or_zero(shift[pos] + delta);
      } else if (item.x + item_width(tree, item) > gap.x + kRawTolerance) {
        // Only shapes and links may span a gap and grow with it. Another item lying across one
        // cannot be adjusted, so the segment stays as it was.
        if (item.kind != ItemKind::Shape && item.kind != ItemKind::Link) return;
        widen[pos] = finite_or_zero(widen[pos] + delta);
      }
    }
  }
  for (const Gap& gap : gaps) {
    LayoutItem& text = tree.item(segment[gap.item]);
    // Advances are stored in ems, hence the division by the size: a 4.8 pt gap in 10 pt text
    // becomes 0.48.
    text.glyphs[gap.glyph].x_advance = finite_or_zero(gap.l * kRawPerPoint / gap.size);
  }
  for (std::size_t pos = 0; pos < segment.size(); ++pos) {
    LayoutItem& item = tree.item(segment[pos]);
    item.x = finite_or_zero(item.x + shift[pos]);
    if (std::abs(widen[pos]) <= kRawTolerance) continue;
    const bool widenable = item.kind == ItemKind::Link ||
                           (item.kind == ItemKind::Shape && item.geometry != ShapeGeometry::Curve);
    if (widenable) item.width = finite_or_zero(item.width + widen[pos]);
  }
}

// Nothing is written to the tree before `apply_gaps`, so leaving early at a failed step keeps the
// segment intact.
void handle_segment(LayoutTree& tree, const std::vector<std::size_t>& segment) {
  auto gaps = collect_gaps(tree, segment);
  if (!gaps) return;
  const auto lambda = segment_phase(*gaps);
  if (!lambda || !fit_model(*gaps, *lambda)) return;
  share_stretch(*gaps);
  apply_gaps(tree, segment, *gaps);
}

}  // namespace

void distribute_justified_gaps(LayoutTree& tree, std::size_t frame) {
  if (!frame_holds(tree, frame, [](const LayoutItem& item) { return is_metadata_string(item, kAutoSpace); })) {
    return;
  }
  // A copy, so the walk holds no reference into the tree while nested frames and items are being
  // changed.
  const std::vector<std::size_t> items = tree.frame(frame).items;
  for (std::size_t id : items) {
    const LayoutItem& item = tree.item(id);
    if (item.kind == ItemKind::Group) distribute_justified_gaps(tree, item.child_frame);
  }
  const std::vector<std::size_t> starts = segment_starts(tree, items);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::vector<std::size_t> segment(items.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                                           items.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
    handle_segment(tree, segment);
  }
}

}  // namespace kestrevane::render
