// Embedded objects of a sheet (oleObject) by their preview pictures: where the sheet says
// each frame stands, and which picture it shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/xlsx/xlsx_anchor.h"

namespace kestrevane::parser::xlsx {

struct ObjectPreview {
  DrawingAnchor anchor;  // two-cell
  std::string image_id;  // among the relationships of the part that names it
};

// The objects whose properties give their frame and picture (objectPr), in sheet order.
std::vector<ObjectPreview> scan_object_previews(std::string_view sheet_text);

// The shape ids of the objects without such properties, whose picture and frame only the
// sheet's legacy drawing holds.
std::vector<std::string> legacy_object_shape_ids(std::string_view sheet_text);
// The relationship id of the sheet's legacy drawing.
std::optional<std::string> legacy_drawing_id(std::string_view sheet_text);

// The pictures of the legacy drawing's shapes that stand for the objects `shape_ids`.
std::vector<ObjectPreview> scan_legacy_object_previews(std::string_view vml_text,
                                                       const std::vector<std::string>& shape_ids);

}  // namespace kestrevane::parser::xlsx
