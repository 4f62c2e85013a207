// What one PDF page holds for the Word layout, in page space: points, origin at the
// top-left corner of the visible page (after its rotation), y growing downward.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::convert::pdf_word {

struct TextRun {
  std::string text;    // may be empty
  std::string family;  // Word family; empty for Type 3 and undescribed fonts
  double x = 0;        // glyph origin on the baseline
  double y = 0;
  double advance = 0;
  // How far the pen moved along the baseline past the glyph: the advance with the
  // character and word spacing in force. Not a number when unknown (vertical writing).
  double spaced_advance = std::numeric_limits<double>::quiet_NaN();
  double size = 0;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::uint8_t unmapped = 0;  // 1: the text can't be trusted
  std::uint8_t r = 0, g = 0, b = 0;
};

// Encoded when read, or only noted until it is known to be placed: most pictures of a
// page that gets a page picture, or of a scan without text, never are, so they are never
// decoded either.
struct PlacedImage {
  // An 8-bit RGBA PNG at the image's own size, or an RGB JPEG for a JPEG-coded image
  // without a mask; empty while deferred.
  std::vector<std::uint8_t> png;
  int order = -1;                 // of a deferred image: which image of its page it is
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct FilledRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint8_t r = 0, g = 0, b = 0;
};

// A small solid shape that is not an axis-aligned polyline.
struct GraphicBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A glyph turned off the horizontal (vertical text boxes, rotated labels): the run is in
// its own line's frame, along and across the baseline, and (ux, uy) is the baseline's
// direction in page space.
struct TurnedRun {
  TextRun run;
  double ux = 1, uy = 0;
};

struct PageContent {
  std::vector<TextRun> runs;
  std::vector<TurnedRun> turned;
  std::vector<PlacedImage> images;
  std::vector<FilledRect> rects;
  std::vector<GraphicBox> boxes;
  std::optional<std::string> limit_error;  // the first limit an image of the page broke
  bool force_picture = false;
};

// Decoded pixels allowed for the embedded images of a page and of the whole document. A
// page may hold as much as one picture may be, so no picture the per-picture limit
// admits is refused for its page.
struct ImageBudget {
  std::uint64_t page_pixels = 50'000'000;
  std::uint64_t document_pixels = 1'000'000'000;
  std::uint64_t document_used = 0;  // decoded on earlier pages
};

}  // namespace qv::convert::pdf_word
