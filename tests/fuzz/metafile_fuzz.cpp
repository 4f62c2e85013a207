// Both metafile converters over the same bytes: neither may read past a record, and a
// document that comes out must be a whole one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrevane/metafile/emf.h"
#include "kestrevane/metafile/wmf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto emf = kestrevane::metafile::convert_emf_to_svg(bytes);
  if (emf && !emf->ends_with("</svg>\n")) std::abort();
  const auto wmf = kestrevane::metafile::convert_wmf_to_svg(bytes);
  if (wmf && !wmf->ends_with("</svg>")) std::abort();
  return 0;
}
