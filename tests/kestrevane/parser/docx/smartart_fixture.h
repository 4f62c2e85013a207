// SmartArt diagrams as Word writes them: the drawing in the body names the data model,
// layout, quick style and colours; the data model names the drawing part, where the
// diagram is already laid out as shapes.
#pragma once

#include <string>

#include "docx_fixture.h"

namespace kestrevane::parser::docx::testing {

// A run holding a SmartArt drawing of `cx` x `cy` EMU whose data model is relationship
// `dm`: inline when `anchor_position` is empty, else anchored with those positionH and
// positionV elements and the `wrap` element.
std::string smartart_drawing(const std::string& dm, long cx = 5486400, long cy = 3200400,
                             const std::string& anchor_position = "",
                             const std::string& wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>");

// A drawing part of three boxes "Plan", "Build", "Ship" in a row across 432 x 252 pt,
// with arrows between them, and `extra_boxes` empty boxes below them.
std::string smartart_drawing_part(int extra_boxes = 0);

// Adds the data, layout, quick style and colour parts and `drawing_part` under
// "word/diagrams/" with file number `n`, related from the document as `dm`, `dm` + "l",
// "q", "c" and `drawing_id`; the data model names `drawing_id` as its drawing.
void add_smartart_parts(Parts& parts, const std::string& dm, const std::string& drawing_id, int n,
                        const std::string& drawing_part);

// Adds one document relationship.
void add_relationship(Parts& parts, const std::string& id, const std::string& type, const std::string& target);

}  // namespace kestrevane::parser::docx::testing
