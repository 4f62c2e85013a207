// A photo-like picture for the benchmarks' inputs: sky above a horizon, hills of layered
// noise below, a few soft discs and sensor grain. A seeded LCG is the only randomness, so
// the same seed and style always give the same pixels.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::bench {

struct Lcg {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  double unit() { return next() / 2147483648.0; }  // [0, 1)
};

// A coarse random grid, interpolated with a smoothstep; `Sample` is the precision the
// value is handed out at (the inputs made so far keep theirs).
template <class Sample>
class Noise {
 public:
  Noise(int cx, int cy, Lcg& rng) : cx_(cx), cy_(cy), grid_(std::size_t(cx + 2) * std::size_t(cy + 2)) {
    for (float& v : grid_) v = static_cast<float>(rng.unit());
  }
  Sample at(double u, double v) const {
    const double x = u * cx_, y = v * cy_;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double fx = s(x - ix), fy = s(y - iy);
    const auto g = [&](int gx, int gy) { return grid_[std::size_t(gy) * std::size_t(cx_ + 2) + std::size_t(gx)]; };
    const double top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * fx;
    const double bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * fx;
    return static_cast<Sample>(top + (bottom - top) * fy);
  }

 private:
  int cx_, cy_;
  std::vector<float> grid_;
};

struct PhotoStyle {
  int fine_x = 240, fine_y = 160;  // the finest noise layer's grid
  int grain_span = 9;              // grain in [-span/2, span/2]
};

template <class Sample>
class SyntheticPhoto {
 public:
  // Draws the noise layers and the discs from `rng`, then the grain, row by row.
  SyntheticPhoto(int w, int h, Lcg& rng, PhotoStyle style)
      : w_(w), h_(h), rng_(rng), style_(style), coarse_(8, 6, rng), mid_(40, 30, rng),
        fine_(style.fine_x, style.fine_y, rng) {
    for (int i = 0; i < 7; ++i) {
      discs_.push_back({rng.unit(), rng.unit(), 0.04 + rng.unit() * 0.12, rng.unit() * 255, rng.unit() * 255,
                        rng.unit() * 255});
    }
  }

  // Row `y` as RGB bytes, three a pixel.
  void fill_row(int y, std::uint8_t* rgb) {
    const double v = static_cast<double>(y) / h_;
    for (int x = 0; x < w_; ++x) {
      const double u = static_cast<double>(x) / w_;
      const double n = coarse_.at(u, v) * 0.6 + mid_.at(u, v) * 0.3 + fine_.at(u, v) * 0.1;
      const double horizon = 0.45 + 0.15 * (coarse_.at(u, 0.5) - 0.5);
      double r, g, b;
      if (v < horizon) {
        const double t = v / horizon;
        r = 90 + 110 * t + 30 * n;
        g = 140 + 80 * t + 20 * n;
        b = 230 - 20 * t + 10 * n;
      } else {
        const double t = (v - horizon) / (1 - horizon);
        r = 60 + 90 * n - 30 * t;
        g = 110 + 80 * n - 40 * t;
        b = 40 + 40 * n - 20 * t;
      }
      for (const Disc& d : discs_) {
        const double dx = (u - d.x) * w_ / h_, dy = v - d.y, dist = std::sqrt(dx * dx + dy * dy) / d.r;
        if (dist < 1) {
          const double a = 0.7 * (1 - dist * dist);
          r += (d.cr - r) * a;
          g += (d.cg - g) * a;
          b += (d.cb - b) * a;
        }
      }
      const double grain = static_cast<int>(rng_.next() % static_cast<std::uint32_t>(style_.grain_span)) -
                           style_.grain_span / 2;
      rgb[std::size_t(x) * 3] = clamp8(r + grain);
      rgb[std::size_t(x) * 3 + 1] = clamp8(g + grain);
      rgb[std::size_t(x) * 3 + 2] = clamp8(b + grain);
    }
  }

 private:
  struct Disc {
    double x, y, r, cr, cg, cb;
  };

  static std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

  int w_, h_;
  Lcg& rng_;
  PhotoStyle style_;
  Noise<Sample> coarse_, mid_, fine_;
  std::vector<Disc> discs_;
};

}  // namespace qv::bench
