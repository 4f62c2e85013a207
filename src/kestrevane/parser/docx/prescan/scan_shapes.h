// Word drawing shapes, which the DOCX object model does not carry: stand-alone wps shapes
// built into model shapes, and the wrap of every anchored drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/drawingml/line_fill.h"

namespace kestrevane::parser::docx::inline prescan {

struct AnchorWrapInfo {
  bool behind_text = false;
  std::uint8_t wrap = kWrapNone;
  bool operator==(const AnchorWrapInfo&) const = default;
};

// One child of a Word shape group, in points on the page's drawing frame.
struct DrawingGroupItem {
  std::optional<double> rotation;
  std::optional<model::PlacedShape> shape;
  std::vector<DocxBodyElement> content;  // paragraphs and tables of its text box
  double width = 0.0;
  double height = 0.0;
  double inset_top = 0.0;
  double inset_right = 0.0;
  double inset_bottom = 0.0;
  double inset_left = 0.0;
  double x = 0.0;
  double y = 0.0;
  std::optional<model::Rgb> text_color;
  std::uint8_t text_anchor = 0;  // 0 top, 1 centre, 2 bottom
  std::uint8_t wrap = kWrapNone;
  // A picture of the group: its relationship id and crop, drawn in the item's box.
  std::optional<std::string> picture_id;
  std::optional<PictureCrop> picture_crop;
};

// Groups nested deeper than this are skipped whole.
inline constexpr std::size_t kMaxGroupDepth = 32;

// A stand-alone shape holding a text box: the box's own look.
struct TextBoxShape {
  double inset_left = 7.2;  // pt
  double inset_top = 3.6;
  double inset_right = 7.2;
  double inset_bottom = 3.6;
  std::optional<model::Rgb> fill;
  std::optional<model::LineStyle> border;
  std::optional<double> rotation;
  std::optional<model::Rgb> text_color;  // the style's font colour, for runs without one
  std::uint8_t text_anchor = 0;  // 0 top, 1 centre, 2 bottom
  bool no_wrap = false;
  bool operator==(const TextBoxShape&) const = default;
};

struct DrawingShapeEntry {
  std::optional<model::PlacedShape> shape;  // a stand-alone shape that draws something
  std::optional<TextBoxShape> text_box;
  // One past the last entry of the drawings nested in this one.
  std::size_t subtree_end = 0;
  bool operator==(const DrawingShapeEntry&) const = default;
};

struct DrawingShapeScan {
  // One per w:drawing the object model reads, nested ones included, in document order;
  // `groups` and `canvas_offsets` are indexed alike.
  std::vector<DrawingShapeEntry> entries;
  std::vector<model::PlacedShape> shapes;  // stand-alone shapes that draw something
  // One entry per w:drawing start tag, nested ones included; the group and canvas passes
  // fill them.
  std::vector<std::optional<std::vector<DrawingGroupItem>>> groups;
  std::vector<std::optional<std::pair<double, double>>> canvas_offsets;
  bool deep_group_skipped = false;  // a group past the nesting bound was left out
  std::size_t cursor = 0;  // into entries, groups and canvas_offsets
};

DrawingCursor<AnchorWrapInfo> scan_anchor_wraps(const std::string* part_xml);

// Insets (defaults 7.2, 3.6, 7.2, 3.6 pt), text anchor and no-wrap flag of a bodyPr.
void read_text_box_body(const xml::Event& body_pr, TextBoxShape& box);

// Passes 2 to 4 of the shape scan: group text boxes, groups and canvas offsets.
// Group text boxes read their run fonts through `faces`.
void scan_drawing_groups(const std::string& part_xml, const std::string* theme_xml,
                         const std::vector<drawingml::ThemeLineStyle>& theme_lines, DrawingShapeScan& scan,
                         const DocxFaceNames* faces = nullptr);

DrawingShapeScan scan_drawing_shapes(const std::string* part_xml, const std::string* theme_xml,
                                     const DocxFaceNames* faces = nullptr);

// None for pictures, groups, text boxes outside groups and shapes that draw nothing.
std::optional<model::PlacedShape> build_shape(const drawingml::DrawingShapeProps& props, bool in_group,
                                              const std::vector<drawingml::ThemeLineStyle>& theme_lines);

}  // namespace kestrevane::parser::docx::prescan
