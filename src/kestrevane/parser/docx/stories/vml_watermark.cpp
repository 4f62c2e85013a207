/*
 * Draws a VML text-path shape as an SVG picture and places it behind the page's text. The shape's
 * style string gives the size, the turn and the frame of reference; a shape that fails one of the
 * checks gives no object, while an unreadable colour, opacity, turn or font falls back to a
 * default. The turned bounds are worked out first, because the picture's size, the text's centre
 * and the correction of the offsets all depend on them. The small helpers read single style values
 * and make strings fit to stand in the SVG markup.
 */
#include "kestrevane/parser/docx/stories/vml_watermark.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fmt_number.h"
#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/docx/prescan/vml_rule.h"

namespace kestrevane::parser::docx::inline stories {
namespace {

constexpr std::uint8_t kNotSet = model::kCodeNotSet;

// Escapes both kinds of quote too, so the result fits inside a quoted attribute as well as between
// tags. Each input character is handled once, so the ampersand of an entity just written is not
// escaped again.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Folds ASCII letters only and ignores the locale; bytes of other scripts pass through unchanged.
std::string lower(std::string_view text) {
  std::string out(qv::base::trim_white_space(text));
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// 0 page, 1 margin; none for any other frame of reference.
std::optional<std::uint8_t> relative_code(std::string_view style, std::string_view property) {
  const std::string value = lower(style_property(style, property).value_or(""));
  if (value == "page") return 0;
  if (value == "margin") return 1;
  return std::nullopt;
}

std::uint8_t align_code(std::string_view style, std::string_view property) {
  return anchor_align_code(lower(style_property(style, property).value_or("")));
}

// ".5", "50%" or "32768f" (a fraction of 65,536); opaque when unreadable.
double opacity_value(const std::optional<std::string>& text) {
  // A missing opacity means opaque. "32768f" gives 32768 / 65536 = 0.5 and "50%" gives 50 * 0.01 =
  // 0.5; the clamp turns "150%" into 1.
  if (!text) return 1.0;
  std::string_view value = qv::base::trim_white_space(*text);
  double scale = 1.0;
  if (value.ends_with('f')) {
    value.remove_suffix(1);
    scale = 1.0 / 65536.0;
  } else if (value.ends_with('%')) {
    value.remove_suffix(1);
    scale = 0.01;
  }
  const auto parsed = qv::base::parse_f64(value, {.allow_words = false});
  if (!parsed || !std::isfinite(*parsed)) return 1.0;
  return std::clamp(*parsed * scale, 0.0, 1.0);
}

// The families a face name becomes, as the style language lists them.
std::string family_list(std::string_view face, std::string_view text) {
  std::string list;
  for (const std::string& name : fonts::build_family_chain(face, text, fonts::current_font_subst_context())) {
    // Each name is put between single quotes unescaped, so a name holding a quote, a backslash or
    // a markup character is left out. The list comes out empty when no name passes.
    if (name.empty() || name.find_first_of("'\"\\<>&") != std::string::npos) continue;
    if (!list.empty()) list += ", ";
    list += "'" + name + "'";
  }
  return list;
}

}  // namespace

std::optional<model::AnchoredObject> vml_text_watermark(const DocxVmlShape& shape) {
  if (!shape.style || !shape.text_path || shape.text_boxes.size() != 1) return std::nullopt;
  const std::string_view style = *shape.style;
  const std::string text(qv::base::trim_white_space(*shape.text_path));
  const auto width = vml_style_length(style, "width");
  const auto height = vml_style_length(style, "height");
  const auto h_anchor = relative_code(style, "mso-position-horizontal-relative");
  const auto v_anchor = relative_code(style, "mso-position-vertical-relative");
  // Written as !(x > 0) rather than x <= 0 so that a NaN size is refused along with zero and
  // negative ones.
  if (text.empty() || !vml_style_is_absolute(style) || !width || !height || !(*width > 0) || !(*height > 0) ||
      !h_anchor || !v_anchor) {
    return std::nullopt;
  }
  double turn = 0.0;
  if (const auto rotation = style_property(style, "rotation")) {
    if (const auto value = qv::base::parse_f64(qv::base::trim_white_space(*rotation), {.allow_words = false})) {
      // The remainder keeps its sign, so -405 becomes -45; a turn that can't be read leaves the
      // text level.
      if (std::isfinite(*value)) turn = std::fmod(*value, 360.0);
    }
  }
  const double radians = turn * 3.14159265358979323846 / 180.0;
  // Absolute values make the bounds come out the same for each direction of turn. A 400 by 100
  // shape turned 315 degrees has c = s = 0.7071, so both sides are 282.84 + 70.71 = 353.55.
  const double c = std::abs(std::cos(radians));
  const double s = std::abs(std::sin(radians));
  // The turned box's bounds: the picture is as large, with the text turned about its centre.
  const double box_width = *width * c + *height * s;
  const double box_height = *width * s + *height * c;
  if (!std::isfinite(box_width) || !std::isfinite(box_height) || box_width > 1e5 || box_height > 1e5) {
    return std::nullopt;
  }
  std::string face = "Calibri";
  if (shape.text_path_style) {
    if (const auto family = style_property(*shape.text_path_style, "font-family")) {
      std::string name(qv::base::trim_white_space(*family));
      // The name goes on bare: family_list adds its own quotes and skips a name that still holds
      // one. A family of nothing but quotes keeps the default face.
      std::erase(name, '"');
      std::erase(name, '\'');
      if (!name.empty()) face = name;
    }
  }
  // The same light grey stands in for a missing colour and for one that can't be parsed.
  const model::Rgb fill = shape.fill_color ? parse_vml_color(*shape.fill_color).value_or(model::Rgb{192, 192, 192})
                                           : model::Rgb{192, 192, 192};
  const double opacity = opacity_value(shape.fill_opacity);
  // The path's text fills the shape: as wide as it, about two thirds of its height a size,
  // the capitals centred on it.
  const double size = *height / 1.55;
  using qv::base::fmt_number;
  const auto number = [](double value) { return fmt_number(std::isfinite(value) ? value : 0.0); };
  // Room for '#', six hex digits and the closing zero.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", fill.r, fill.g, fill.b);
  // The origin moves to the picture's centre before the turn, so the text rotates about that
  // point. The baseline lies 0.32 of the size below it: a height of 155 gives a size of 100 and a
  // baseline at 32. textLength takes the shape's own width, not the turned box's, since the
  // stretch runs along the text's direction.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(box_width) + "pt\" height=\"" +
                    number(box_height) + "pt\" viewBox=\"0 0 " + number(box_width) + " " + number(box_height) +
                    "\"><text transform=\"translate(" + number(box_width / 2) + " " + number(box_height / 2) +
                    ") rotate(" + number(turn) + ")\" x=\"0\" y=\"" + number(size * 0.32) + "\" font-family=\"" +
                    xml_escaped(family_list(face, text)) + "\" font-size=\"" + number(size) +
                    "\" text-anchor=\"middle\" textLength=\"" + number(*width) +
                    "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + colour + "\" fill-opacity=\"" + number(opacity) +
                    "\">" + xml_escaped(text) + "</text></svg>";
  model::Image image;
  image.data.assign(svg.begin(), svg.end());
  image.format = model::ImageFormat::Svg;
  image.width = box_width;
  image.height = box_height;
  image.text_families = {face};

  model::AnchoredObject object;
  model::AnchorPlacement& placement = object.placement;
  placement.h_anchor = *h_anchor;
  placement.v_anchor = *v_anchor;
  placement.h_align = align_code(style, "mso-position-horizontal");
  placement.v_align = align_code(style, "mso-position-vertical");
  // An offset places the shape's own box; the picture is the larger turned one.
  if (placement.h_align == kNotSet) {
    // Takes off half the growth so that both boxes share a centre. For the 400 by 100 shape at 315
    // degrees the picture is narrower, so x moves right by 23.2, while y below moves up by 126.8.
    placement.x = vml_style_length(style, "margin-left").value_or(0.0) - (box_width - *width) / 2;
  }
  if (placement.v_align == kNotSet) {
    placement.y = vml_style_length(style, "margin-top").value_or(0.0) - (box_height - *height) / 2;
  }
  placement.width = box_width;
  placement.height = box_height;
  placement.block = true;
  model::inline_object::Image picture;
  picture.image = std::move(image);
  picture.wrap = kWrapBehind;
  object.width = box_width;
  object.height = box_height;
  object.behind_text = true;
  object.object = std::move(picture);
  return object;
}

}  // namespace kestrevane::parser::docx::stories
