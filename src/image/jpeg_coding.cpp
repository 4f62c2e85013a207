/*
 * Describes how a JPEG is coded, from either side of libjpeg: a decompressor that has read a
 * file's header, or a compressor that has been configured but never started. Both paths fill the
 * same JpegCoding through shared helpers, so a file's coding can be set beside the encoder's field
 * by field. Tables are copied out, and the result outlives the libjpeg structs.
 */
#include "image/jpeg_coding.h"

#include <algorithm>

#include "image/jpeg_lib.h"

namespace qv::image {
namespace {

using detail::JpegCompress;
using detail::JpegDecompress;

JpegColour colour_of(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return JpegColour::Gray;
    case JCS_YCbCr: return JpegColour::YCbCr;
    case JCS_RGB: return JpegColour::Rgb;
    case JCS_CMYK: return JpegColour::Cmyk;
    case JCS_YCCK: return JpegColour::Ycck;
    default: return JpegColour::Other;
  }
}

QuantTable quant_of(const JQUANT_TBL* table) {
  QuantTable out{};
  if (table != nullptr) std::copy(std::begin(table->quantval), std::end(table->quantval), out.begin());
  return out;
}

std::vector<std::uint8_t> huffman_of(const JHUFF_TBL* table) {
  if (table == nullptr) return {};
  // The counts sit in bits[1] to bits[16]; bits[0] is unused. Counts adding up to 12 give 16 + 12
  // = 28 bytes.
  std::vector<std::uint8_t> out(table->bits + 1, table->bits + 17);
  int symbols = 0;
  for (int length = 1; length <= 16; ++length) symbols += table->bits[length];
  // Sixteen byte-sized counts can add up to far more than the 256 symbols huffval holds, hence the
  // cap.
  out.insert(out.end(), table->huffval, table->huffval + std::min(symbols, 256));
  return out;
}

// What the decoder read and the encoder would write name alike in both structs.
template <typename Info>
JpegCoding frame_coding(const Info& info) {
  JpegCoding out;
  out.colour = colour_of(info.jpeg_color_space);
  out.precision = info.data_precision;
  out.arithmetic = info.arith_code != 0;
  out.restart_interval = info.restart_interval;
  return out;
}

template <typename Info>
JpegComponent component_coding(const Info& info, const jpeg_component_info& comp) {
  JpegComponent component;
  component.h_sampling = comp.h_samp_factor;
  component.v_sampling = comp.v_samp_factor;
  // An index outside the table slots leaves the component's quantisation table all zeros.
  if (comp.quant_tbl_no >= 0 && comp.quant_tbl_no < NUM_QUANT_TBLS) {
    component.quant = quant_of(info.quant_tbl_ptrs[comp.quant_tbl_no]);
  }
  return component;
}

bool read_header(JpegDecompress* d, std::span<const std::uint8_t> data) {
  // A libjpeg error jumps back here and becomes false. The jump target dies when this function
  // returns, so callers may only read fields afterwards; another libjpeg call that can fail needs
  // its own setjmp.
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  jpeg_mem_src(&d->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

bool configure_encoder(JpegCompress* c, int quality) {
  if (setjmp(c->error.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  detail::set_encoder_defaults(&c->cinfo, quality);
  return true;
}

}  // namespace

base::Result<JpegCoding> read_jpeg_coding(std::span<const std::uint8_t> jpeg) {
  JpegDecompress d;
  if (!read_header(&d, jpeg)) return base::fail(d.error.message);
  const jpeg_decompress_struct& info = d.cinfo;
  JpegCoding out = frame_coding(info);
  out.progressive = info.progressive_mode != 0;
  for (int ci = 0; ci < info.num_components; ++ci) out.components.push_back(component_coding(info, info.comp_info[ci]));
  // Reading the header stops at the first scan, so only its components have known Huffman tables.
  // A scan may hold fewer components than the frame, so component_index, not the position in the
  // scan, picks the entry to fill.
  for (int i = 0; i < info.comps_in_scan; ++i) {
    const jpeg_component_info* comp = info.cur_comp_info[i];
    if (comp == nullptr || comp->component_index < 0 || comp->component_index >= info.num_components) continue;
    JpegComponent& component = out.components[static_cast<std::size_t>(comp->component_index)];
    if (comp->dc_tbl_no >= 0 && comp->dc_tbl_no < NUM_HUFF_TBLS) {
      component.dc_huffman = huffman_of(info.dc_huff_tbl_ptrs[comp->dc_tbl_no]);
    }
    if (comp->ac_tbl_no >= 0 && comp->ac_tbl_no < NUM_HUFF_TBLS) {
      component.ac_huffman = huffman_of(info.ac_huff_tbl_ptrs[comp->ac_tbl_no]);
    }
  }
  return out;
}

JpegCoding jpeg_encoder_coding(int quality) {
  JpegCompress c;
  // A failed setup gives a default JpegCoding, recognisable by its empty component list.
  if (!configure_encoder(&c, quality)) return JpegCoding{};
  const jpeg_compress_struct& info = c.cinfo;
  JpegCoding out = frame_coding(info);
  out.progressive = info.scan_info != nullptr;
  // With this set, libjpeg computes Huffman tables from each picture while compressing, and the
  // ones copied below are not what the file would hold.
  out.optimised_huffman = info.optimize_coding != 0;
  for (int ci = 0; ci < info.num_components; ++ci) {
    const jpeg_component_info& comp = info.comp_info[ci];
    JpegComponent component = component_coding(info, comp);
    component.dc_huffman = huffman_of(info.dc_huff_tbl_ptrs[comp.dc_tbl_no]);
    component.ac_huffman = huffman_of(info.ac_huff_tbl_ptrs[comp.ac_tbl_no]);
    out.components.push_back(std::move(component));
  }
  return out;
}

}  // namespace qv::image
