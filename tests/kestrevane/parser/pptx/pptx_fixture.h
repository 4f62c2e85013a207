// Small decks for the PPTX reader's tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrevane::parser::pptx::testing {

using Parts = std::map<std::string, std::string>;

std::vector<std::uint8_t> zip_parts(const Parts& parts);

// A deck of one master, one layout, a theme and one slide per entry of `slides` (the
// children of each slide's spTree). `master_shapes` go into the master's tree.
Parts deck(const std::vector<std::string>& slides, const std::string& master_shapes = "",
           const std::string& size = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>");

std::string slide_xml(const std::string& tree, const std::string& attributes = "", const std::string& bg = "");

// A text box at (x, y) pt of size (w, h) pt holding one run.
std::string text_shape(const std::string& text, int x = 72, int y = 72, int w = 400, int h = 60,
                       const std::string& sppr_extra = "", const std::string& rpr = "sz=\"2400\"");

}  // namespace kestrevane::parser::pptx::testing
