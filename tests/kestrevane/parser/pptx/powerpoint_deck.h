// A one-slide deck with the parts PowerPoint writes: presentation, master with its text
// styles and placeholders, one layout, theme, and the slide's own relationships.
#pragma once

#include <string>
#include <vector>

#include "pptx_fixture.h"

namespace kestrevane::parser::pptx::testing {

struct SlideRelation {
  std::string id, type, target;  // type is the last word of the relationship type
};

struct PowerPointSlide {
  std::string tree;               // the slide's shapes, after the group's own properties
  std::string layout_tree;        // the layout's shapes
  std::vector<SlideRelation> relations;
  Parts extra_parts;              // media, charts and their relationships
  std::string size = "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>";
};

Parts powerpoint_deck(const PowerPointSlide& slide);

// A text shape as PowerPoint writes one: `nv` is the p:nvPr content, `paragraphs` the a:p list.
std::string text_sp(int id, double x, double y, double w, double h, const std::string& paragraphs,
                    const std::string& nv = "", const std::string& body = "<a:bodyPr wrap=\"square\" rtlCol=\"0\"/>",
                    const std::string& sppr_extra = "");

std::string emu_of(double pt);

}  // namespace kestrevane::parser::pptx::testing
