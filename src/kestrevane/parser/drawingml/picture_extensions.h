// The extension lists of a picture. Only the entries that change what the picture shows
// are read (its SVG variant, the layers of an edited photo, a live camera feed); every
// other entry, those of later Office versions included, is skipped whole.
#pragma once

#include "kestrevane/parser/drawingml/shape_elements.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

// Called just after an extLst start tag; reads through its end tag.
void read_picture_extensions(xml::Reader& reader, ShapeReadState& state);

}  // namespace kestrevane::parser::drawingml
