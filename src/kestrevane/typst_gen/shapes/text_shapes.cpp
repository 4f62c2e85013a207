/*
 * Writes a text box as a Typst block with its fill, outline and text. write_text_shape first peels
 * off the box's rotation, then the text's, calling itself each time with that angle removed, so
 * the layout code below works on an upright box. The text is then bound to a variable, either as
 * one line scaled to fit or as a block of written paragraphs, and last seated by the vertical
 * anchor. The variable names carry a number from the context's counter, which keeps boxes of one
 * document apart.
 */
#include "kestrevane/typst_gen/shapes/text_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "base/trim.h"
#include "base/utf8.h"
#include "base/unicode.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/text/line_boxes.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen {
namespace {

// Defines the name that snapping lines refer to, so it must match the text write_grid_body
// searches for. The closing string ends both the content and the code block opened here.
constexpr const char* kGridOpen = "#context { let zvk-pptx-grid-origin = here().position().y; [\n";
constexpr const char* kGridClose = "] }\n";

// Body text that snaps no line to the grid is written bare: asking where it stands makes
// the engine lay the whole body out again once positions are known.
void write_grid_body(std::string& out, std::string_view body) {
  const bool snaps = body.find("zvk-pptx-grid-origin") != std::string_view::npos;
  if (snaps) out += kGridOpen;
  out += body;
  if (snaps) out += kGridClose;
}

// Line feed, vertical tab and carriage return; runs_contain_line_break and the clean-up in
// write_text_shape use the same three and have to stay in step.
bool is_line_end(char32_t cp) { return cp == 0x0A || cp == 0x0B || cp == 0x0D; }

// A text rotation or rotation that is not finite counts as absent.
bool turns(const std::optional<double>& angle) { return angle && *angle != 0 && std::isfinite(*angle); }

// Null unless the box holds exactly one block and that is a paragraph. The pointer leads into the
// shape, which must outlive it.
const model::Paragraph* single_paragraph(const model::TextBoxShape& shape) {
  if (shape.blocks.size() != 1) return nullptr;
  return std::get_if<model::Paragraph>(&shape.blocks.front().kind);
}

bool any_children(const model::Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const model::Run& run) { return run.footnote.has_value() || run.math.has_value(); });
}

// Exactly one line with content, ended or followed by at least one line break.
bool one_line_with_break(const model::Paragraph& paragraph) {
  // The state runs on across runs, since one line may be spread over several. "Hi\n" passes,
  // "a\nb" has two lines with content, and "Hi" has no break; lines of white space only do not
  // count.
  std::size_t lines_with_content = 0;
  bool current_has_content = false;
  bool saw_break = false;
  for (const model::Run& run : paragraph.runs) {
    std::string_view text = run.text;
    while (!text.empty()) {
      const auto decoded = qv::base::decode_utf8_char(text);
      // Steps at least one byte, so that a decoded length of 0 cannot stall the loop.
      text.remove_prefix(std::max<std::size_t>(decoded.length, 1));
      if (is_line_end(decoded.code_point)) {
        saw_break = true;
        if (current_has_content) ++lines_with_content;
        current_has_content = false;
      } else if (!qv::base::is_white_space(decoded.code_point)) {
        current_has_content = true;
      }
    }
  }
  if (current_has_content) ++lines_with_content;
  return lines_with_content == 1 && saw_break;
}

// False as well when the runs cannot be split into lines or the lines cannot be measured.
bool lines_fit(const model::Paragraph& paragraph, double inner_w) {
  const auto lines = split_runs_into_lines(paragraph.runs);
  return lines && measure_lines_fit(*lines, paragraph.runs, paragraph.style, inner_w).has_value();
}

bool is_aptos(const model::Run& run) {
  if (!run.style.font_family) return false;
  const std::string_view family = qv::base::trim_white_space(*run.style.font_family);
  // The comparison below takes its length from the family alone, so the length has to match first.
  // Case and outer white space are ignored, but a longer name such as "Aptos Display" is not
  // accepted.
  if (family.size() != 5) return false;
  return std::equal(family.begin(), family.end(), "aptos",
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// Tells whether the text is to be laid out wider and squeezed back, for when Aptos is missing and
// Noto Sans is there. It takes only a top-anchored box with one plain paragraph, all of it in
// Aptos; a line break, bold, italic, capitals or letter spacing in a single run rules it out.
bool aptos_compensation(const model::TextBoxShape& shape) {
  if (shape.no_clip || shape.clamp_slack || shape.vertical_anchor != 0) return false;
  const model::Paragraph* paragraph = single_paragraph(shape);
  if (!paragraph || paragraph->runs.empty() || runs_contain_line_break(paragraph->runs)) return false;
  for (const model::Run& run : paragraph->runs) {
    const model::TextStyle& style = run.style;
    if (run.footnote || run.text_box || run.math || !is_aptos(run)) return false;
    if (style.bold == model::TriState::On || style.italic == model::TriState::On ||
        style.all_caps == model::TriState::On || style.small_caps == model::TriState::On) {
      return false;
    }
    if (style.letter_spacing && *style.letter_spacing != 0) return false;
  }
  return !fonts::is_family_available("Aptos") && fonts::is_family_available("Noto Sans");
}

// Sizes in hundredths, so that tiny differences do not count as a change of size: 11.999 and 12
// both give 1200, as does a run without a size.
std::int64_t size_key(const model::Run& run) {
  if (!run.style.size) return 1200;
  const double scaled = std::round(*run.style.size * 100.0);
  if (std::isnan(scaled)) return 0;
  // Converting a double outside the integer's range is undefined, so huge values are capped before
  // the cast.
  if (scaled >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

double shape_largest_size(const model::Paragraph& paragraph) {
  // Starts at 12, so smaller text does not lower the result: a paragraph all in 8pt still gives
  // 12.
  double largest = 12.0;
  for (const model::Run& run : paragraph.runs) {
    if (run.style.size && !std::isnan(*run.style.size)) largest = std::max(largest, *run.style.size);
  }
  return largest;
}

void write_geometry(std::string& out, const model::TextBoxShape& shape, const model::Insets& written, double w,
                    double h) {
  // Placed content starts inside the block's insets, so it is moved back by them to reach the
  // box's corner. They must be the insets written on the block, not always the shape's own.
  out += "  #place(top + left, dx: -" + pt(written.left) + ", dy: -" + pt(written.top) + ")[";
  const model::ShapeGeometry& geometry = *shape.geometry;
  if (std::holds_alternative<model::shape_geometry::Ellipse>(geometry)) {
    out += "#ellipse(width: " + pt(w) + ", height: " + pt(h);
  } else if (const auto* rounded = std::get_if<model::shape_geometry::RoundedRectangle>(&geometry)) {
    out += "#rect(width: " + pt(w) + ", height: " + pt(h) + ", radius: " + pt(std::min(w, h) * rounded->radius);
  } else if (const auto* polygon = std::get_if<model::shape_geometry::Polygon>(&geometry)) {
    out += "#polygon(";
    shapes::write_point_list(out, w, h, polygon->points);
  } else {
    out += "#rect(width: " + pt(w) + ", height: " + pt(h);
  }
  if (shape.fill) shapes::write_fill_paint(out, *shape.fill, shape.fill_opacity);
  shapes::write_shape_stroke(out, shape.outline, std::nullopt);
  out += ")]\n";
}

}  // namespace

void remove_empty_runs(std::vector<model::Run>& runs) {
  // A run without text stays when it carries a footnote or math, which would otherwise be lost.
  std::erase_if(runs, [](const model::Run& run) { return run.text.empty() && !run.footnote && !run.math; });
}

bool runs_contain_line_break(std::span<const model::Run> runs) {
  return std::any_of(runs.begin(), runs.end(), [](const model::Run& run) {
    return run.text.find_first_of("\n\v\r") != std::string::npos;
  });
}

double paragraph_line_height_estimate(const model::Paragraph& paragraph) {
  const double base = 1.2 * shape_largest_size(paragraph);
  if (!paragraph.style.line_spacing || std::isnan(paragraph.style.line_spacing->value)) return base;
  const model::LineSpacing& spacing = *paragraph.style.line_spacing;
  // Rules 1 and 2 give the spacing in points, others a multiple of the size, and neither goes
  // below 1.2 times the largest size. At 20pt the base is 24; a multiple of 1.5 gives 30, while
  // 0.9 gives 18 and stays at 24.
  if (spacing.rule == 1 || spacing.rule == 2) return std::max(base, spacing.value);
  return std::max(base, shape_largest_size(paragraph) * spacing.value);
}

ConvertOutcome<void> write_text_shape(std::string& out, const model::FixedElement& element,
                                      const model::TextBoxShape& shape, TypstGenContext& context) {
  // The copy has no rotation, so the nested call goes past this branch and draws the box upright
  // inside the wrapper.
  if (turns(shape.rotation)) {
    model::TextBoxShape upright = shape;
    upright.rotation.reset();
    const double w2 = std::max(element.width, 0.0) / 2;
    const double h2 = std::max(element.height, 0.0) / 2;
    const double theta = *shape.rotation * M_PI / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Undoes the shift of the centre caused by turning about the top left corner. At 180 degrees a
    // 100 by 20 box needs a move of (100, 20), its full size.
    const double dx = (s * h2 - c * w2) + w2;
    const double dy = h2 - (s * w2 + c * h2);
    out += "#move(dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#rotate(" + num(*shape.rotation) +
           "deg, origin: top + left, reflow: false)[";
    auto written = write_text_shape(out, element, upright, context);
    // An error goes straight up, leaving the opened wrapper unclosed in the output.
    if (!written) return written;
    out += "]]\n";
    return {};
  }
  if (shape.text_rotation && std::isfinite(*shape.text_rotation) && element.width > 0 && element.height > 0) {
    const double v = *shape.text_rotation;
    const double w = element.width;
    const double h = element.height;
    model::TextBoxShape turned = shape;
    turned.text_rotation.reset();
    const model::Insets old = shape.insets;
    // The insets belong to the sides of the box, so they are passed round to the sides of the
    // turned body that come to lie there.
    turned.insets = std::abs(v - 270) < 1 ? model::Insets{old.right, old.bottom, old.left, old.top}
                                          : model::Insets{old.left, old.top, old.right, old.bottom};
    // The body is laid out with width and height exchanged, so that a quarter turn makes it fill
    // the box again: a box 40 wide and 200 high is set as 200 by 40.
    model::FixedElement swapped = element;
    swapped.width = h;
    swapped.height = w;
    // The angle counts anticlockwise, as the insets above turn (270: the body's top edge is
    // the box's right side, text reading downwards); Typst turns clockwise.
    const double turn = std::fmod(360.0 - std::fmod(v, 360.0), 360.0);
    const double theta = turn * M_PI / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The first term centres the exchanged box on the real one, the rest undoes the turn about the
    // corner. For w = 40, h = 200 and an angle of 270 the turn is 90, mx is -80 + 120 = 40 and my
    // is 80 - 80 = 0.
    const double mx = (w - h) / 2 + ((s * w / 2 - c * h / 2) + h / 2);
    const double my = (h - w) / 2 + (w / 2 - (c * w / 2 + s * h / 2));
    out += "#move(dx: " + pt(mx) + ", dy: " + pt(my) + ")[#rotate(" + num(turn) + "deg, origin: top + left, reflow: false)[";
    auto written = write_text_shape(out, swapped, turned, context);
    if (!written) return written;
    out += "]]\n";
    return {};
  }

  const double w = std::max(finite_or(element.width, 0.0), 0.0);
  const double h = std::max(finite_or(element.height, 0.0), 0.0);
  const model::Insets& insets = shape.insets;
  const double inner_w = std::max(w - insets.left - insets.right, 0.0);
  // Keeps its sign, unlike the width: zero or less means the insets use up the height, and the
  // amount still fixes where the text is seated at the end.
  const double inner_h = h - insets.top - insets.bottom;
  const double avail_h = std::max(inner_h, 0.0);
  const model::Insets written_insets = inner_h > 0 ? insets : model::Insets{};

  // One word followed by a stray line break is set as that one line.
  const model::TextBoxShape* body = &shape;
  // Declared at this level because body may point to it until the function ends. The caller's
  // shape is left unchanged.
  model::TextBoxShape cleaned;
  if (shape.vertical_anchor == 1) {
    const model::Paragraph* paragraph = single_paragraph(shape);
    // Only for the middle anchor, where the empty line after the break would count in the measured
    // height and push the word off centre. Footnotes and math rule it out, as the line count looks
    // at text alone.
    if (paragraph && !any_children(*paragraph) && !lines_fit(*paragraph, inner_w) && one_line_with_break(*paragraph)) {
      cleaned = shape;
      auto& runs = std::get<model::Paragraph>(cleaned.blocks.front().kind).runs;
      for (model::Run& run : runs) std::erase_if(run.text, [](char ch) { return ch == '\n' || ch == '\v' || ch == '\r'; });
      remove_empty_runs(runs);
      body = &cleaned;
    }
  }

  const bool compensated = aptos_compensation(*body);
  // The wider layout is scaled to 91.6% afterwards and so ends at the inner width: 91.6pt is laid
  // out as 100pt.
  const double body_w = compensated ? inner_w / 0.916 : inner_w;
  // Taken before the blocks are written, as they receive the same context and a box drawn among
  // them must get another number.
  const std::string n = std::to_string(context.text_box_counter++);

  out += "#block(width: " + pt(w) + ", height: " + pt(h) + ", inset: " + format_insets(written_insets);
  if (body->no_clip) out += ", clip: false";
  // With a geometry, fill and outline go on the drawn shape instead; on the block they would paint
  // its rectangle as well.
  if (!body->geometry) {
    if (body->fill) shapes::write_fill_paint(out, *body->fill, body->fill_opacity);
    shapes::write_shape_stroke(out, body->outline, std::nullopt);
  }
  out += ")[\n";
  if (body->geometry) write_geometry(out, *body, written_insets, w, h);
  // Without inner height the block is closed here, empty of text, and the text is placed after it
  // from the corner. Otherwise it is closed at the end; just one of the two may run.
  if (inner_h <= 0) out += "]\n";

  const model::Paragraph* paragraph = single_paragraph(*body);
  const bool one_paragraph = paragraph && !paragraph->runs.empty();
  const bool breaks = one_paragraph && runs_contain_line_break(paragraph->runs);
  bool one_line_fit = false;
  double lh = 0.0;
  // Looks for a line of mixed sizes in a box too low for much more than one line: with 12pt and
  // 20pt runs, 20 * 2.5 = 50 reaches a height of 45 but not one of 60.
  if (one_paragraph && !body->no_clip && !breaks && avail_h > 0) {
    const double maxsize = shape_largest_size(*paragraph);
    lh = paragraph_line_height_estimate(*paragraph);
    const std::int64_t first_key = size_key(paragraph->runs.front());
    const bool sizes_differ = std::any_of(paragraph->runs.begin(), paragraph->runs.end(),
                                          [&](const model::Run& run) { return size_key(run) != first_key; });
    // A shrink-on-overflow body the file gave no scale for is not shrunk here: PowerPoint
    // writes the scale its last fit needed, and none means the text fitted at full size.
    one_line_fit = sizes_differ && maxsize * 2.5 >= avail_h;
  }

  if (one_line_fit) {
    // The line is measured and scaled without its alignment, which is put around the scaled result
    // below.
    model::Paragraph unaligned = *paragraph;
    unaligned.style.alignment = model::kCodeNotSet;
    out += "  #let text_box_raw_" + n + " = [\n";
    std::string raw = "  ";
    write_text_box_paragraph(raw, unaligned, inner_w, true, 2);
    write_grid_body(out, raw);
    out += "  ]\n";
    out += "  #let text_box_content_" + n + " = context {\n";
    // Both directions take the smallest of the width ratio, the height ratio and 100%, so the text
    // keeps its proportions and is never enlarged. A 300pt line in 200pt with 30pt of height for
    // an estimated 24pt gives 66.7%, 125% and so 66.7%. The lower bound of 1pt avoids dividing by
    // zero for an empty line.
    out += "    let text_box_scale_width_" + n + " = (" + pt(inner_w) + " / calc.max(measure(text_box_raw_" + n +
           ").width, 1pt)) * 100%\n";
    out += "    let text_box_scale_height_" + n + " = (" + pt(avail_h) + " / " + pt(std::max(lh, 1.0)) + ") * 100%\n";
    out += "    let text_box_scale_" + n + " = calc.min(100%, calc.min(text_box_scale_width_" + n +
           ", text_box_scale_height_" + n + "))\n";
    out += "    box(width: " + pt(inner_w) + ")[\n";
    const std::uint8_t alignment = paragraph->style.alignment;
    static constexpr const char* kNames[] = {"left", "center", "right"};
    // Codes above 2 have no name in the table and get no alignment; the closing bracket below
    // depends on the same test.
    if (alignment <= 2) out += std::string("      #align(") + kNames[alignment] + ")[\n";
    out += "        #scale(x: text_box_scale_" + n + ", y: text_box_scale_" + n +
           ", origin: top + left, reflow: true)[\n          #text_box_raw_" + n + "\n        ]\n";
    if (alignment <= 2) out += "      ]\n";
    out += "    ]\n  }\n";
  } else {
    // Opens two brackets, the scale and the block inside it, hence the second closing one further
    // down. With reflow the later measurement sees the squeezed size.
    if (compensated) {
      out += "  #let text_box_content_" + n +
             " = scale(x: 91.60000000000001%, y: 100%, origin: top + left, reflow: true)[\n    #block(width: " +
             pt(body_w) + ")[\n";
    } else {
      out += "  #let text_box_content_" + n + " = block(width: " + pt(body_w) + ")[\n";
    }
    const std::uint8_t snap_mode = body->vertical_anchor == 0 ? 1 : 2;
    // Collected apart because write_grid_body has to see the whole body before it can decide on
    // the wrapper.
    std::string blocks;
    for (std::size_t i = 0; i < body->blocks.size(); ++i) {
      if (i > 0) blocks += "\n";
      blocks += "  ";
      auto written = write_text_box_block(blocks, body->blocks[i], context, body_w, body->no_clip != 0, snap_mode);
      if (!written) return written;
    }
    write_grid_body(out, blocks);
    out += "  ]\n";
    if (compensated) out += "  ]\n";
  }

  const std::uint8_t anchor = body->vertical_anchor;
  if (inner_h > 0 && anchor == 0) {
    out += "  #text_box_content_" + n + "\n";
  } else if (inner_h > 0) {
    // Other anchors depend on the height of the set text, which Typst can measure only within a
    // context.
    out += "  #context {\n";
    // An unclamped middle anchor lets the slack go negative, so tall text sticks out equally above
    // and below: 140pt in 100pt starts at -20pt. Clamped, it starts at the top and runs over
    // below.
    if (anchor == 1 && !body->clamp_slack) {
      out += "    let text_box_slack_" + n + " = " + pt(avail_h) + " - measure(text_box_content_" + n + ").height\n";
    } else {
      out += "    let text_box_slack_" + n + " = calc.max(" + pt(avail_h) + " - measure(text_box_content_" + n +
             ").height, 0pt)\n";
    }
    out += "    let text_box_aligned_" + n + " = [\n      #v(text_box_slack_" + n + (anchor == 1 ? " / 2)\n" : ")\n");
    out += "      #text_box_content_" + n + "\n    ]\n    text_box_aligned_" + n + "\n  }\n";
  } else {
    // The middle between the two inset edges, even when they have crossed: a height of 10 with
    // insets of 8 and 6 gives -4 / 2 + 8 = 6. Text starts there for anchor 0, is centred on it for
    // 1 and ends there otherwise.
    const double z = inner_h / 2 + insets.top;
    if (anchor == 0) {
      out += "  #place(top + left, dx: " + pt(insets.left) + ", dy: " + pt(z) + ", text_box_content_" + n + ")\n";
    } else {
      out += "  #context {\n    let text_box_seat_" + n + " = " + pt(z) + " - measure(text_box_content_" + n +
             ").height" + (anchor == 1 ? " / 2" : "") + "\n";
      out += "    place(top + left, dx: " + pt(insets.left) + ", dy: text_box_seat_" + n + ", text_box_content_" + n +
             ")\n  }\n";
    }
  }
  if (inner_h > 0) out += "]\n";
  return {};
}

}  // namespace kestrevane::typst_gen
