// A photo-like JPEG for run.sh: sky, hills of layered noise, a few soft discs and
// sensor grain, written the way a camera would (4:2:0, high quality). A seeded LCG is
// the only randomness, so the same arguments always give the same bytes.
//
//   make_photo WIDTH HEIGHT SEED QUALITY OUT.jpg
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

struct Lcg {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  double unit() { return next() / 2147483648.0; }  // [0, 1)
};

// A coarse random grid, interpolated with a smoothstep.
class Noise {
 public:
  Noise(int cx, int cy, Lcg& rng) : cx_(cx), cy_(cy), grid_(std::size_t(cx + 2) * std::size_t(cy + 2)) {
    for (float& v : grid_) v = static_cast<float>(rng.unit());
  }
  double at(double u, double v) const {
    const double x = u * cx_, y = v * cy_;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double fx = s(x - ix), fy = s(y - iy);
    const auto g = [&](int gx, int gy) { return grid_[std::size_t(gy) * std::size_t(cx_ + 2) + std::size_t(gx)]; };
    const double top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * fx;
    const double bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  int cx_, cy_;
  std::vector<float> grid_;
};

JSAMPLE clamp8(double v) { return static_cast<JSAMPLE>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

struct Disc {
  double x, y, r, cr, cg, cb;
};

void fill_row(std::vector<JSAMPLE>& row, int y, int w, int h, const Noise& coarse, const Noise& mid,
              const Noise& fine, const std::vector<Disc>& discs, Lcg& grain) {
  const double v = static_cast<double>(y) / h;
  for (int x = 0; x < w; ++x) {
    const double u = static_cast<double>(x) / w;
    const double n = coarse.at(u, v) * 0.6 + mid.at(u, v) * 0.3 + fine.at(u, v) * 0.1;
    const double horizon = 0.45 + 0.15 * (coarse.at(u, 0.5) - 0.5);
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
    for (const Disc& d : discs) {
      const double dx = (u - d.x) * w / h, dy = v - d.y, dist = std::sqrt(dx * dx + dy * dy) / d.r;
      if (dist < 1) {
        const double a = 0.7 * (1 - dist * dist);
        r += (d.cr - r) * a;
        g += (d.cg - g) * a;
        b += (d.cb - b) * a;
      }
    }
    const double noise = static_cast<int>(grain.next() % 9) - 4;
    row[std::size_t(x) * 3] = clamp8(r + noise);
    row[std::size_t(x) * 3 + 1] = clamp8(g + noise);
    row[std::size_t(x) * 3 + 2] = clamp8(b + noise);
  }
}

int write_photo(int w, int h, std::uint64_t seed, int quality, const char* out_path) {
  Lcg rng{seed * 7919 + 17};
  const Noise coarse(8, 6, rng), mid(40, 30, rng), fine(240, 160, rng);
  std::vector<Disc> discs;
  for (int i = 0; i < 7; ++i) {
    discs.push_back({rng.unit(), rng.unit(), 0.04 + rng.unit() * 0.12, rng.unit() * 255, rng.unit() * 255,
                     rng.unit() * 255});
  }
  std::FILE* f = std::fopen(out_path, "wb");
  if (f == nullptr) return 1;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(std::size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    fill_row(row, y, w, h, coarse, mid, fine, discs, rng);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_photo WIDTH HEIGHT SEED QUALITY OUT.jpg\n");
    return 2;
  }
  return write_photo(std::atoi(argv[1]), std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10),
                     std::atoi(argv[4]), argv[5]);
}
