/*
 * Reduces a picture to a palette and one index per pixel. A first pass looks for transparent
 * pixels and collects distinct opaque colours. If these fit beside the optional transparent entry,
 * they become the palette unchanged. Otherwise the opaque pixels go into a histogram, median cut
 * groups its bins into boxes, each box gives its mean colour, and a second pass maps pixels
 * through a per-bin cache. The transparent entry, when there is one, is always index 0, and colour
 * searches start after it.
 */
#include "image/quantize.h"

#include <algorithm>
#include <limits>
#include <map>

namespace qv::image {

namespace {

constexpr std::uint8_t kAlphaCutoff = 128;
constexpr std::size_t kBins = 32 * 32 * 32;

using Colour = std::array<std::uint8_t, 3>;

// Red is in the highest bits, so the ordered map lists colours by red, then green, then blue,
// whatever order the pixels came in.
std::uint32_t pack(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]; }

// Keeps the top five bits of each channel: (200, 100, 50) becomes 25, 12, 6 and so bin 25 * 1024 +
// 12 * 32 + 6 = 25990.
std::size_t bin_of(const std::uint8_t* p) {
  return (std::size_t{p[0]} >> 3) << 10 | (std::size_t{p[1]} >> 3) << 5 | (std::size_t{p[2]} >> 3);
}

// The sums hold full 8-bit samples, so a box's mean is finer than the 5-bit grid.
struct Bin {
  std::uint64_t count = 0;
  std::uint64_t sum[3] = {0, 0, 0};
};

struct Box {
  std::vector<std::uint32_t> bins;  // bin numbers
  std::uint64_t count = 0;
};

// Reads one 5-bit channel back out of a bin number, with 0 for red, 1 for green and 2 for blue.
int channel(std::uint32_t bin, int c) { return static_cast<int>((bin >> (10 - 5 * c)) & 31); }

// The channel with the widest range and that range.
std::pair<int, int> widest(const Box& box) {
  int best = 0, best_range = -1;
  for (int c = 0; c < 3; ++c) {
    int lo = 31, hi = 0;
    for (const std::uint32_t b : box.bins) {
      lo = std::min(lo, channel(b, c));
      hi = std::max(hi, channel(b, c));
    }
    if (hi - lo > best_range) {
      best = c;
      best_range = hi - lo;
    }
  }
  return {best, best_range};
}

// Starts with one box of all occupied bins and splits until there are `wanted` boxes or none can
// be split. Each occupied bin stays in exactly one box, so the result may have fewer boxes than
// asked for when many colours share few bins.
std::vector<Box> median_cut(const std::vector<Bin>& hist, std::size_t wanted) {
  Box all;
  for (std::uint32_t b = 0; b < kBins; ++b) {
    if (hist[b].count == 0) continue;
    all.bins.push_back(b);
    all.count += hist[b].count;
  }
  std::vector<Box> boxes{std::move(all)};
  while (boxes.size() < wanted) {
    // Split the most populous box that still has a range; the first wins ties.
    std::size_t pick = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // Two distinct bins differ in some channel, so any box that passes here has a range to
      // split.
      if (boxes[i].bins.size() < 2) continue;
      if (pick == boxes.size() || boxes[i].count > boxes[pick].count) pick = i;
    }
    if (pick == boxes.size()) break;
    Box& box = boxes[pick];
    const int c = widest(box).first;
    std::stable_sort(box.bins.begin(), box.bins.end(),
                     [c](std::uint32_t a, std::uint32_t b) { return channel(a, c) < channel(b, c); });
    std::uint64_t half = 0;
    std::size_t cut = 0;
    // Moves whole bins to the lower half while it holds at most half the pixels. Counts 5, 3, 2
    // cut after the first bin. Counts 7, 2, 1 would cut at 0, which the max below raises to 1. The
    // size test leaves at least one bin for the upper half.
    while (cut + 1 < box.bins.size() && half + hist[box.bins[cut]].count <= box.count / 2) {
      half += hist[box.bins[cut]].count;
      ++cut;
    }
    cut = std::max<std::size_t>(cut, 1);
    Box upper;
    upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
    box.bins.resize(cut);
    box.count = 0;
    for (const std::uint32_t b : box.bins) box.count += hist[b].count;
    for (const std::uint32_t b : upper.bins) upper.count += hist[b].count;
    // May reallocate `boxes`, so `box` must not be used after this.
    boxes.push_back(std::move(upper));
  }
  return boxes;
}

// Smallest squared RGB distance, the lowest index winning ties. Starting at `first` keeps opaque
// pixels off the transparent entry.
std::uint8_t nearest(const std::vector<Colour>& palette, std::size_t first, const std::uint8_t* p) {
  std::size_t best = first;
  int best_d = std::numeric_limits<int>::max();
  for (std::size_t i = first; i < palette.size(); ++i) {
    const int dr = palette[i][0] - p[0], dg = palette[i][1] - p[1], db = palette[i][2] - p[2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

PaletteImage quantize(PictureView picture) {
  const Picture rgba = to_rgba(picture);
  const std::size_t count = std::size_t{rgba.width} * rgba.height;
  const std::uint8_t* px = rgba.pixels.data();

  bool any_transparent = false;
  std::map<std::uint32_t, std::uint8_t> exact;
  bool exact_ok = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = px + i * 4;
    if (p[3] < kAlphaCutoff) {
      any_transparent = true;
      continue;
    }
    // The map stops growing at 257 colours, which is enough to rule out an exact palette. The scan
    // goes on regardless, because a later pixel may still be transparent.
    if (exact_ok && exact.size() <= 256) exact.emplace(pack(p), 0);
    if (exact.size() > 256) exact_ok = false;
  }

  PaletteImage out;
  std::size_t first_colour = 0;
  if (any_transparent) {
    out.palette.push_back({0, 0, 0});
    out.transparent = 0;
    first_colour = 1;
  }
  // 255 when an entry is reserved, so 256 opaque colours plus transparency go to median cut.
  const std::size_t room = 256 - first_colour;
  out.indices.resize(count);

  if (exact_ok && exact.size() <= room) {
    for (auto& [colour, index] : exact) {
      index = static_cast<std::uint8_t>(out.palette.size());
      out.palette.push_back({static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                             static_cast<std::uint8_t>(colour)});
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = px + i * 4;
      out.indices[i] = p[3] < kAlphaCutoff ? 0 : exact.at(pack(p));
    }
  } else {
    std::vector<Bin> hist(kBins);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = px + i * 4;
      if (p[3] < kAlphaCutoff) continue;
      Bin& bin = hist[bin_of(p)];
      ++bin.count;
      for (int c = 0; c < 3; ++c) bin.sum[c] += p[c];
    }
    for (const Box& box : median_cut(hist, room)) {
      std::uint64_t sum[3] = {0, 0, 0};
      for (const std::uint32_t b : box.bins) {
        for (int c = 0; c < 3; ++c) sum[c] += hist[b].sum[c];
      }
      Colour colour{};
      // Adding half the count rounds to nearest. The count is not zero, since this branch is
      // reached only with more opaque colours than fit, and boxes hold occupied bins only.
      for (int c = 0; c < 3; ++c) colour[c] = static_cast<std::uint8_t>((sum[c] + box.count / 2) / box.count);
      out.palette.push_back(colour);
    }
    // Signed 16 bits hold both the -1 for a bin not yet looked up and the indices up to 255.
    std::vector<std::int16_t> lookup(kBins, -1);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = px + i * 4;
      if (p[3] < kAlphaCutoff) {
        out.indices[i] = 0;
        continue;
      }
      std::int16_t& cached = lookup[bin_of(p)];
      if (cached < 0) {
        // Look up by the bin's centre so that every pixel of a bin maps alike.
        const std::uint8_t centre[3] = {static_cast<std::uint8_t>((p[0] & 0xF8) | 4),
                                        static_cast<std::uint8_t>((p[1] & 0xF8) | 4),
                                        static_cast<std::uint8_t>((p[2] & 0xF8) | 4)};
        cached = nearest(out.palette, first_colour, centre);
      }
      out.indices[i] = static_cast<std::uint8_t>(cached);
    }
  }
  // Only a picture without pixels gets here with no entries; this keeps the palette at one or
  // more.
  if (out.palette.empty()) out.palette.push_back({0, 0, 0});
  return out;
}

}  // namespace qv::image
