/*
 * Resizes pictures and works out target sizes. For each axis a weight table is built, from a
 * triangle filter for general scaling or from area overlap for thumbnails, and both feed the same
 * two-pass resampler. That resampler filters input rows horizontally, sums them vertically and
 * writes bytes, working in independent bands of output rows. Equal sizes and empty pictures are
 * settled before any weights are made, because the weight builders divide by the output size and
 * subtract one from the input size.
 */
#include "image/resize.h"

#include "image/bands.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace qv::image {

namespace {

// For each output sample: the first contributing input sample and the weights.
struct Weights {
  std::vector<std::uint32_t> first;
  // The weights of output o are values[offset[o]] up to values[offset[o + 1]], so the first offset
  // must be 0; both builders push it before adding outputs.
  std::vector<std::size_t> offset;  // into `values`, one more entry than outputs
  std::vector<float> values;
};

// Drops zero weights at both ends, so no input rows are filtered for nothing, and divides the rest
// by their sum. Weights that add up to one keep a flat area at its value, also at the edges where
// the filter is cut off.
void add_output(Weights& weights, std::uint32_t first, std::vector<double>& raw) {
  std::size_t lo = 0, hi = raw.size();
  while (lo < hi && raw[lo] <= 0) ++lo;
  while (hi > lo && raw[hi - 1] <= 0) --hi;
  double sum = 0;
  for (std::size_t i = lo; i < hi; ++i) sum += raw[i];
  weights.first.push_back(first + static_cast<std::uint32_t>(lo));
  if (sum <= 0) {
    weights.values.push_back(1.0F);
  } else {
    for (std::size_t i = lo; i < hi; ++i) weights.values.push_back(static_cast<float>(raw[i] / sum));
  }
  weights.offset.push_back(weights.values.size());
}

// When shrinking, the triangle is stretched by the ratio so that all input samples count; when
// enlarging it keeps a half-width of 1, which is linear interpolation. For 4 to 2, output 0 has
// centre 1 and half-width 2, giving raw weights 0.75, 0.75, 0.25 and final ones 3/7, 3/7, 1/7.
Weights triangle_weights(std::uint32_t in, std::uint32_t out) {
  Weights weights;
  weights.offset.push_back(0);
  const double ratio = static_cast<double>(in) / out;
  const double widen = std::max(ratio, 1.0);
  std::vector<double> raw;
  for (std::uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * ratio;
    const auto left = static_cast<std::uint32_t>(std::clamp(std::floor(centre - widen), 0.0, double(in - 1)));
    const auto right = static_cast<std::uint32_t>(std::clamp(std::ceil(centre + widen), double(left + 1), double(in)));
    raw.clear();
    for (std::uint32_t i = left; i < right; ++i) raw.push_back(std::max(0.0, 1.0 - std::abs((i + 0.5 - centre) / widen)));
    add_output(weights, left, raw);
  }
  return weights;
}

// Weighs each input sample by how much of it the output sample covers. For 3 to 2, output 0 spans
// 0 to 1.5 and gets weights 2/3 and 1/3; output 1 spans 1.5 to 3 and gets 1/3 and 2/3.
Weights box_weights(std::uint32_t in, std::uint32_t out) {
  Weights weights;
  weights.offset.push_back(0);
  const double ratio = static_cast<double>(in) / out;
  std::vector<double> raw;
  for (std::uint32_t o = 0; o < out; ++o) {
    const double a = o * ratio, b = (o + 1) * ratio;
    const auto left = static_cast<std::uint32_t>(std::min(std::floor(a), double(in - 1)));
    const auto right = static_cast<std::uint32_t>(std::clamp(std::ceil(b), double(left + 1), double(in)));
    raw.clear();
    for (std::uint32_t i = left; i < right; ++i) raw.push_back(std::min(b, i + 1.0) - std::max(a, double(i)));
    add_output(weights, left, raw);
  }
  return weights;
}

// lround's rounding (half away from zero) clamped to a byte, without the call: a float
// plus one half is exact in double.
inline std::uint8_t to_byte(float v) {
  // Written as a negation so that NaN also becomes 0 and never reaches the integer cast.
  if (!(v > 0.0F)) return 0;
  if (v >= 255.0F) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

// Separable resampling with premultiplied alpha. Rows are filtered horizontally on
// demand and kept only while the vertical filter still needs them, so the extra
// memory is a few rows, not a second picture. The channel count is a constant of each
// instance, so the loops over channels unroll; every sum is taken in the same order.
template <int N>
Picture resample_n(const Picture& src, std::uint32_t ow, std::uint32_t oh, const Weights& wx, const Weights& wy) {
  constexpr int n = N;
  // Alpha is the last channel of the two- and four-channel layouts; -1 marks a layout without it.
  constexpr int alpha = n == 2 || n == 4 ? n - 1 : -1;
  Picture out = blank_picture(ow, oh, src.layout);
  // Each band of output rows filters the input rows it needs itself, so a row's samples
  // are the same whichever band makes it.
  const std::uint64_t samples = std::uint64_t{src.width} * src.height * n;
  // A band writes only its own output rows and has its own row cache and scratch buffers; the
  // source and the weights are shared but only read.
  detail::for_row_bands(oh, samples, [&](std::uint32_t first_out, std::uint32_t end_out) {
    std::deque<std::vector<float>> rows;
    std::uint32_t first_row = 0;  // input row of rows.front()
    std::vector<float> premul(src.row_bytes());

    auto filter_row = [&](std::uint32_t y) {
      const std::uint8_t* in = &src.pixels[std::size_t{y} * src.row_bytes()];
      for (std::size_t x = 0; x < src.width; ++x) {
        // Colour is scaled by alpha as a fraction while alpha itself stays at 0 to 255, so
        // invisible pixels add no colour to their neighbours.
        const float a = alpha >= 0 ? in[x * n + alpha] / 255.0F : 1.0F;
        for (int c = 0; c < n; ++c) premul[x * n + c] = c == alpha ? in[x * n + c] : in[x * n + c] * a;
      }
      std::vector<float> row(std::size_t{ow} * n, 0.0F);
      for (std::uint32_t o = 0; o < ow; ++o) {
        const std::size_t begin = wx.offset[o], end = wx.offset[o + 1];
        const float* s = &premul[std::size_t{wx.first[o]} * n];
        float d[n] = {};
        for (std::size_t k = begin; k < end; ++k, s += n) {
          const float w = wx.values[k];
          for (int c = 0; c < n; ++c) d[c] += w * s[c];
        }
        for (int c = 0; c < n; ++c) row[std::size_t{o} * n + c] = d[c];
      }
      return row;
    };

    std::vector<float> acc(std::size_t{ow} * n);
    for (std::uint32_t o = first_out; o < end_out; ++o) {
      const std::uint32_t start = wy.first[o];
      const std::size_t count = wy.offset[o + 1] - wy.offset[o];
      // Window starts do not move back as o grows, so rows above the current start are finished
      // with. Neighbouring windows overlap, and the rows they share are reused.
      while (!rows.empty() && first_row < start) {
        rows.pop_front();
        ++first_row;
      }
      // With nothing cached, at the start of a band or after a jump past all kept rows, the cache
      // restarts at this window. The loop below then filters just the rows still missing, so
      // rows[k] is input row start + k.
      if (rows.empty()) first_row = start;
      while (rows.size() < count) rows.push_back(filter_row(first_row + static_cast<std::uint32_t>(rows.size())));
      std::fill(acc.begin(), acc.end(), 0.0F);
      for (std::size_t k = 0; k < count; ++k) {
        const float w = wy.values[wy.offset[o] + k];
        const float* row = rows[k].data();
        float* sum = acc.data();
        const std::size_t size = acc.size();
        for (std::size_t i = 0; i < size; ++i) sum[i] += w * row[i];
      }
      std::uint8_t* dst = &out.pixels[std::size_t{o} * out.row_bytes()];
      for (std::size_t x = 0; x < ow; ++x) {
        const float* p = &acc[x * n];
        const float a = alpha >= 0 ? p[alpha] : 255.0F;
        for (int c = 0; c < n; ++c) {
          float v = p[c];
          // Undoes the premultiplication. Opaque red averaged equally with a clear pixel gives red
          // 127.5 and alpha 127.5, so red returns to 255 while alpha rounds to 128. Zero alpha
          // yields 0 instead of a division by zero.
          if (c != alpha && alpha >= 0) v = a > 0.0F ? v * 255.0F / a : 0.0F;
          dst[x * n + c] = to_byte(v);
        }
      }
    }
  });
  return out;
}

// Picks the instance for the run-time channel count.
Picture resample(const Picture& src, std::uint32_t ow, std::uint32_t oh, const Weights& wx, const Weights& wy) {
  switch (channels(src.layout)) {
    case 1: return resample_n<1>(src, ow, oh, wx, wy);
    case 2: return resample_n<2>(src, ow, oh, wx, wy);
    case 3: return resample_n<3>(src, ow, oh, wx, wy);
    default: return resample_n<4>(src, ow, oh, wx, wy);
  }
}

}  // namespace

Picture resize_triangle(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (width == picture.width && height == picture.height) return picture;
  if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) {
    return blank_picture(width, height, picture.layout);
  }
  return resample(picture, width, height, triangle_weights(picture.width, width),
                  triangle_weights(picture.height, height));
}

// Differs from resize_triangle only in its weights: area averaging, where an output sample takes
// nothing from outside the area it covers.
Picture thumbnail(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (width == picture.width && height == picture.height) return picture;
  if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) {
    return blank_picture(width, height, picture.layout);
  }
  return resample(picture, width, height, box_weights(picture.width, width), box_weights(picture.height, height));
}

namespace {

// Truncates, so 101 at 0.5 gives 50, but never goes below 1, even for a zero side. The negated
// test also catches NaN, and the upper test comes before the cast because converting a float
// beyond the 32-bit range is undefined.
std::uint32_t scaled_side(std::uint32_t side, float factor) {
  const float v = std::trunc(static_cast<float>(side) * factor);
  if (!(v > 0.0F)) return 1;
  if (v >= 4294967295.0F) return 4294967295U;
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(v));
}

}  // namespace

// Shrinks only: a factor of 1 or more leaves the size alone.
ImageSize scaled_size(ImageSize size, float factor) {
  if (factor >= 1.0F) return size;
  return {scaled_side(size.width, factor), scaled_side(size.height, factor)};
}

Picture scale_image(const Picture& picture, float factor) {
  if (factor >= 1.0F) return picture;
  const ImageSize size = scaled_size(picture.size(), factor);
  return resize_triangle(picture, size.width, size.height);
}

// Hands the pixels over without a copy when the size does not change, which includes a 1x1 picture
// at a factor below 1.
Picture scale_image(Picture&& picture, float factor) {
  const ImageSize size = scaled_size(picture.size(), factor);
  if (size == picture.size()) return std::move(picture);
  return resize_triangle(picture, size.width, size.height);
}

// Scales both sides by the smaller ratio, so the picture keeps its shape and may also grow:
// 4000x3000 in a box of 1000 gives 1000x750, and 100x50 in 200 gives 200x100. A very thin side is
// held at 1, as in 10000x10 in 100, which gives 100x1.
ImageSize fit_within(ImageSize size, std::uint32_t box) {
  if (size.width == 0 || size.height == 0) return size;
  const double ratio = std::min(static_cast<double>(box) / size.width, static_cast<double>(box) / size.height);
  auto side = [ratio](std::uint32_t s) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(s * ratio)));
  };
  return {side(size.width), side(size.height)};
}

}  // namespace qv::image
