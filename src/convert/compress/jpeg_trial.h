// What a stored JPEG's header tells about re-encoding it at full size, before any of
// its samples is decoded.
#pragma once

#include "convert/compress/jpeg_header.h"
#include "image/jpeg_coding.h"

namespace qv::convert::compress {

// True when the stored picture is quantised no finer than `ours` would quantise it and
// nothing else in its coding could make our re-encode smaller: such a re-encode keeps
// less of the picture and comes out larger, so it is not worth a decode.
bool reencode_cannot_gain(const image::JpegCoding& stored, const JpegHeader& header, const image::JpegCoding& ours);

}  // namespace qv::convert::compress
