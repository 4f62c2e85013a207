// Word-like documents for where pictures, lists, headers and footers land on the page:
// the styles Word writes for headers, footers and lists, Word's numbering, and parts
// for pictures, headers and footers as Word relates them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "drawings_fixture.h"

namespace kestrevane::parser::docx::testing {

// A PNG of one colour, `width` × `height` pixels.
std::vector<std::uint8_t> flat_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b);

// A PNG whose left half is `left` and right half `right` (RGB).
std::vector<std::uint8_t> halves_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> left,
                                     std::array<std::uint8_t, 3> right);

// A PNG whose first `band` rows are `top` and the rest `rest` (RGB).
std::vector<std::uint8_t> top_band_png(std::uint32_t width, std::uint32_t height, std::uint32_t band,
                                       std::array<std::uint8_t, 3> top, std::array<std::uint8_t, 3> rest);

// An inline picture of `cx` × `cy` EMU showing the relationship `rid`; `line` is the
// inside of its pic:spPr after the geometry (an a:ln).
std::string inline_picture(const std::string& rid, long cx, long cy, int id, const std::string& line = "");

// A list paragraph in the List Paragraph style.
std::string list_item(const std::string& text, int num_id, int level);

struct StoryPart {
  std::string name;  // "header1.xml"
  std::string content;  // the children of w:hdr or w:ftr
  std::map<std::string, std::vector<std::uint8_t>> pictures;  // relationship id -> PNG
};

struct PlacedDocument {
  std::string body;  // the children of w:body, the last w:sectPr included
  std::vector<StoryPart> headers;
  std::vector<StoryPart> footers;
  std::map<std::string, std::vector<std::uint8_t>> pictures;  // of the document part
};

// Headers and footers are related as "rId" + their name without ".xml" ("rIdheader1").
Parts placed_package(const PlacedDocument& document);

// A Letter section with 1 in margins and the header and footer half an inch from the edge.
std::string section(const std::string& references = "", const std::string& more = "");

}  // namespace kestrevane::parser::docx::testing
