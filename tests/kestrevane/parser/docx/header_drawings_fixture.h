// Header and footer parts holding Word's floating shapes and text boxes, as Word writes
// them (alternate content with a VML fallback).
#pragma once

#include <optional>
#include <string>

#include "docx_fixture.h"

namespace kestrevane::parser::docx::testing {

struct Anchor {
  std::string h_from = "page";
  std::string v_from = "page";
  std::string h_position = "<wp:posOffset>0</wp:posOffset>";  // the inside of positionH
  std::string v_position = "<wp:posOffset>0</wp:posOffset>";
  long cx = 914400;  // EMU
  long cy = 457200;
  bool hidden = false;
  bool behind = false;
  std::string wrap = "<wp:wrapNone/>";
  // The anchor's relativeHeight; by default each drawing made stands above the ones before.
  std::optional<long> relative_height;
  // Written after the graphic: wp14:sizeRelH and wp14:sizeRelV.
  std::string relative_size;
};

std::string offset(long emu);
std::string aligned(const char* keyword);

// A run holding a floating text box whose paragraphs are `paragraphs` (each a w:p).
std::string floating_text_box(const Anchor& anchor, const std::string& paragraphs,
                              const std::string& body_pr = "wrap=\"square\" anchor=\"t\"");

// A run holding a floating rectangle filled with `fill` (six hex digits), no outline;
// with no `fill`, a rectangle as Word inserts it, drawn by its style alone.
std::string floating_rectangle(const Anchor& anchor, const std::string& fill);

// A run holding a floating picture showing the relationship `rid`.
std::string floating_picture(const Anchor& anchor, const std::string& rid);

// A package whose one section, of `body`, has the header `header` and the footer
// `footer` (the children of w:hdr and w:ftr; empty: no such part).
Parts header_footer_package(const std::string& body, const std::string& header, const std::string& footer);

}  // namespace kestrevane::parser::docx::testing
