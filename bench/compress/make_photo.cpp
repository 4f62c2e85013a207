// A photo-like JPEG for run.sh: sky, hills of layered noise, a few soft discs and
// sensor grain, written the way a camera would (4:2:0, high quality). A seeded LCG is
// the only randomness, so the same arguments always give the same bytes.
//
//   make_photo WIDTH HEIGHT SEED QUALITY OUT.jpg
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "common/synthetic_photo.h"

namespace {

using qv::bench::Lcg;
using qv::bench::SyntheticPhoto;

int write_photo(int w, int h, std::uint64_t seed, int quality, const char* out_path) {
  Lcg rng{seed * 7919 + 17};
  SyntheticPhoto<double> photo(w, h, rng, {.fine_x = 240, .fine_y = 160, .grain_span = 9});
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
    photo.fill_row(y, row.data());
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
