/*
 * Pulls the text boxes and VML shapes out of a header or footer paragraph and gives them a place
 * on the page. One entry point returns the text as paragraph fragments, the other returns the
 * filled or outlined VML frames as anchored objects, so a VML box with both comes out in two
 * pieces. DrawingML boxes take their geometry from anchor records matched by order, VML ones from
 * the shape's style string. Both kinds end in the same placement record, where the width is that
 * of the text and the shift carries the insets.
 */
#include "kestrevane/parser/docx/stories/header_text_boxes.h"

#include <algorithm>
#include <variant>

#include "base/trim.h"
#include "kestrevane/parser/docx/stories/header_footer_content.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/docx/prescan/vml_rule.h"
#include "kestrevane/parser/docx/walk/vml_text_box.h"

namespace kestrevane::parser::docx::inline stories {

namespace {

// An item that is not a run counts as content, so such a paragraph is kept even without text. A
// fragment with no items is blank.
bool is_blank(const model::ParagraphFragment& fragment) {
  return std::all_of(fragment.items.begin(), fragment.items.end(), [](const model::InlineItem& item) {
    const auto* run = std::get_if<model::Run>(&item);
    return run && qv::base::trim_white_space(run->text).empty();
  });
}

// Lies outside the codes 0 to 2 used below. A DrawingML box with this code on either axis is left
// out.
constexpr std::uint8_t kNoAnchor = 255;

// 0 page, 1 the margins or the column (one column in a header), else none.
std::uint8_t horizontal_anchor_code(const std::optional<std::string>& from) {
  // An absent value equals none of these strings and so ends as kNoAnchor.
  if (from == "page") return 0;
  if (from == "margin" || from == "column") return 1;
  return kNoAnchor;
}

// 0 page, 1 margin, 2 the paragraph or line that holds the box, else none.
std::uint8_t vertical_anchor_code(const std::optional<std::string>& from) {
  if (from == "page") return 0;
  if (from == "margin") return 1;
  if (from == "paragraph" || from == "line") return 2;
  return kNoAnchor;
}

// The offsets stay those of the frame, while the width is reduced to the text and the shift moves
// the text in from the frame's corner. With offset 100, width 200 and side insets of 7, the text
// is 186 wide and shifted by 7. The caller has already ruled out kNoAnchor on both axes.
model::AnchorPlacement box_placement(const ShapeAnchor& anchor) {
  model::AnchorPlacement placement;
  placement.x = anchor.horizontal.offset;
  placement.y = anchor.vertical.offset;
  // Insets wider than the box give a width of zero, not a negative one.
  if (anchor.width) placement.width = std::max(0.0, *anchor.width - anchor.inset_left - anchor.inset_right);
  placement.height = anchor.height;
  // Only a box aligned to the bottom keeps its text clear of the bottom edge.
  if (anchor.vertical.align == 2 && anchor.text_anchor_bottom) placement.bottom = anchor.inset_bottom;
  placement.shift = {anchor.inset_left, anchor.inset_top};
  // An aligned box is placed by its text width, which leaves out both side insets: the
  // shift puts the text back inside the box's frame.
  if (!placement.x && anchor.width) {
    // Take width 200, left inset 10 and right inset 20, so a text width of 170. Aligned to the far
    // edge (2), the text would start 170 before it but belongs 190 before it: the shift is 10 - 30
    // = -20. Centred (1), it is 10 - 15 = -5.
    const double sides = anchor.inset_left + anchor.inset_right;
    if (anchor.horizontal.align == 2) placement.shift[0] = anchor.inset_left - sides;
    if (anchor.horizontal.align == 1) placement.shift[0] = anchor.inset_left - sides * 0.5;
  }
  placement.block = anchor.no_wrap;
  placement.h_anchor = horizontal_anchor_code(anchor.horizontal.relative_from);
  placement.v_anchor = vertical_anchor_code(anchor.vertical.relative_from);
  // False only when both axes are measured from the page.
  placement.section_relative = placement.h_anchor != 0 || placement.v_anchor != 0;
  placement.h_align = anchor.horizontal.align;
  placement.v_align = anchor.vertical.align;
  return placement;
}

// A VML text box placed on the page: its style's offsets from the page or the margins
// (the column, in a header), or its alignment there.
std::optional<model::AnchorPlacement> vml_box_placement(std::string_view style, const DocxVmlTextBox& box) {
  const auto width = vml_style_length(style, "width");
  // Both tests read the style alone, so the answer is the same for every text box of one shape.
  if (!vml_style_is_absolute(style) || !width) return std::nullopt;
  // Lowercases ASCII letters so that the keywords compare in any case. A missing property reads as
  // an empty string and falls to the defaults below.
  const auto relative = [&](std::string_view property) {
    std::string value(style_property(style, property).value_or(""));
    for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return value;
  };
  const auto align = [&](std::string_view property) { return anchor_align_code(relative(property)); };
  const std::string h_from = relative("mso-position-horizontal-relative");
  const std::string v_from = relative("mso-position-vertical-relative");
  model::AnchorPlacement placement;
  // Unlike the DrawingML codes, these have no "none": an unknown or missing value means the
  // margins horizontally and the paragraph vertically.
  placement.h_anchor = h_from == "page" ? 0 : 1;
  placement.v_anchor = v_from == "page" ? 0 : v_from == "margin" ? 1 : 2;
  placement.h_align = align("mso-position-horizontal");
  placement.v_align = align("mso-position-vertical");
  const model::Insets insets = vml_shape_text_insets(box.kind, vml_text_box_insets(box.inset), *width,
                                                     vml_style_length(style, "height").value_or(0.0), box.arc_size);
  // Each axis has either an alignment or an offset. An aligned axis leaves its offset unset, which
  // the shift correction further down tests for x.
  if (placement.h_align == model::kCodeNotSet) {
    placement.x = vml_style_length(style, "margin-left").value_or(vml_style_length(style, "left").value_or(0.0));
  }
  if (placement.v_align == model::kCodeNotSet) {
    placement.y = vml_style_length(style, "margin-top").value_or(vml_style_length(style, "top").value_or(0.0));
  }
  placement.width = std::max(0.0, *width - insets.left - insets.right);
  placement.height = vml_style_length(style, "height");
  placement.shift = {insets.left, insets.top};
  if (!placement.x) {
    // Same correction as in box_placement: with 7.2 on each side the shift is -7.2 at the far edge
    // and 0 when centred.
    const double sides = insets.left + insets.right;
    if (placement.h_align == 2) placement.shift[0] = insets.left - sides;
    if (placement.h_align == 1) placement.shift[0] = insets.left - sides * 0.5;
  }
  placement.section_relative = placement.h_anchor != 0 || placement.v_anchor != 0;
  return placement;
}

void add_vml_text_boxes(const DocxVmlShape& vml, const ConversionTables& tables,
                        std::vector<model::ParagraphFragment>& out) {
  if (!vml.style || vml.text_path) return;
  for (const DocxVmlTextBox& box : vml.text_boxes) {
    const std::optional<model::AnchorPlacement> placement = vml_box_placement(*vml.style, box);
    // Leaves the loop at once, since the other boxes share this style and would be refused too.
    if (!placement) return;
    for (const DocxBodyElement& element : box.content) {
      if (element.kind != DocxBodyKind::Paragraph) continue;
      model::ParagraphFragment fragment = convert_header_footer_paragraph(element.paragraph, tables);
      if (is_blank(fragment)) continue;
      // All paragraphs of one box carry the same placement.
      fragment.placement = placement;
      out.push_back(std::move(fragment));
    }
  }
}

// The shape's box on the page, as its text box's placement reads it but whole: no insets.
std::optional<model::AnchoredObject> vml_header_shape(const DocxVmlShape& vml) {
  if (!vml.style || vml.text_path || vml.text_boxes.empty()) return std::nullopt;
  const std::string_view style = *vml.style;
  const DocxVmlTextBox& box = vml.text_boxes.front();
  const auto width = vml_style_length(style, "width");
  const auto height = vml_style_length(style, "height");
  // Written as a negated comparison so that a NaN is refused too. The corner radius below is
  // divided by the shorter side, which must be above zero.
  if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
  model::Shape shape;
  if (vml.fill_color) shape.fill = parse_vml_color(*vml.fill_color);
  shape.outline = vml_stroke(box.stroked, box.stroke_color, box.stroke_weight);
  // With neither fill nor outline there is no frame to draw; the text is still converted
  // separately.
  if (!shape.fill && !shape.outline) return std::nullopt;
  if (box.kind == "oval") {
    shape.geometry = model::shape_geometry::Ellipse{};
  } else if (box.kind == "roundrect") {
    // The radius is stored as a fraction of the shorter side: 10 on a 200 by 50 shape gives 0.2.
    shape.geometry =
        model::shape_geometry::RoundedRectangle{vml_corner_radius(box.arc_size, *width, *height) / std::min(*width, *height)};
  }
  // Called for the anchors, alignment and offsets. Size and shift are then overwritten, so the
  // frame stays whole whatever insets the call worked out, and an aligned frame needs no
  // correction.
  std::optional<model::AnchorPlacement> placement = vml_box_placement(style, DocxVmlTextBox{.inset = "0,0,0,0"});
  if (!placement) return std::nullopt;
  placement->width = *width;
  placement->height = *height;
  placement->shift = {0.0, 0.0};
  model::AnchoredObject object;
  object.placement = *placement;
  object.width = *width;
  object.height = *height;
  const auto z_index = style_property(style, "z-index");
  // Only the sign matters, so "-1" puts the shape behind the text without the number being parsed.
  const bool behind_text = z_index && qv::base::trim_white_space(*z_index).starts_with('-');
  // The box's paragraphs come out as separate fragments, so a frame that holds some goes behind
  // them or its fill would cover them.
  const bool has_text = std::any_of(box.content.begin(), box.content.end(),
                                    [](const DocxBodyElement& element) { return element.kind == DocxBodyKind::Paragraph; });
  object.behind_text = behind_text || has_text;
  object.object = std::move(shape);
  return object;
}

}  // namespace

// Looks only at runs that are direct children of the paragraph, and returns the shapes in document
// order.
std::vector<model::AnchoredObject> convert_header_footer_vml_shapes(const DocxParagraph& paragraph) {
  std::vector<model::AnchoredObject> out;
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    for (const DocxRunChild& piece : run->children) {
      const auto* vml = std::get_if<DocxVmlShape>(&piece);
      if (!vml) continue;
      if (auto object = vml_header_shape(*vml)) out.push_back(std::move(*object));
    }
  }
  return out;
}

// Expects `drawing_anchors` to hold one entry, possibly null, per drawing in the paragraph's
// direct runs, in the same order.
std::vector<model::ParagraphFragment> convert_header_footer_text_boxes(
    const DocxParagraph& paragraph, std::span<const ShapeAnchor* const> drawing_anchors,
    const ConversionTables& tables) {
  std::vector<model::ParagraphFragment> out;
  std::size_t drawing = 0;
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    for (const DocxRunChild& piece : run->children) {
      if (const auto* vml = std::get_if<DocxVmlShape>(&piece)) {
        // VML shapes have no entry among the anchors, so the drawing count stays as it is.
        add_vml_text_boxes(*vml, tables, out);
        continue;
      }
      const auto* box = std::get_if<DocxDrawing>(&piece);
      if (!box) continue;
      const ShapeAnchor* anchor = drawing < drawing_anchors.size() ? drawing_anchors[drawing] : nullptr;
      // Counts every drawing, pictures included, before any is skipped: in a paragraph with a
      // picture and then a box, the box must read entry 1, not entry 0.
      ++drawing;
      if (!anchor || box->kind != DocxDrawingKind::TextBox || anchor->hidden ||
          horizontal_anchor_code(anchor->horizontal.relative_from) == kNoAnchor ||
          vertical_anchor_code(anchor->vertical.relative_from) == kNoAnchor) {
        continue;
      }
      const model::AnchorPlacement placement = box_placement(*anchor);
      for (const DocxBodyElement& element : box->text_box) {
        // Only the box's own paragraphs are taken; a table inside it yields nothing here.
        if (element.kind != DocxBodyKind::Paragraph) continue;
        // A logo in a header's text box shows, as in Word.
        model::ParagraphFragment fragment = convert_header_footer_paragraph(element.paragraph, tables);
        if (is_blank(fragment)) continue;
        fragment.placement = placement;
        out.push_back(std::move(fragment));
      }
    }
  }
  return out;
}

}  // namespace kestrevane::parser::docx::stories
