/*
 * Moves the text lines of marked slide paragraphs to snapped baselines, and list markers by the
 * offset of a paragraph's first line. align_pptx_list_markers walks a frame's items; a mark opens
 * a span that ends at the next paragraph-end string in the same item list, and the span's lines
 * are measured, given offsets and shifted. Inside a list the first-line offsets are queued before
 * anything there moves, and a marker then takes the next one from the front. Offsets are in points
 * and item positions in raw units, hence the kRawPerPoint factors.
 */
#include "kestrevane/render/slide_list_markers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kestrevane::render {
namespace {

constexpr std::string_view kListStart = "kestrevane-pptx-list-start";
constexpr std::string_view kListEnd = "kestrevane-pptx-list-end";
constexpr std::string_view kParagraphEnd = "kestrevane-pptx-paragraph-end";
// Baselines closer than this count as one line, and an offset no larger than this moves nothing.
constexpr double kLineTolerance = 0.001;  // points

// An infinite or NaN float is refused, so the numbers a mark brings into the offset arithmetic are
// finite.
std::optional<double> finite_number(const MetaValue& value) {
  if (value.kind == MetaValue::Kind::Int) return static_cast<double>(value.integer);
  if (value.kind == MetaValue::Kind::Float && std::isfinite(value.number)) return value.number;
  return std::nullopt;
}

template <std::size_t N>
std::optional<std::array<double, N>> finite_numbers(const MetaValue& value) {
  if (value.kind != MetaValue::Kind::Array || value.items.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t k = 0; k < N; ++k) {
    const auto number = finite_number(value.items[k]);
    if (!number) return std::nullopt;
    out[k] = *number;
  }
  return out;
}

// The index of the first item after `from` that is the metadata string `text`.
std::optional<std::size_t> find_string_after(const LayoutTree& tree, const std::vector<std::size_t>& items,
                                             std::size_t from, std::string_view text) {
  for (std::size_t k = from + 1; k < items.size(); ++k) {
    if (is_metadata_string(tree.item(items[k]), text)) return k;
  }
  return std::nullopt;
}

// The half-open range [begin, end). Callers pass the index after the opening mark and that of the
// closing string, so both stay out and adjacent ones give an empty list.
std::vector<std::size_t> slice(const std::vector<std::size_t>& items, std::size_t begin, std::size_t end) {
  return std::vector<std::size_t>(items.begin() + static_cast<std::ptrdiff_t>(begin),
                                  items.begin() + static_cast<std::ptrdiff_t>(end));
}

// Appends one entry per text item; collect_paragraph_lines merges those on one baseline. Size
// follows the scale of the enclosing groups: 12 points inside a group scaled by 2 counts as 24,
// and the absolute value keeps a flipped group from giving a negative size.
void gather_lines(const LayoutTree& tree, const std::vector<std::size_t>& items, const Transform& parent,
                  std::vector<ParagraphLine>& out) {
  for (std::size_t id : items) {
    const LayoutItem& item = tree.item(id);
    const Transform acc = then(translation(item.x, item.y), parent);
    if (item.kind == ItemKind::Text) {
      out.push_back({acc.ty / kRawPerPoint, std::abs(acc.sy) * item.size / kRawPerPoint});
    } else if (item.kind == ItemKind::Group) {
      gather_lines(tree, tree.frame(item.child_frame).items, then(item.transform, acc), out);
    }
  }
}

// `acc` must already include the item's own position, unlike the `parent` of gather_lines.
void gather_baselines(const LayoutTree& tree, std::size_t id, const Transform& acc, std::vector<double>& out) {
  const LayoutItem& item = tree.item(id);
  if (item.kind == ItemKind::Text) {
    out.push_back(acc.ty / kRawPerPoint);
  } else if (item.kind == ItemKind::Group) {
    const Transform inner = then(item.transform, acc);
    for (std::size_t child : tree.frame(item.child_frame).items) {
      const LayoutItem& c = tree.item(child);
      gather_baselines(tree, child, then(translation(c.x, c.y), inner), out);
    }
  }
}

// Finds the line an item belongs to by the baseline nearest its reference height and moves the
// item by that line's offset. `baselines` are those measured before any shift, in the coordinates
// `parent` maps to.
void shift_item_to_line(LayoutTree& tree, std::size_t id, const Transform& parent, const std::vector<double>& baselines,
                        const std::vector<double>& offsets) {
  LayoutItem& item = tree.item(id);
  const Transform acc = then(translation(item.x, item.y), parent);
  std::vector<double> inner;
  gather_baselines(tree, id, acc, inner);
  double reference = 0;
  if (!inner.empty()) {
    const bool one_line = std::all_of(inner.begin(), inner.end(),
                                      [&](double b) { return std::abs(b - inner.front()) < kLineTolerance; });
    // A group with text on several lines stays put and its children are placed one by one; moving
    // both would add the offsets up.
    if (!one_line) {
      if (item.kind == ItemKind::Group) {
        const Transform child_parent = then(item.transform, acc);
        const std::vector<std::size_t> children = tree.frame(item.child_frame).items;
        for (std::size_t child : children) shift_item_to_line(tree, child, child_parent, baselines, offsets);
      }
      return;
    }
    reference = inner.front();
  } else if (item.kind == ItemKind::Link) {
    // A link without text is matched by its lower edge, since its origin may be nearer the line
    // above.
    reference = acc.ty / kRawPerPoint + item.height / kRawPerPoint * acc.sy;
  } else if (item.kind == ItemKind::TagStart || item.kind == ItemKind::TagEnd) {
    return;
  } else {
    reference = acc.ty / kRawPerPoint;
  }
  const std::size_t count = std::min(baselines.size(), offsets.size());
  double e = 0;
  double best = 0;
  // With baselines 12 and 30, a reference of 14 takes the first offset (distance 2 against 16). On
  // a tie the earlier line wins.
  for (std::size_t k = 0; k < count; ++k) {
    const double distance = std::abs(baselines[k] - reference);
    if (k == 0 || distance < best) {
      best = distance;
      e = offsets[k];
    }
  }
  if (std::abs(e) <= kLineTolerance) return;
  // The offset is vertical in the outer coordinates but x and y are local to the parent: under a
  // scale of 2, a 1 point offset adds 0.5 points to y. A parent without an inverse leaves the item
  // where it is.
  const auto inv = inverse(parent);
  if (!inv) return;
  item.x = finite_or_zero(item.x + inv->kx * e * kRawPerPoint);
  item.y = finite_or_zero(item.y + inv->sy * e * kRawPerPoint);
}

std::vector<double> paragraph_offsets(const LayoutTree& tree, const SlideLineMark& mark,
                                      const std::vector<std::size_t>& paragraph, std::vector<ParagraphLine>& lines) {
  lines = collect_paragraph_lines(tree, paragraph);
  return snap_line_offsets(mark, lines);
}

// Only reads the tree. Marker spans are skipped whole, and a group is entered only when it is not
// itself a mark with a closing string.
void collect_list_first_offsets(const LayoutTree& tree, const std::vector<std::size_t>& items, OffsetQueue& queue) {
  for (std::size_t a = 0; a < items.size(); ++a) {
    const LayoutItem& item = tree.item(items[a]);
    const auto mark = read_slide_mark(item);
    const auto end = mark ? find_string_after(tree, items, a, kParagraphEnd) : std::nullopt;
    if (!end) {
      if (item.kind == ItemKind::Group) collect_list_first_offsets(tree, tree.frame(item.child_frame).items, queue);
      continue;
    }
    if (mark->kind == SlideLineMark::Kind::ParagraphMark) {
      std::vector<ParagraphLine> lines;
      const auto offsets = paragraph_offsets(tree, *mark, slice(items, a + 1, *end), lines);
      // A paragraph without text still queues a 0, so that the queue keeps one entry per paragraph
      // found.
      queue.push_back(offsets.empty() ? 0.0 : offsets.front());
    }
    a = *end;
  }
}

bool frame_has_mark(const LayoutTree& tree, std::size_t frame) {
  return frame_holds(tree, frame, [](const LayoutItem& item) { return read_slide_mark(item).has_value(); });
}

void position_pptx_list_markers(LayoutTree& tree, const std::vector<std::size_t>& items, OffsetQueue& queue) {
  for (std::size_t a = 0; a < items.size(); ++a) {
    const LayoutItem& item = tree.item(items[a]);
    if (is_metadata_string(item, kListStart)) {
      // Without a closing string in this item list no new queue is opened, and later markers draw
      // on the caller's.
      if (const auto e = find_string_after(tree, items, a, kListEnd)) {
        OffsetQueue bracket;
        const auto inside = slice(items, a + 1, *e);
        // Collected first because shifting changes the baselines the offsets come from, and
        // because a marker may stand before its paragraph.
        collect_list_first_offsets(tree, inside, bracket);
        position_pptx_list_markers(tree, inside, bracket);
        a = *e;
        continue;
      }
    }
    const auto mark = read_slide_mark(item);
    const auto p = mark ? find_string_after(tree, items, a, kParagraphEnd) : std::nullopt;
    if (!p) {
      if (item.kind == ItemKind::Group) align_pptx_list_markers(tree, item.child_frame, queue);
      continue;
    }
    const auto paragraph = slice(items, a + 1, *p);
    if (mark->kind == SlideLineMark::Kind::ListMarker) {
      // With the queue empty, as for a marker outside a list, the marker keeps its height.
      const double v = queue.empty() ? 0.0 : queue.front();
      if (!queue.empty()) queue.pop_front();
      for (std::size_t id : paragraph) tree.item(id).y = finite_or_zero(tree.item(id).y + v * kRawPerPoint);
    } else {
      std::vector<ParagraphLine> lines;
      const auto offsets = paragraph_offsets(tree, *mark, paragraph, lines);
      // A single line has offset 0, so there is nothing to shift.
      if (lines.size() >= 2) {
        std::vector<double> baselines;
        for (const ParagraphLine& line : lines) baselines.push_back(line.baseline);
        for (std::size_t id : paragraph) shift_item_to_line(tree, id, Transform{}, baselines, offsets);
      }
    }
    a = *p;
  }
}

}  // namespace

// Reads an array of a name, a delta and, optionally, three grid numbers and six size numbers,
// where None stands for an absent part. Any malformed part rejects the whole mark, and its item is
// then walked like an unmarked one.
std::optional<SlideLineMark> read_slide_mark(const LayoutItem& item) {
  const MetaValue* value = metadata_value(item);
  if (value == nullptr || value->kind != MetaValue::Kind::Array) return std::nullopt;
  const auto& parts = value->items;
  if (parts.size() < 2 || parts.size() > 4 || parts[0].kind != MetaValue::Kind::Str) return std::nullopt;
  SlideLineMark mark;
  if (parts[0].text == "kestrevane-pptx-paragraph-mark") {
    mark.kind = SlideLineMark::Kind::ParagraphMark;
  } else if (parts[0].text == "kestrevane-pptx-list-marker") {
    mark.kind = SlideLineMark::Kind::ListMarker;
  } else {
    return std::nullopt;
  }
  const auto delta = finite_number(parts[1]);
  if (!delta) return std::nullopt;
  mark.delta = *delta;
  if (parts.size() > 2 && parts[2].kind != MetaValue::Kind::None) {
    mark.grid = finite_numbers<3>(parts[2]);
    if (!mark.grid) return std::nullopt;
  }
  if (parts.size() > 3 && parts[3].kind != MetaValue::Kind::None) {
    mark.size_seats = finite_numbers<6>(parts[3]);
    if (!mark.size_seats) return std::nullopt;
    const auto& s = *mark.size_seats;
    if (s[0] < 0 || s[1] < 0 || s[2] < 0) return std::nullopt;
  }
  return mark;
}

std::vector<ParagraphLine> collect_paragraph_lines(const LayoutTree& tree, const std::vector<std::size_t>& items) {
  std::vector<ParagraphLine> candidates;
  gather_lines(tree, items, Transform{}, candidates);
  std::stable_sort(candidates.begin(), candidates.end(), [](const ParagraphLine& a, const ParagraphLine& b) {
    // Total order of doubles: NaN after every number, as the sort must stay strict.
    const bool an = std::isnan(a.baseline), bn = std::isnan(b.baseline);
    if (an || bn) return !an && bn;
    return a.baseline < b.baseline;
  });
  std::vector<ParagraphLine> lines;
  // Sorted order puts the entries of a line side by side: baselines 12, 12.0004 and 26 with sizes
  // 10, 14 and 10 become two lines, 12 with size 14 and 26 with size 10.
  for (const ParagraphLine& c : candidates) {
    if (!lines.empty() && std::abs(c.baseline - lines.back().baseline) < kLineTolerance) {
      if (!std::isnan(c.size) && (std::isnan(lines.back().size) || c.size > lines.back().size)) {
        lines.back().size = c.size;
      }
    } else {
      lines.push_back(c);
    }
  }
  return lines;
}

// One offset per line, in points. Without a grid each line but the last moves by delta, and
// size_seats is ignored. With grid {9.6, 10, 9.4} and baselines 100 and 114.4, the offsets are
// round(9.4) - 10 = -1 and round(24) - 10 - 14.4 = -0.4, giving 99 and 114, a whole number of
// points apart.
std::vector<double> snap_line_offsets(const SlideLineMark& mark, const std::vector<ParagraphLine>& lines) {
  const std::size_t n = lines.size();
  if (n == 0) return {};
  if (n == 1) return {0.0};
  std::vector<double> offsets;
  offsets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    const double rel = lines[i].baseline - lines[0].baseline;
    if (!mark.grid) {
      offsets.push_back(last ? 0.0 : mark.delta);
      continue;
    }
    const auto& g = *mark.grid;
    double base = last ? g[0] : g[2];
    double sum = 0;
    if (mark.size_seats) {
      const auto& s = *mark.size_seats;
      const double size = lines[i].size;
      const double k = last ? s[0] : s[1];
      const double u = last ? s[4] : s[5];
      // Rounded first, then capped: with s[0] = 0.8 and s[2] = 0.75, size 12 gives round(9.6) =
      // 10, cut to 9.
      const auto seat = [&](double z) { return std::clamp(std::round(s[0] * z), 0.0, std::max(0.0, s[2] * z)); };
      const double c_i = seat(size);
      const double c_0 = seat(lines[0].size);
      sum = c_0 - s[3];
      // s[3] cancels out here, leaving base + k * size - u + c_0 - c_i; it acts only through
      // `sum`, which is taken off again after rounding.
      base = base + k * size - c_i - (u - s[3]) + sum;
    }
    offsets.push_back(std::round(base + rel) - g[1] - rel - sum);
  }
  return offsets;
}

// Also called for nested groups, with the same queue, so markers inside a group continue the
// enclosing list's order.
void align_pptx_list_markers(LayoutTree& tree, std::size_t frame, OffsetQueue& queue) {
  if (!frame_has_mark(tree, frame)) return;
  const std::vector<std::size_t> items = tree.frame(frame).items;
  position_pptx_list_markers(tree, items, queue);
}

}  // namespace kestrevane::render
