/*
 * Reads a part's XML once, front to back, into one record per closed anchor, then indexes the
 * records by drawing number. A single open record takes what the tags between an anchor's start
 * and end say, while counters for paragraphs, tables, outlines and text boxes decide which tags
 * count. Lines and custom paths use the width and height read so far, so the size has to come
 * before them. The index keeps pointers into the caller's records, which must outlive it and stay
 * where they are.
 */
#include "kestrevane/parser/docx/stories/drawing_anchor.h"

#include <cmath>

#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/drawing_tags.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline stories {

namespace {

// There are 914400 EMU to the inch and 72 points to the inch, so an offset of 914400 becomes 72
// pt.
constexpr double kEmuPerPoint = 12700.0;

// Good for one pass: run() moves the records out at its end. The theme is held by reference and
// must outlive the scan.
class AnchorScan {
 public:
  AnchorScan(std::string_view part_xml, const ThemeColorMap& theme) : reader_(part_xml), theme_(theme) {}

  std::vector<ShapeAnchor> run() {
    while (true) {
      auto event = reader_.next();
      // A reader that yields no event ends the scan as the end of the part does: closed anchors
      // are kept, one still open is lost.
      if (!event || event->is(xml::EventKind::Eof)) break;
      if (unread_.skip(*event)) continue;
      const std::string_view name = event->local_name();
      // Counted before the text-box test below, so a nested drawing takes a number too and the
      // drawings after it keep theirs.
      if (event->opens() && name == "drawing") ++drawings_;
      // Nested text boxes raise the depth, so only the end of the outermost one lets the anchor's
      // own tags count again.
      if (box_depth_ > 0) {
        // A text box's own paragraphs and drawings are not the anchor's.
        if (name == "txbxContent" && event->is(xml::EventKind::Start)) ++box_depth_;
        if (name == "txbxContent" && event->is(xml::EventKind::End)) --box_depth_;
        continue;
      }
      switch (event->kind) {
        case xml::EventKind::Start: on_start(*event, name); break;
        case xml::EventKind::Empty: on_empty(*event, name); break;
        case xml::EventKind::End: on_end(name); break;
        default: break;
      }
    }
    return std::move(out_);
  }

 private:
  // The first property read creates the shape; an anchor that states none leaves it empty.
  model::Shape& shape() {
    if (!open_->shape) open_->shape.emplace();
    return *open_->shape;
  }

  // Null outside an anchor and before its first position tag, so callers must test the result.
  ShapeAnchorAxis* axis() {
    if (!open_ || axis_ == 0) return nullptr;
    return axis_ == 1 ? &open_->horizontal : &open_->vertical;
  }

  void on_start(const xml::Event& tag, std::string_view name) {
    if (name == "anchor") {
      // An anchor left open is dropped.
      open_.emplace();
      open_->behind_doc = read_behind_doc(tag);
      open_->paragraph_index = current_paragraph_;
      // The counter already includes this drawing and record numbers start at zero: the third
      // drawing is number 2.
      if (drawings_ > 0) open_->drawing = drawings_ - 1;
      doc_pr_pending_ = true;
    } else if (name == "p") {
      // Only a paragraph outside anchors, tables and other paragraphs takes an index. The depth
      // rises for the others as well, so that starts and ends pair up.
      if (!open_ && tables_ == 0 && paragraph_depth_ == 0) current_paragraph_ = paragraphs_++;
      ++paragraph_depth_;
    } else if (name == "tbl") {
      ++tables_;
    } else if (name == "txbxContent") {
      if (open_) {
        open_->text_box = true;
        box_depth_ = 1;
      }
    } else if (name == "wgp" || name == "wpc") {
      if (open_) open_->group = true;
    } else if (name == "ln") {
      ++outline_depth_;
      outline(tag);
    } else if (name == "align" || name == "posOffset") {
      // The text is read before the axis is checked, so the reader moves past it even when nothing
      // takes the value.
      const std::optional<std::string> text = read_element_text(reader_);
      ShapeAnchorAxis* target = axis();
      if (!text || !target) return;
      const std::string_view value = qv::base::trim_white_space(*text);
      if (name == "align") {
        target->align = shape_anchor_align_code(value);
      } else if (const auto number = drawingml::parse_drawing_f64(value)) {
        // "1e400" and the like are not a position.
        if (std::isfinite(*number / kEmuPerPoint)) target->offset = *number / kEmuPerPoint;
      }
    } else if (drawingml::is_color_element(name)) {
      // Colours outside an outline are not kept here.
      if (outline_depth_ == 0) return;
      outline_color(drawingml::read_color(reader_, tag, theme_, no_mapping_).color);
    } else if (name == "gradFill") {
      auto gradient = drawingml::read_gradient_fill(reader_, theme_);
      if (!open_ || !gradient || gradient->stops.empty()) return;
      shape().gradient = std::move(gradient->stops);
      shape().gradient_angle = gradient->angle;
      shape().gradient_path = gradient->path;
    } else if (name == "custGeom") {
      const double width = open_ ? open_->width.value_or(0.0) : 0.0;
      const double height = open_ ? open_->height.value_or(0.0) : 0.0;
      drawingml::CustomGeometry geometry = drawingml::read_custom_geometry(reader_, width, height);
      if (!open_ || geometry.sub_paths.empty()) return;
      shape().geometry = model::shape_geometry::Custom{std::move(geometry.sub_paths)};
    } else {
      on_either(tag, name);
    }
  }

  void on_empty(const xml::Event& tag, std::string_view name) {
    if (name == "p") {
      // An empty paragraph uses up an index but can hold no anchor, so it does not become the
      // current one.
      if (!open_ && tables_ == 0 && paragraph_depth_ == 0) ++paragraphs_;
    } else if (name == "extent") {
      if (!open_) return;
      open_->width = attr_emu_pt(tag, "cx");
      open_->height = attr_emu_pt(tag, "cy");
    } else if (name == "ln") {
      // There is no end tag to lower the outline depth again, so it is not raised.
      outline(tag);
    } else if (drawingml::is_color_element(name)) {
      if (outline_depth_ == 0) return;
      outline_color(drawingml::color_from_element(tag, theme_, no_mapping_));
    } else {
      on_either(tag, name);
    }
  }

  // Tags read alike as a start tag and as an empty element.
  void on_either(const xml::Event& tag, std::string_view name) {
    if (name == "positionH" || name == "positionV") {
      // The choice lasts until the other position tag or the anchor's end, so the offset or
      // alignment that follows lands on this axis.
      axis_ = name == "positionH" ? 1 : 2;
      if (ShapeAnchorAxis* target = axis()) target->relative_from = attr_value_raw(tag, "relativeFrom");
    } else if (name == "docPr") {
      // Only the first docPr after the anchor's start sets the flag; later ones within the same
      // anchor are ignored.
      if (doc_pr_pending_ && open_) open_->hidden = read_hidden_flag(tag);
      doc_pr_pending_ = false;
    } else if (name == "xfrm") {
      const std::optional<double> degrees = drawingml::rotation_degrees(tag);
      if (open_ && degrees) shape().rotation = *degrees;
    } else if (name == "noFill") {
      // Takes back the outline that the enclosing ln tag has just set; outside an outline the tag
      // changes nothing.
      if (open_ && outline_depth_ > 0) shape().outline.reset();
    } else if (name == "prstGeom") {
      const auto preset = attr_value_raw(tag, "prst");
      if (!open_ || (preset != "line" && preset != "straightConnector1")) return;
      model::shape_geometry::Line line;
      // The end point is the far corner of the extent: a size of 100 by 0 pt gives a level line
      // ending at 100, 0.
      line.x2 = open_->width.value_or(0.0);
      line.y2 = open_->height.value_or(0.0);
      shape().geometry = line;
    } else if (name == "bodyPr") {
      if (!open_) return;
      TextBoxBodyProps body;
      read_text_box_body_props(tag, &body);
      open_->inset_left = body.inset_left;
      open_->inset_right = body.inset_right;
      open_->inset_top = body.inset_top;
      open_->inset_bottom = body.inset_bottom;
      open_->text_anchor_bottom = body.anchor_bottom;
      open_->no_wrap = !body.wrap_text;
    }
  }

  void on_end(std::string_view name) {
    if (name == "anchor") {
      if (open_) out_.push_back(std::move(*open_));
      open_.reset();
      // Without this, an offset met before the next anchor's first position tag would land on the
      // axis of the last one.
      axis_ = 0;
    } else if (name == "p") {
      // The counts are unsigned, so an end without a counted start must not lower them below zero.
      if (paragraph_depth_ > 0) --paragraph_depth_;
      if (!open_ && tables_ == 0 && paragraph_depth_ == 0) current_paragraph_.reset();
    } else if (name == "tbl") {
      if (tables_ > 0) --tables_;
    } else if (name == "ln") {
      if (outline_depth_ > 0) --outline_depth_;
    }
  }

  void outline(const xml::Event& tag) {
    if (!open_) return;
    const std::optional<double> width = attr_emu_pt(tag, "w");
    model::LineStyle line;
    // A missing, zero or negative width becomes 0.75 pt; a stated 12700 EMU becomes 1 pt.
    line.width = width && *width > 0 ? *width : 0.75;
    shape().outline = line;
  }

  void outline_color(const std::optional<model::Rgb>& color) {
    // A colour needs an outline to go to, so it has no effect once noFill has removed the outline.
    if (!open_ || !color || !open_->shape || !open_->shape->outline) return;
    open_->shape->outline->color = *color;
  }

  xml::Reader reader_;
  const ThemeColorMap& theme_;
  const ColorMap no_mapping_;
  UnreadDrawingSubtrees unread_;
  std::vector<ShapeAnchor> out_;
  std::optional<ShapeAnchor> open_;
  int axis_ = 0;  // 1 horizontal, 2 vertical
  std::uint64_t paragraphs_ = 0;
  std::optional<std::uint64_t> current_paragraph_;
  std::size_t paragraph_depth_ = 0;
  std::size_t tables_ = 0;
  std::size_t outline_depth_ = 0;
  std::size_t box_depth_ = 0;
  std::size_t drawings_ = 0;
  bool doc_pr_pending_ = false;
};

}  // namespace

std::vector<ShapeAnchor> read_drawing_anchor(std::string_view part_xml, const ThemeColorMap& theme) {
  return AnchorScan(part_xml, theme).run();
}

DrawingAnchorIndex::DrawingAnchorIndex(std::span<const ShapeAnchor> anchors) {
  for (const ShapeAnchor& anchor : anchors) {
    // If two anchors carry the same drawing number the first is kept. Anchors outside a drawing
    // cannot be found through the index.
    if (anchor.drawing) by_drawing_.try_emplace(*anchor.drawing, &anchor);
  }
}

const ShapeAnchor* DrawingAnchorIndex::find(std::size_t drawing) const {
  const auto found = by_drawing_.find(drawing);
  return found == by_drawing_.end() ? nullptr : found->second;
}

}  // namespace kestrevane::parser::docx::stories
