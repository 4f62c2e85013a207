/*
 * Compares a stored JPEG's coding with what our encoder would write and answers true only when
 * every test passes; any doubt gives false, and the caller goes on to decode. The layout test must
 * come first, because the later loops index both component lists by our count.
 */
#include "convert/compress/jpeg_trial.h"

#include <algorithm>
#include <cstdint>

namespace qv::convert::compress {
namespace {

// The JFIF segment our encoder writes; a stored file may carry that much and no more.
constexpr std::size_t kEncoderMetadataBytes = 18;

bool same_layout(const image::JpegCoding& stored, const image::JpegCoding& ours) {
  if (stored.colour != image::JpegColour::YCbCr || ours.colour != image::JpegColour::YCbCr) return false;
  if (stored.precision != ours.precision || stored.components.size() != ours.components.size()) return false;
  for (std::size_t c = 0; c < ours.components.size(); ++c) {
    if (stored.components[c].h_sampling != ours.components[c].h_sampling ||
        stored.components[c].v_sampling != ours.components[c].v_sampling) {
      return false;
    }
  }
  return !ours.components.empty();
}

// Coded with exactly our entropy coding: a re-encode at the same steps codes the same
// coefficients in the same bits.
bool same_entropy_coding(const image::JpegCoding& stored, const image::JpegCoding& ours) {
  if (stored.progressive || stored.arithmetic || ours.progressive || ours.arithmetic) return false;
  // Restart markers cost bytes that a re-encode could drop, and optimised tables of ours could
  // code the same data shorter.
  if (ours.optimised_huffman || stored.restart_interval != 0) return false;
  for (std::size_t c = 0; c < ours.components.size(); ++c) {
    const image::JpegComponent& s = stored.components[c];
    const image::JpegComponent& o = ours.components[c];
    if (s.dc_huffman.empty() || s.dc_huffman != o.dc_huffman || s.ac_huffman != o.ac_huffman) return false;
  }
  return true;
}

// A larger step is coarser: 16 stored against our 12 passes, 8 against 12 fails, and one finer
// step refuses the whole table.
bool no_finer(const image::QuantTable& stored, const image::QuantTable& ours) {
  return std::equal(stored.begin(), stored.end(), ours.begin(), [](std::uint16_t s, std::uint16_t o) { return s >= o; });
}

}  // namespace

bool reencode_cannot_gain(const image::JpegCoding& stored, const JpegHeader& header, const image::JpegCoding& ours) {
  if (!same_layout(stored, ours) || !same_entropy_coding(stored, ours)) return false;
  // Extra metadata or bytes after the end marker could be shed by re-encoding, even with equal
  // coefficients.
  if (header.metadata_bytes > kEncoderMetadataBytes || !header.ends_with_eoi) return false;
  for (std::size_t c = 0; c < ours.components.size(); ++c) {
    if (!no_finer(stored.components[c].quant, ours.components[c].quant)) return false;
  }
  return true;
}

}  // namespace qv::convert::compress
