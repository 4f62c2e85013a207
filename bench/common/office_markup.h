// The body of docx_markup and xlsx_markup: writes the Typst source an office file's
// conversion hands the engine, so its size and shape can be read and the engine timed on it
// alone (`qv typst OUT.typ OUT.pdf`), then runs the whole conversion in memory and prints
// how long parsing, markup and the engine took. Fonts are not substituted for the written
// source, so its font names may differ.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrevane/compile/office_world.h"
#include "kestrevane/convert.h"
#include "kestrevane/model/held_text.h"
#include "kestrevane/setup/office_components.h"
#include "kestrevane/typst_gen/generate.h"

namespace bench {

inline double seconds(kestrevane::Duration d) { return static_cast<double>(d.seconds) + d.nanoseconds * 1e-9; }

// `usage` is the command's usage line; `pages` names what the model's pages are.
template <typename Parser>
int write_markup_and_time(int argc, char** argv, const char* usage, const char* pages, kestrevane::Format format) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const kestrevane::ConvertOptions options;
  {
    auto parsed = Parser().parse(bytes, options);
    if (!parsed) {
      std::fprintf(stderr, "%s\n", parsed.error().display().c_str());
      return 1;
    }
    // Written whole, as a conversion that needs no pieces writes it: held cells take their text.
    kestrevane::model::release_held_text(parsed->document.pages);
    const auto generation_start = std::chrono::steady_clock::now();
    auto generated = kestrevane::typst_gen::generate_typst_document(parsed->document, options);
    const std::chrono::duration<double> generation = std::chrono::steady_clock::now() - generation_start;
    if (!generated) {
      std::fprintf(stderr, "%s\n", generated.error().display().c_str());
      return 1;
    }
    std::ofstream(argv[2], std::ios::binary) << generated->markup;
    auto world = kestrevane::compile::build_office_world(generated->markup, generated->image_files, {}, nullptr,
                                                         generated->parts);
    std::printf("%s %zu, markup %zu bytes written in %.2f s, read in %zu parts\n", pages,
                parsed->document.pages.size(), generated->markup.size(), generation.count(),
                world ? world->part_count() : 0);
  }
  kestrevane::setup::register_office_components();
  auto converted = kestrevane::convert_office_bytes(bytes, format, options);
  if (!converted) {
    std::fprintf(stderr, "%s\n", converted.error().display().c_str());
    return 1;
  }
  const kestrevane::ConversionMetrics& m = converted->metrics;
  std::printf("pdf pages %u; parse %.2f s, markup %.2f s, engine %.2f s, total %.2f s\n", m.page_count,
              seconds(m.parse_time), seconds(m.codegen_time), seconds(m.compile_time), seconds(m.total_time));
  return 0;
}

}  // namespace bench
