// Deterministic inputs for run.sh: a photo-like picture as binary PPM, and a PDF of
// text, pictures and vector drawings. No randomness beyond a seeded LCG, so the same
// arguments always give the same bytes.
//
//   make_inputs photo WIDTH HEIGHT SEED OUT.ppm
//   make_inputs pdf PAGES OUT.pdf PICTURE.jpg WIDTH HEIGHT [PICTURE.jpg WIDTH HEIGHT ...]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/synthetic_photo.h"

namespace {

using qv::bench::Lcg;
using qv::bench::SyntheticPhoto;

// Writes either a picture or a PDF, as the first argument says, drawing all variation from a
// seeded generator. The picture goes to its file row by row. The PDF is put together whole in
// memory, because its cross-reference table needs the byte offset of each object: main loads the
// JPEGs, page_content draws each page, and write_pdf numbers and joins the objects. The order of
// the random draws is part of the output, so moving or adding one changes what follows it.
int write_photo(int w, int h, std::uint64_t seed, const char* out_path) {
  Lcg rng{seed};
  // The photo keeps a reference to `rng` and takes the grain from it in fill_row, so `rng` must
  // outlive it and the rows must be filled from top to bottom.
  SyntheticPhoto<float> photo(w, h, rng, {.fine_x = 200, .fine_y = 150, .grain_span = 13});
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  std::FILE* f = std::fopen(out_path, "wb");
  if (f == nullptr) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    photo.fill_row(y, row.data());
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// A JPEG file's bytes, embedded as they are. The width and height come from the command line and
// must be those of the JPEG, since they go into the PDF's image dictionary.
struct Picture {
  std::string bytes;
  int width, height;
};

// No word holds a parenthesis or a backslash, so page_content can put them in PDF string literals
// without escaping.
constexpr const char* kWords[] = {
    "conversion", "document", "page", "picture", "render", "table", "folder", "quality", "output", "the", "of",
    "and", "a", "to", "in", "is", "with", "every", "file", "size", "colour", "image", "format", "report", "quarter",
    "results", "growth", "market", "annual", "summary", "figure", "shows", "our", "team", "project", "data"};

// Adds whole words until the line has at least `chars` characters, so it may run over: the longest
// word has 10 letters, and a request for 24 gives 24 to 34. Each word costs one draw.
std::string sentence_line(Lcg& rng, std::size_t chars) {
  std::string line;
  while (line.size() < chars) {
    if (!line.empty()) line += ' ';
    line += kWords[rng.next() % std::size(kWords)];
  }
  return line;
}

// Returns one page's drawing operators, in points from the bottom left corner of a 612 by 792
// page. `pictures` must not be empty, as the page number modulo its size picks the picture.
std::string page_content(int page, const std::vector<Picture>& pictures, Lcg& rng) {
  std::ostringstream s;
  s << "BT /F1 20 Tf 72 736 Td (Chapter " << page << ": " << sentence_line(rng, 24) << ") Tj ET\n";
  s << "BT /F2 10 Tf 13 TL 72 710 Td\n";
  for (int i = 0; i < 16; ++i) s << "(" << sentence_line(rng, 92) << ") Tj T*\n";
  s << "ET\n";
  // A picture at the left, a narrow column of text beside it.
  const Picture& pic = pictures[std::size_t(page) % pictures.size()];
  // The smaller ratio keeps the shape and fits the picture in 280 by 200 points: 1600 by 1200
  // gives min(0.175, 0.167), so about 267 by 200.
  const double fit = std::min(280.0 / pic.width, 200.0 / pic.height);
  const double pw = pic.width * fit, ph = pic.height * fit;
  // An image fills a unit square, which the matrix scales to pw by ph. Subtracting ph from 476
  // keeps the top edge level with the text beside it, whatever the height.
  s << "q " << pw << " 0 0 " << ph << " 72 " << (476 - ph) << " cm /Im" << (page % pictures.size()) << " Do Q\n";
  s << "BT /F2 9 Tf 11 TL 368 476 Td\n";
  for (int i = 0; i < 18; ++i) s << "(" << sentence_line(rng, 36) << ") Tj T*\n";
  s << "ET\n";
  // A bar chart with axes and a grid.
  s << "0.6 w 0.5 G 72 120 m 540 120 l S 72 120 m 72 260 l S\n";
  s << "0.2 w 0.8 G\n";
  for (int i = 1; i <= 4; ++i) s << "72 " << 120 + i * 35 << " m 540 " << 120 + i * 35 << " l S\n";
  // The last bar starts at 84 + 11 * 38 = 502 and ends at 528, short of the axis end at 540.
  // Heights stay below 140, so the bars stay under the axis top at 260.
  for (int i = 0; i < 12; ++i) {
    const double height = 20 + rng.unit() * 120;
    s << (0.2 + 0.05 * (i % 4)) << " " << (0.3 + 0.04 * i) << " " << (0.8 - 0.05 * i) << " rg " << 84 + i * 38
      << " 120 26 " << height << " re f\n";
  }
  // Sets the fill back to black, or the caption would take the last bar's colour.
  s << "0 g BT /F1 9 Tf 72 100 Td (Figure " << page << ". " << sentence_line(rng, 60) << ") Tj ET\n";
  s << "BT /F2 10 Tf 13 TL 72 80 Td\n";
  for (int i = 0; i < 3; ++i) s << "(" << sentence_line(rng, 92) << ") Tj T*\n";
  s << "ET\n";
  return s.str();
}

int write_pdf(int pages, const char* out_path, const std::vector<Picture>& pictures) {
  // Object numbers are worked out before the objects exist, so the pushes below must keep this
  // order: catalog 1, page tree 2, fonts 3 and 4, pictures from 5, then a page and its content in
  // turn. With two pictures the first page is object 7 and its content 8.
  std::vector<std::string> objects;  // object i + 1
  const int fonts = 2;
  const int first_picture = 3 + fonts;
  const int first_page = first_picture + static_cast<int>(pictures.size());
  std::ostringstream kids;
  for (int p = 0; p < pages; ++p) kids << (first_page + 2 * p) << " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids.str() + "] >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  std::ostringstream xobjects;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& pic = pictures[i];
    // DCTDecode lets the JPEG bytes stand undecoded in the stream. Length counts those bytes
    // alone, not the line break before endstream.
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(pic.width) + " /Height " +
                      std::to_string(pic.height) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                      std::to_string(pic.bytes.size()) + " >>\nstream\n" + pic.bytes + "\nendstream");
    xobjects << "/Im" << i << " " << (first_picture + static_cast<int>(i)) << " 0 R ";
  }
  // One generator runs through all pages, so their text differs, while a longer document begins
  // with the same page contents as a shorter one with the same pictures.
  Lcg rng{2024};
  for (int p = 0; p < pages; ++p) {
    const std::string content = page_content(p + 1, pictures, rng);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 "
                      "0 R >> /XObject << " + xobjects.str() + ">> >> /Contents " +
                      std::to_string(first_page + 2 * p + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list, which is why the count and the trailer's Size are one
  // more than the number of objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t off : offsets) {
    char entry[24];
    // An entry must be exactly 20 bytes, so the space before the line break counts: 10 digits, a
    // space, 5 digits, a space, n, a space and the break.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream f(out_path, std::ios::binary);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  return f ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: make_inputs photo WIDTH HEIGHT SEED OUT.ppm\n"
               "       make_inputs pdf PAGES OUT.pdf PICTURE.jpg WIDTH HEIGHT [...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "photo" && argc == 6) {
    return write_photo(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10), argv[5]);
  }
  // Four arguments, the program name included, come before the pictures, and each picture takes
  // three: 7 or 10 arguments pass, 8 or 9 give the usage line. At least one picture is thus
  // certain.
  if (mode == "pdf" && argc >= 7 && (argc - 4) % 3 == 0) {
    std::vector<Picture> pictures;
    for (int i = 4; i < argc; i += 3) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) return usage();
      pictures.push_back({std::string(std::istreambuf_iterator<char>(in), {}), std::atoi(argv[i + 1]),
                          std::atoi(argv[i + 2])});
    }
    return write_pdf(std::atoi(argv[2]), argv[3], pictures);
  }
  return usage();
}
