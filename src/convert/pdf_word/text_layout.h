// Glyph runs of a page grouped into lines and styled pieces, and written back as Word
// paragraphs that stand where the lines stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf_word/page_content.h"

namespace qv::convert::pdf_word {

struct Shading {
  bool shaded = false;
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Shading&) const = default;
};

struct TextPiece {
  std::string text;  // with inserted spaces and tabs
  std::string family;
  double size = 0;
  Shading shading;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::uint8_t r = 0, g = 0, b = 0;
  double x = 0;
  double rise = 0;  // points a raised run stands above the line's largest glyph (lowered: negative)
};

struct TextLine {
  std::vector<TextPiece> pieces;
  double x = 0;
  double y = 0;     // mean baseline
  double size = 0;  // largest run
};

// Lines top to bottom. An empty `rects` turns run shading off.
std::vector<TextLine> layout_page_text(std::span<const TextRun> runs, std::span<const FilledRect> rects);

// The page's paragraphs; `drawings` goes into the first. `section_end` (a w:sectPr, or
// empty) closes a section with the last paragraph; `page_break` puts the first paragraph
// on a new page.
std::string write_page_paragraphs(std::span<const TextLine> lines, bool page_break, std::string_view drawings,
                                  std::string_view section_end = {});

}  // namespace qv::convert::pdf_word
