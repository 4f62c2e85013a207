// Owners of libjpeg-turbo's compress and decompress states for the JPEG code. The
// library reports errors by longjmp, so a function that calls into it sets `jump` and
// keeps no objects with destructors in its own frame.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qv::image::detail {

struct JpegErrorState {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = "";

  static void on_error(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, state->message);
    std::longjmp(state->jump, 1);
  }
  // The data ended before the picture did; the decoder fills the rest in grey.
  bool ended_early = false;

  // Warnings (extraneous bytes, premature end) leave the picture readable.
  static void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrorState*>(cinfo->err)->ended_early = true;
  }

  jpeg_error_mgr* install() {
    jpeg_error_mgr* err = jpeg_std_error(&mgr);
    mgr.error_exit = on_error;
    mgr.emit_message = on_message;
    return err;
  }
};

// A progressive file may repeat its scans without end, and each one is a pass over the
// whole coefficient buffer: past this many the decoding stops. Large pictures get fewer,
// so that scans times pixels stays within what a picture of 64 scans at the pixel limit
// costs; real files use a dozen or so.
inline constexpr int kMaxJpegScans = 1'000;
inline constexpr int kMinJpegScanLimit = 64;
inline constexpr std::uint64_t kJpegScanPixelBudget = 64 * 100'000'000ULL;

inline int jpeg_scan_limit(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t pixels = width * height;
  if (pixels == 0 || kJpegScanPixelBudget / pixels >= kMaxJpegScans) return kMaxJpegScans;
  return std::max(kMinJpegScanLimit, static_cast<int>(kJpegScanPixelBudget / pixels));
}

struct JpegDecompress {
  JpegErrorState error;
  jpeg_decompress_struct cinfo{};
  jpeg_progress_mgr progress{};
  bool created = false;
  JpegDecompress() { cinfo.err = error.install(); }

  static void on_progress(j_common_ptr common) {
    auto* d = reinterpret_cast<j_decompress_ptr>(common);
    const int limit = jpeg_scan_limit(d->image_width, d->image_height);
    if (d->input_scan_number <= limit) return;
    auto* state = reinterpret_cast<JpegErrorState*>(common->err);
    std::snprintf(state->message, sizeof state->message,
                  "JPEG image has more than %d scans, exceeding the safety limit of %d scans.", limit, limit);
    std::longjmp(state->jump, 1);
  }
  // Call after jpeg_create_decompress, which clears the field.
  void limit_scans() {
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
  }
  ~JpegDecompress() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  JpegDecompress(const JpegDecompress&) = delete;
  JpegDecompress& operator=(const JpegDecompress&) = delete;
};

struct JpegCompress {
  JpegErrorState error;
  jpeg_compress_struct cinfo{};
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegCompress() { cinfo.err = error.install(); }
  ~JpegCompress() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);  // NOLINT: allocated by jpeg_mem_dest
  }
  JpegCompress(const JpegCompress&) = delete;
  JpegCompress& operator=(const JpegCompress&) = delete;
};

// The settings every JPEG this program writes is made with; call between
// jpeg_create_compress and jpeg_start_compress, inside the caller's setjmp.
inline void set_encoder_defaults(jpeg_compress_struct* cinfo, int quality) {
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
}

}  // namespace qv::image::detail
