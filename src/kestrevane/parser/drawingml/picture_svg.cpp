/*
 * Rewrites SVG text so that it shows only part of its drawing, either by narrowing the root's
 * viewBox to an aspect ratio or by wrapping the content in a clip path. Both functions first call
 * root_view_box, whose offsets into the original text tell them where to cut and splice. When the
 * root cannot be read, fitting returns the text unchanged and clipping returns nullopt.
 */
#include "kestrevane/parser/drawingml/picture_svg.h"

#include <array>
#include <cmath>
#include <optional>

#include "base/number_parse.h"
#include "base/utf8.h"

namespace kestrevane::parser::drawingml {
namespace {

struct ViewBox {
  std::size_t tag_end = 0;        // the root tag's '>'
  std::size_t name_begin = 0;     // of "viewBox"
  std::size_t value_end = 0;      // the closing quote
  std::array<double, 4> box{};    // min-x, min-y, width, height
};

// Runs of spaces and commas separate the numbers, so "0 0 200,100" is read as four. Three or five
// numbers, or one that does not parse, give nullopt.
std::optional<std::array<double, 4>> four_numbers(std::string_view text) {
  std::array<double, 4> numbers{};
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n,", at);
    if (begin == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n,", begin);
    if (end == std::string_view::npos) end = text.size();
    const auto value = qv::base::parse_f64(text.substr(begin, end - begin));
    if (!value || count == numbers.size()) return std::nullopt;
    numbers[count++] = *value;
    at = end;
  }
  if (count != numbers.size()) return std::nullopt;
  return numbers;
}

std::optional<ViewBox> root_view_box(std::string_view svg) {
  if (!qv::base::is_valid_utf8(svg)) return std::nullopt;
  const std::size_t tag_end = svg.find('>');
  if (tag_end == std::string_view::npos) return std::nullopt;
  const std::string_view tag = svg.substr(0, tag_end);
  const std::size_t first = tag.find_first_not_of(" \t\r\n");
  // The first tag in the text must be the root itself, so a text opening with an XML declaration
  // or a comment is turned away.
  if (first == std::string_view::npos || tag.substr(first, 4) != "<svg") return std::nullopt;
  constexpr std::string_view kKey = "viewBox=\"";
  const std::size_t name = tag.find(kKey);
  if (name == std::string_view::npos) return std::nullopt;
  const std::size_t value_begin = name + kKey.size();
  const std::size_t value_end = svg.find('"', value_begin);
  if (value_end == std::string_view::npos) return std::nullopt;
  const auto box = four_numbers(svg.substr(value_begin, value_end - value_begin));
  if (!box) return std::nullopt;
  const auto [x, y, w, h] = *box;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !(w > 0) || !std::isfinite(h) || !(h > 0))
    return std::nullopt;
  return ViewBox{tag_end, name, value_end, *box};
}

}  // namespace

// Cuts the longer direction equally on both sides. A viewBox of 0 0 200 100 fitted to aspect 1 has
// 200 / 100 > 1, so the width is cut to 100 and x moves to 50, giving 50 0 100 100.
std::string fit_svg_to_aspect(std::string_view svg, double aspect) {
  const auto found = root_view_box(svg);
  if (!found || !std::isfinite(aspect) || !(aspect > 0)) return std::string(svg);
  auto [x, y, w, h] = found->box;
  if (w / h > aspect) {
    const double cut = aspect * h;
    x += (w - cut) / 2.0;
    w = cut;
  } else {
    const double cut = w / aspect;
    y += (h - cut) / 2.0;
    h = cut;
  }
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::string(svg);
  std::string text(svg.substr(0, found->name_begin));
  text += "viewBox=\"" + format_short_number(x) + " " + format_short_number(y) + " " + format_short_number(w) + " " +
          format_short_number(h) + "\"";
  text += svg.substr(found->value_end + 1);
  // By default an SVG viewer keeps the viewBox's proportions inside width and height, so lengths
  // left at the old ratio would add empty bands.
  text = set_svg_root_length(text, "width", w);
  return set_svg_root_length(text, "height", h);
}

std::optional<std::string> clip_svg_to_paths(std::string_view svg, std::span<const model::SubPath> sub_paths,
                                             const ImagePlacement& placed) {
  const auto found = root_view_box(svg);
  if (!found) return std::nullopt;
  // The last closing tag is the root's; nested svg elements end before it.
  const std::size_t close = svg.rfind("</svg>");
  if (close == std::string_view::npos || close <= found->tag_end) return std::nullopt;
  if (!(placed.width > 0 && placed.height > 0)) return std::nullopt;
  const auto [vx, vy, vw, vh] = found->box;
  std::string path;
  for (const model::SubPath& sub_path : sub_paths) {
    if (sub_path.points.size() < 3) continue;
    for (std::size_t i = 0; i < sub_path.points.size(); ++i) {
      // With placed.x = -0.5, placed.width = 2 and a viewBox from 0 to 200, the frame's middle 0.5
      // maps to 200 * 1 / 2 = 100.
      const model::Point& p = sub_path.points[i];
      // Frame fractions to the picture's own user space.
      const double X = vx + vw * (p.x - placed.x) / placed.width;
      const double Y = vy + vh * (p.y - placed.y) / placed.height;
      if (!std::isfinite(X) || !std::isfinite(Y)) return std::nullopt;
      path += i == 0 ? "M " : "L ";
      path += format_short_number(X) + " " + format_short_number(Y) + " ";
    }
    path += "Z ";
  }
  // An empty clip path would hide the whole picture, so outlines that enclose nothing give nullopt
  // instead.
  if (path.empty()) return std::nullopt;
  std::string text(svg.substr(0, found->tag_end + 1));
  // All sub-paths share one path element, so the even-odd rule works across them and an outline
  // inside another cuts a hole.
  text += "<clipPath id=\"zvkPicClip\" clipPathUnits=\"userSpaceOnUse\"><path clip-rule=\"evenodd\" d=\"" + path +
          "\"/></clipPath><g clip-path=\"url(#zvkPicClip)\" clip-rule=\"evenodd\">";
  text += svg.substr(found->tag_end + 1, close - found->tag_end - 1);
  text += "</g>";
  text += svg.substr(close);
  return text;
}

}  // namespace kestrevane::parser::drawingml
