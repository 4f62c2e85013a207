/*
 * Filters picture rows for PNG and reverses the filtering. When writing, each row is run through
 * the four predictors into scratch buffers, the candidates and the raw row are scored, and the
 * cheapest is stored behind its type byte. When reading, each row is rebuilt from its stored bytes
 * and the finished row above, so rows must be undone from top to bottom. Both directions take
 * neighbours outside the picture as zero and must predict identically, or the samples would not
 * come back.
 */
#include "image/png_rows.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace qv::image::detail {
namespace {

// The values are the type bytes PNG stores, and they also index the candidate array, so the order
// is fixed.
enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

// Picks whichever of left a, above b and upper left c is closest to a + b - c, with ties going to
// a, then b. For a=10, b=20, c=12 the distances are 8, 2 and 6, so b wins. The sums stay within
// -510 to 510, so 16 bits are enough, and narrow lanes suit the vectorised loop.
inline std::int16_t paeth16(std::int16_t a, std::int16_t b, std::int16_t c) {
  const std::int16_t pa = static_cast<std::int16_t>(b > c ? b - c : c - b);
  const std::int16_t pb = static_cast<std::int16_t>(a > c ? a - c : c - a);
  const std::int16_t t = static_cast<std::int16_t>(a + b - 2 * c);
  const std::int16_t pc = static_cast<std::int16_t>(t < 0 ? -t : t);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The same choice in int for the reading side; its tie order must match paeth16.
inline int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The loops read only the source rows, so each candidate vectorises.
void filter_row(const std::uint8_t* cur, const std::uint8_t* up, std::size_t n, std::size_t bpp,
                std::array<std::uint8_t*, 5> out) {
  std::uint8_t* sub = out[kSub];
  std::uint8_t* upf = out[kUp];
  std::uint8_t* avg = out[kAverage];
  std::uint8_t* pth = out[kPaeth];
  const std::size_t head = bpp < n ? bpp : n;
  // The first pixel has no left neighbour. With a and c zero the average is half of the byte
  // above, and Paeth always predicts the byte above, so its residual equals that of kUp.
  for (std::size_t i = 0; i < head; ++i) {
    sub[i] = cur[i];
    upf[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
    avg[i] = static_cast<std::uint8_t>(cur[i] - (up[i] >> 1));
    pth[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
  }
  for (std::size_t i = head; i < n; ++i) {
    sub[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
    upf[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
    avg[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + up[i]) >> 1));
    pth[i] = static_cast<std::uint8_t>(cur[i] - paeth16(cur[i - bpp], up[i], up[i - bpp]));
  }
}

// Bytes count by their distance from zero as signed values, so 200 adds 56. A block of 65536 bytes
// sums to at most 65536 * 128 = 8388608, which lets the inner loop use 32 bits.
std::uint64_t magnitude(const std::uint8_t* row, std::size_t n) {
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < n; at += 65536) {
    const std::size_t end = std::min(n, at + 65536);
    std::uint32_t sum = 0;
    for (std::size_t i = at; i < end; ++i) {
      const std::uint8_t v = row[i];
      sum += v < 128 ? v : 256 - v;
    }
    total += sum;
  }
  return total;
}

}  // namespace

std::vector<std::uint8_t> png_filter_rows(PictureView picture, std::uint32_t first, std::uint32_t end) {
  const std::size_t n = picture.row_bytes();
  const std::size_t bpp = static_cast<std::size_t>(channels(picture.layout));
  std::vector<std::uint8_t> stored(std::size_t{end - first} * (n + 1));
  const std::vector<std::uint8_t> zero(n, 0);
  std::vector<std::uint8_t> scratch(4 * n);
  std::array<std::uint8_t*, 5> rows{nullptr, scratch.data(), scratch.data() + n, scratch.data() + 2 * n,
                                    scratch.data() + 3 * n};
  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint8_t* cur = picture.row(y);
    // The row above comes from the source picture even when y is `first`, so filtering a picture
    // in separate ranges gives the same bytes as filtering it in one go.
    const std::uint8_t* up = y == 0 ? zero.data() : picture.row(y - 1);
    rows[kNone] = const_cast<std::uint8_t*>(cur);  // NOLINT: read only
    filter_row(cur, up, n, bpp, rows);
    std::uint8_t best = kNone;
    std::uint64_t least = magnitude(cur, n);
    for (std::uint8_t f = kSub; f <= kPaeth; ++f) {
      const std::uint64_t sum = magnitude(rows[f], n);
      // Strictly less, so a tie keeps the lower filter type and an all-zero row stays unfiltered.
      if (sum < least) {
        least = sum;
        best = f;
      }
    }
    std::uint8_t* dest = stored.data() + std::size_t{y - first} * (n + 1);
    dest[0] = best;
    if (n != 0) std::memcpy(dest + 1, rows[best], n);
  }
  return stored;
}

namespace {

// The pixel to the left is carried in registers: read back from the row just written,
// each sample would wait on the store before it.
template <std::size_t Bpp, class Predict>
void unfilter_left(const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* row, std::size_t n, Predict predict) {
  // Starting from zeros stands in for the missing pixel left of the row.
  std::array<int, Bpp> left{};
  std::array<int, Bpp> up_left{};
  for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
    for (std::size_t c = 0; c < Bpp; ++c) {
      const int above = up[i + c];
      const int value = (in[i + c] + predict(left[c], above, up_left[c])) & 0xFF;
      row[i + c] = static_cast<std::uint8_t>(value);
      left[c] = value;
      up_left[c] = above;
    }
  }
}

template <std::size_t Bpp>
bool unfilter_row(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* row,
                  std::size_t n) {
  switch (filter) {
    case kNone:
      if (n != 0) std::memcpy(row, in, n);
      return true;
    case kSub: unfilter_left<Bpp>(in, up, row, n, [](int a, int, int) { return a; }); return true;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(in[i] + up[i]);
      return true;
    case kAverage: unfilter_left<Bpp>(in, up, row, n, [](int a, int b, int) { return (a + b) >> 1; }); return true;
    case kPaeth: unfilter_left<Bpp>(in, up, row, n, paeth); return true;
    default: return false;
  }
}

template <std::size_t Bpp>
bool unfilter_rows(std::span<const std::uint8_t> stored, std::size_t n, const std::uint8_t* above, std::uint8_t* out) {
  // Needed only at the top of the picture; otherwise it stays empty.
  const std::vector<std::uint8_t> zero(above == nullptr ? n : 0, 0);
  const std::uint8_t* up = above == nullptr ? zero.data() : above;
  // Handles whole stored rows only and ignores a shorter remainder. `out` needs room for each
  // whole row, and rows finished before a bad filter type stay written.
  for (std::size_t at = 0; at + n + 1 <= stored.size(); at += n + 1) {
    if (!unfilter_row<Bpp>(stored[at], stored.data() + at + 1, up, out, n)) return false;
    up = out;
    out += n;
  }
  return true;
}

}  // namespace

// Turns the run-time pixel size into a template argument, so the per-channel loops have a constant
// length.
bool png_unfilter_rows(std::span<const std::uint8_t> stored, std::size_t row_bytes, std::size_t bpp,
                       const std::uint8_t* above, std::uint8_t* out) {
  switch (bpp) {
    case 1: return unfilter_rows<1>(stored, row_bytes, above, out);
    case 2: return unfilter_rows<2>(stored, row_bytes, above, out);
    case 3: return unfilter_rows<3>(stored, row_bytes, above, out);
    case 4: return unfilter_rows<4>(stored, row_bytes, above, out);
    default: return false;
  }
}

}  // namespace qv::image::detail
