/*
 * Turns the text body of a slide shape, and the properties of the shape or picture around it, into
 * paragraphs and blocks of the page model. ShapeReader takes XML events one by one and keeps its
 * place in the flags of state_, which the drawingml helpers read and change too. A text body sets
 * up its level styles, a paragraph starts from them, runs gather in paragraph_runs, and
 * end_paragraph stores the finished paragraph with its list marker. The free functions work on
 * that result: apply_autofit scales sizes and line spacing, and paragraphs_to_blocks groups marked
 * paragraphs into lists.
 */
#include "kestrevane/parser/pptx/pptx_text.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"
#include "kestrevane/parser/drawingml/picture_extensions.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"
#include "kestrevane/parser/text_helpers.h"

namespace kestrevane::parser::pptx {

namespace {

// Text of the filler runs that give a paragraph without visible text, or the line after a closing
// break, something to take its size and font from.
constexpr std::string_view kPageField = "\xEE\x80\x80\xEE\x80\x81";
constexpr double kTextEmuPerPt = 12700.0;

// Finds what a solidFill colours from the flags that are open. Text properties are tested before
// the line and shape flags, and a fill inside a text outline or an underline fill gives None, so
// that its colour is not taken for the text colour. A line is tested before the shape's fill
// because in_shape_props is still set inside the shape's ln.
dml::ColorTarget solid_fill_target(const dml::ShapeReadState& s) {
  using T = dml::ColorTarget;
  const bool text_fill = !s.in_text_outline && !s.in_underline_fill;
  if (s.in_run_props) return text_fill ? T::Run : T::None;
  if (s.in_end_props) return text_fill ? T::EndParagraph : T::None;
  if (s.in_level_props) return text_fill ? T::ParagraphDefaults : T::None;
  if (s.in_picture_line) return T::PictureLine;
  if (s.in_shape_line) return T::ShapeLine;
  if (s.in_shape_props && !s.in_fill_picture) return T::ShapeFill;
  return T::None;
}

// Steps back over UTF-8 continuation bytes to decode the last character whole. For text ending in
// C2 A0 it starts at A0, moves to C2 and decodes the no-break space. Empty text gives false.
bool ends_with_white_space(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return qv::base::is_white_space(qv::base::decode_utf8_char(text.substr(start)).code_point);
}

// std::round takes halves away from zero: 12.5 gives 13 and -12.5 gives -13.
double round_half_away(double value) { return std::round(value); }

// The run in pieces: each stretch of symbol-area codes shown as the symbol face's
// characters in a face that has them, the rest as it is.
std::vector<model::Run> split_symbol_area(const model::Run& run, const std::string& symbol_face) {
  std::vector<model::Run> pieces;
  bool in_symbols = false;
  for (const char32_t c : qv::base::utf8_code_points(run.text)) {
    const bool symbol = c >= 0xF020 && c <= 0xF0FF;
    // The test for no pieces comes first because in_symbols starts as false: a run that begins
    // with an ordinary letter would otherwise have no piece to add it to.
    if (pieces.empty() || symbol != in_symbols) {
      // Copying the whole run keeps its style and link on every piece; just the text starts anew.
      pieces.push_back(run);
      pieces.back().text.clear();
      if (symbol) pieces.back().style.font_family = "Arial";
      in_symbols = symbol;
    }
    std::string one;
    qv::base::append_utf8(one, c);
    // A code the symbol face has no character for stays as it is, though its piece is still set in
    // Arial.
    if (symbol) one = dml::symbol_font_text(symbol_face, one).value_or(one);
    pieces.back().text += one;
  }
  return pieces;
}

}  // namespace

// Appends a run, joining it to the last one when style and link are equal and neither has a
// footnote. Text read in several runs of one look thus ends up as a single run.
void push_run(std::vector<model::Run>& runs, model::Run run) {
  if (runs.empty()) {
    runs.push_back(std::move(run));
    return;
  }
  model::Run& last = runs.back();
  const bool same_children = last.footnote.has_value() == run.footnote.has_value();
  if (last.style == run.style && last.link == run.link && same_children && !last.footnote) {
    last.text += run.text;
    return;
  }
  // Reached when the runs were not joined. If the new run starts with a space followed by a
  // space-binding character, that space becomes a no-break space, so that the line cannot break at
  // the seam. The text before must not end in white space, and both runs must share their link;
  // the size test makes sure a character follows the space.
  if (last.link == run.link && !last.footnote && !run.footnote && !ends_with_white_space(last.text) &&
      run.text.size() >= 2 && run.text[0] == ' ') {
    const auto next = qv::base::decode_utf8_char(std::string_view(run.text).substr(1));
    if (dml::is_space_binding_char(next.code_point)) run.text.replace(0, 1, "\xC2\xA0");
  }
  runs.push_back(std::move(run));
}

// Builds the marker from the text's look and then lays the bullet's own font, colour and size over
// it. The base style is the first of these that exists: first_own, the first run with text and no
// footnote, the end mark's style if it sets anything, the level's style.
ListMarker paragraph_list_marker(const dml::BulletSpec& bullet, std::uint32_t level,
                                 const std::vector<model::Run>& runs, const std::optional<model::TextStyle>& first_own,
                                 const model::TextStyle& end_style, const model::TextStyle& level_style) {
  std::optional<model::TextStyle> base = first_own;
  if (!base)
    for (const auto& run : runs)
      if (!run.text.empty() && !run.footnote) {
        base = run.style;
        break;
      }
  if (!base && end_style != model::TextStyle{}) base = end_style;
  model::TextStyle style = base.value_or(level_style);
  // Underline comes from the level and not from the text, so an underlined first word does not
  // underline its bullet.
  style.underline = level_style.underline;
  // A symbol font's glyph is drawn as its Unicode character in the text's face.
  std::optional<std::string> symbol;
  if (bullet.font.kind == dml::BulletFont::Kind::Family && bullet.kind.kind == dml::BulletKind::Kind::Character)
    symbol = dml::symbol_font_character(bullet.font.family, bullet.kind.character);
  // The bullet's family is used as named only if its character was not converted; a converted one
  // keeps the text's face.
  if (bullet.font.kind == dml::BulletFont::Kind::Family && !symbol) style.font_family = bullet.font.family;
  if (bullet.color.kind == dml::BulletColor::Kind::Explicit) {
    style.color = bullet.color.color;
    // The opacity came with the text's colour and must not carry over to the bullet's own colour.
    style.color_opacity.reset();
  }
  // Points replace the size, while a percentage multiplies it: 0.75 on a 20 point base gives 15.
  // Without a base size there is nothing to multiply, and the size stays unset.
  if (bullet.size.kind == dml::BulletSize::Kind::Points) style.size = bullet.size.value;
  else if (bullet.size.kind == dml::BulletSize::Kind::Percent && style.size) *style.size *= bullet.size.value;

  ListMarker marker;
  if (style != model::TextStyle{}) marker.style = style;
  switch (bullet.kind.kind) {
    case dml::BulletKind::Kind::Character:
      marker.kind = ListMarker::Kind::Bullet;
      marker.character = symbol.value_or(bullet.kind.character);
      marker.level = level;
      break;
    case dml::BulletKind::Kind::AutoNumber:
      marker.kind = ListMarker::Kind::Number;
      marker.pattern = bullet.kind.pattern;
      // Kept beside start_at because a start written as 1 and one left out both give 1, yet
      // paragraphs_to_blocks opens a new list only for a written start.
      marker.start_given = bullet.kind.start_at.has_value();
      marker.start_at = bullet.kind.start_at.value_or(1);
      marker.level = bullet.kind.level;
      break;
    default:
      // Drops the style set above as well, so a paragraph with neither bullet nor number carries
      // nothing of a marker.
      marker = {};
  }
  return marker;
}

// Picks the font for the paragraph's end mark. Given runs, it takes the last family set among them
// and returns none if no run sets one. With a null or empty list it takes the end style's family,
// then the theme's minor font.
std::optional<std::string> paragraph_mark_font(const model::TextStyle& end_style, const ThemeFonts& fonts,
                                               const std::vector<model::Run>* runs) {
  if (runs && !runs->empty()) {
    for (auto it = runs->rbegin(); it != runs->rend(); ++it)
      if (it->style.font_family) return it->style.font_family;
    return std::nullopt;
  }
  if (end_style.font_family) return end_style.font_family;
  return fonts.minor;
}

// Puts a zero-width space between a Hangul syllable (U+AC00 to U+D7A3) and closing punctuation
// right after it, which allows a line break there. The last character is remembered across runs,
// so a syllable ending one run and a mark opening the next are still a pair; a footnote run breaks
// the pair.
void insert_hangul_punctuation_breaks(std::vector<model::Run>& runs) {
  std::optional<char32_t> previous;
  for (auto& run : runs) {
    if (run.footnote) {
      previous.reset();
      continue;
    }
    if (run.text.empty()) continue;
    std::string out;
    std::string_view rest = run.text;
    bool changed = false;
    while (!rest.empty()) {
      const auto c = qv::base::decode_utf8_char(rest);
      if (previous && *previous >= 0xAC00 && *previous <= 0xD7A3 && dml::is_closing_punctuation(c.code_point)) {
        out += "\u200B";
        changed = true;
      }
      out += rest.substr(0, c.length);
      previous = c.code_point;
      rest.remove_prefix(c.length);
    }
    if (changed) run.text = std::move(out);
  }
}

// Tells whether a paragraph shows anything beyond white space. A footnote counts as visible, and a
// single page field run does not.
bool paragraph_has_visible_text(const std::vector<model::Run>& runs) {
  if (runs.empty() || (runs.size() == 1 && dml::is_lone_page_field_run(runs[0], 1))) return false;
  for (const auto& run : runs) {
    if (run.footnote) return true;
    for (const char32_t c : qv::base::utf8_code_points(run.text))
      if (!qv::base::is_white_space(c)) return true;
  }
  return false;
}

// Gives empty runs and runs of line breaks alone the style of the text before them, or the level's
// style at the start of the paragraph, so that a break has the height of its line.
void restyle_line_break_runs(std::vector<model::Run>& runs, const model::TextStyle& level_style) {
  model::TextStyle current = level_style;
  for (auto& run : runs) {
    if (run.text.empty() || run.text.find_first_not_of('\v') == std::string::npos) run.style = current;
    else current = run.style;
  }
}

void drop_line_end_spaces(std::vector<model::Run>& runs) {
  for (std::size_t end = runs.size(); end > 0; --end) {
    // A line ends at the end of the paragraph or before a run that starts with a break; other
    // positions are passed over.
    if (end < runs.size() && (runs[end].text.empty() || runs[end].text.front() != '\v')) continue;
    for (std::size_t i = end; i > 0; --i) {
      model::Run& run = runs[i - 1];
      if (run.footnote || run.text_box || run.math || (!run.text.empty() && run.text.back() != ' ')) break;
      // Runs of spaces alone are emptied and the walk goes on to the run before. With "ab ", "  "
      // and a break, the second run becomes empty, the first becomes "ab", and the walk stops
      // there. Emptied runs stay in the list.
      const std::size_t kept = run.text.find_last_not_of(' ');
      run.text.erase(kept == std::string::npos ? 0 : kept + 1);
      if (kept != std::string::npos) break;
    }
  }
}

// Applies the body's shrink-to-fit values to runs, markers and end sizes alike, so bullets and
// empty lines shrink along with the text.
void apply_autofit(std::vector<SlideParagraph>& paragraphs, const dml::TextBodyProps& props) {
  auto scaled = [&](auto& size) {
    // Rounding to three decimals first lets a product a hair below a half, such as 12.4999999,
    // count as 12.5 and go up to 13. An 18 point size at a scale of 0.9 gives 16.2 and ends as 16.
    if (size && props.font_scale) size = round_half_away(std::round(*size * *props.font_scale * 1000.0) / 1000.0);
  };
  for (auto& p : paragraphs) {
    if (props.font_scale) {
      for (auto& run : p.paragraph.runs) scaled(run.style.size);
      if (p.marker.style) scaled(p.marker.style->size);
      scaled(p.end_size);
    }
    if (const auto r = props.line_spacing_reduction) {
      auto& spacing = p.paragraph.style.line_spacing;
      // Unset spacing counts as one full line. A reduction of 0.2 makes it 0.8, and turns a rule 0
      // value of 0.9 into 0.7, never below zero; spacing under other rules keeps its value.
      if (!spacing) spacing = model::LineSpacing{0, 1.0 - *r};
      else if (spacing->rule == 0) spacing->value = std::max(spacing->value - *r, 0.0);
    }
  }
}

// Works in two passes: the first settles sizes and spacing of each paragraph, the second moves the
// paragraphs into blocks and joins neighbouring marked ones into lists.
std::vector<model::Block> paragraphs_to_blocks(std::vector<SlideParagraph> paragraphs) {
  for (auto& p : paragraphs) {
    double largest = 0.0;
    bool any = false;
    for (auto& run : p.paragraph.runs) {
      auto& s = run.style;
      if (s.size && s.baseline_shift && *s.baseline_shift != 0) {
        // Raised or lowered text is drawn at two thirds of its size. Its shift counts in units of
        // that size, so it is scaled back up to keep the distance: 18 points with a shift of 0.3
        // becomes 12 points with 0.45, which is 5.4 points both times.
        const double n = round_half_away(std::round(*s.size * 0.6666666666666666 * 1000.0) / 1000.0);
        // Guards the division, since a very small size rounds to zero; such a run keeps its size
        // and shift.
        if (n > 0) {
          s.baseline_shift = *s.size * *s.baseline_shift / n;
          s.size = n;
        }
      }
      // Measures the size after the reduction above. NaN is left out because it would spoil the
      // maximum.
      if (s.size && !std::isnan(*s.size)) largest = any ? std::max(largest, *s.size) : *s.size, any = true;
    }
    // Turns spacing given in lines into points at 1.2 times the largest run size: half a line at
    // 20 points gives 12. Paragraphs without a sized run use their end size.
    const double basis = any ? 1.2 * largest : p.end_size ? 1.2 * *p.end_size : 13.2;
    auto& style = p.paragraph.style;
    if (style.space_before_lines) style.space_before = *style.space_before_lines * basis;
    if (style.space_after_lines) style.space_after = *style.space_after_lines * basis;
    style.space_before_lines.reset();
    style.space_after_lines.reset();
    // A list item with nothing to see still needs a run to hold its line. end_paragraph leaves
    // marked paragraphs to this step and fills the unmarked ones itself.
    if (p.marker.kind != ListMarker::Kind::None && !paragraph_has_visible_text(p.paragraph.runs)) {
      model::Run placeholder;
      placeholder.text = std::string(kPageField);
      placeholder.style.size = p.end_size;
      placeholder.style.font_family = style.line_font_family;
      p.paragraph.runs.push_back(std::move(placeholder));
    }
  }

  std::vector<model::Block> blocks;
  std::optional<model::List> open;
  ListMarker::Kind open_kind = ListMarker::Kind::None;
  std::uint32_t previous_level = 0;
  bool previous_start_given = false;
  std::uint32_t previous_start = 0;
  auto close = [&] {
    if (open) blocks.push_back(model::Block{std::move(*open)});
    // A moved-from optional still counts as set, so it must be emptied for the next item to open a
    // new list.
    open.reset();
  };
  for (auto& p : paragraphs) {
    const ListMarker& m = p.marker;
    if (m.kind == ListMarker::Kind::None) {
      close();
      blocks.push_back(model::Block{std::move(p.paragraph)});
      continue;
    }
    // Decides whether the item goes on with the open list. A change between bullet and number
    // always starts a new one; the rest depends on what the list already holds for this level.
    bool reopen = !open || m.kind != open_kind;
    if (!reopen) {
      const auto found = open->levels.find(m.level);
      if (m.kind == ListMarker::Kind::Bullet) {
        if (found != open->levels.end())
          reopen = found->second.marker_text != m.character || found->second.marker_style != m.style;
      } else {
        // A written start opens a new list when the level steps back, or when the level is the
        // same but the item before did not have the same written start. Three items all saying 3
        // stay together and count 3, 4, 5; a fourth saying 7 begins another list.
        if (m.start_given) {
          if (m.level < previous_level) reopen = true;
          else if (m.level == previous_level && !(previous_start_given && previous_start == m.start_at)) reopen = true;
        }
        if (!reopen && found != open->levels.end()) reopen = found->second.numbering != m.pattern;
      }
    }
    if (reopen) {
      close();
      open.emplace();
      open_kind = m.kind;
      open->list_flag = m.kind == ListMarker::Kind::Bullet ? 1 : 0;
    }
    const bool first = open->items.empty();
    const bool lone = p.paragraph.runs.size() == 1 && dml::is_lone_page_field_run(p.paragraph.runs[0], 1);
    // The first item at a level sets its marker for the whole list. An item holding just a page
    // field run is passed over, so the look comes from an item with text.
    if (!lone && !open->levels.contains(m.level)) {
      model::ListLevel level;
      level.marker_style = m.style;
      level.bullet = m.kind == ListMarker::Kind::Bullet;
      if (level.bullet) level.marker_text = m.character;
      else level.numbering = m.pattern;
      open->levels.emplace(m.level, std::move(level));
    }
    model::ListItem item;
    item.level = m.level;
    // The start is stored on the first item alone; later items of the list simply count on.
    if (first && m.kind == ListMarker::Kind::Number && m.start_given) item.start_override = m.start_at;
    item.paragraphs.push_back(std::move(p.paragraph));
    open->items.push_back(std::move(item));
    previous_level = m.level;
    // PowerPoint writes the start on every paragraph of the list; the same start goes on counting.
    previous_start_given = m.start_given;
    previous_start = m.start_at;
  }
  close();
  return blocks;
}

// Gives how far the text area lies inside the box for two preset shapes, and none for the others
// or when a result is not finite.
std::optional<model::Insets> preset_text_rect_insets(std::string_view preset, double width, double height,
                                                     const std::vector<double>& adjust) {
  constexpr double kEpsilon = 2.220446049250313e-16;
  if (preset == "wedgeRoundRectCallout") {
    // The corner value is the third adjustment, or 16667 if it is missing or not finite. A 200 by
    // 100 box has a shorter side of 100, so the inset is 100 * 0.16667 * 0.29289, about 4.88 on
    // each edge.
    const double a = adjust.size() >= 3 && std::isfinite(adjust[2]) ? std::max(adjust[2], 0.0) : 16667.0;
    const double side = std::isnan(height) ? width : std::min(width, height);
    const double d = side * a / 100000.0 * 29289.0 / 100000.0;
    if (!std::isfinite(d)) return std::nullopt;
    return model::Insets{d, d, d, d};
  }
  // For a 100 by 100 box, l is 50, o about 30.9 and v about 55.28. That leaves insets of about
  // 23.6 at the top, 19.1 left and right, and almost nothing at the bottom.
  if (preset == "pentagon") {
    const double l = width / 2.0;
    const double r = 1.05146 * l;
    const double o = 0.5877852522924729 * r;
    const double r2 = 0.9510565162951535 * r;
    const double v = 0.5 * height * 1.10557;
    // A box without width makes r2 zero, and the division is skipped.
    double top = std::fabs(r2) <= kEpsilon ? 0.0 : (v - 0.3090169943749474 * v) * o / r2;
    if (top < 0) top = 0.0;
    const model::Insets insets{top, std::max(width - (l + o), 0.0), std::max(height - (0.8090169943749476 * v + v), 0.0),
                               std::max(l - o, 0.0)};
    if (!std::isfinite(insets.top) || !std::isfinite(insets.right) || !std::isfinite(insets.bottom) ||
        !std::isfinite(insets.left))
      return std::nullopt;
    return insets;
  }
  return std::nullopt;
}

// The one flag set here decides for the whole element whether spPr fills the picture or the shape
// fields; a txBody is read for shapes alone.
ShapeReader::ShapeReader(const ShapeTreeText& context, bool picture) : context_(context) {
  state_.theme = context.theme;
  if (picture) {
    state_.in_picture = true;
  } else {
    state_.in_shape = true;
  }
}

// Opens the state for an element with children. The order of the tests matters, since one element
// name can mean different things: ln, for example, is a text outline, a picture line or a shape
// line depending on the open flags.
void ShapeReader::on_start(xml::Reader& reader, const xml::Event& e) {
  auto& s = state_;
  const std::string_view name = e.local_name();
  const bool text_props = s.in_run_props || s.in_end_props || s.in_level_props;
  // True between the runs of a paragraph, where paragraph properties, breaks and the end mark
  // stand.
  const bool paragraph_level = s.in_paragraph && !s.in_run;
  if (dml::is_color_element(name)) {
    color_start(reader, e);
    return;
  }
  if (name == "extLst") {
    // A picture's own lists may name its SVG variant or layers; its shape properties'
    // list (hidden fills and the like) is never read.
    if (s.in_picture && !s.in_picture_props) dml::read_picture_extensions(reader, s);
    else dml::skip_xml_element(reader, name);
    return;
  }
  if (name == "spPr") {
    if (s.in_picture) s.in_picture_props = true;
    else if (s.in_shape) s.in_shape_props = true;
  } else if (name == "xfrm" && (s.in_picture_props || s.in_shape_props)) {
    (s.in_picture_props ? s.in_picture_xfrm : s.in_shape_xfrm) = true;
    read_own_transform(e);
  } else if (name == "txXfrm") {
    s.in_text_xfrm = true;
    text_rotation_ = dml::rotation_degrees(e);
  } else if ((name == "uFill" || name == "uLn") && text_props) {
    s.in_underline_fill = true;
  } else if (name == "ln") {
    if (text_props) {
      s.in_text_outline = true;
    } else if (s.in_picture_props) {
      s.in_picture_line = true;
      // A line without a width gets 12700 EMU, which is one point.
      s.picture_line_width = dml::attr_i64(e, "w").value_or(12700);
      s.picture_line_cap = dml::parse_line_cap(e);
    } else if (s.in_shape_props) {
      dml::handle_shape_empty_element(s, e);
      s.in_shape_line = true;
    }
  } else if (name == "blipFill") {
    if (s.in_shape_props) s.in_fill_picture = true;
  } else if (name == "duotone" && (s.in_fill_picture || s.in_picture)) {
    auto tones = dml::read_duotone(reader, s.theme.colors, s.theme.color_map);
    (s.in_fill_picture ? s.fill_picture_duotone : s.picture_duotone) = tones;
  } else if (name == "prstGeom") {
    dml::handle_shape_empty_element(s, e);
    if (s.in_picture) s.in_picture_geometry = true;
  } else if (name == "custGeom" && (s.in_shape_props || s.in_picture_props)) {
    dml::handle_shape_empty_element(s, e);
    // In EMU: a path that states no size of its own is drawn in the shape's extent, and its
    // points and the guides' w and h count in the file's units (as a SmartArt drawing writes them).
    const dml::XfrmBox& box = s.in_picture_props ? s.picture_xfrm : s.shape_xfrm;
    // The transform must have been read by now, as its extent is passed on; in spPr it stands
    // before the geometry.
    auto custom = dml::read_custom_geometry(reader, static_cast<double>(box.cx), static_cast<double>(box.cy));
    custom_paths_ = std::move(custom.sub_paths);
    custom_text_rect_ = custom.text_rect;
    custom_geometry_read_ = true;
  } else if (name == "effectLst" && (s.in_shape_props || s.in_picture_props) && !s.in_shape_line && !s.in_picture_line) {
    // Set even if the list names none of the effects kept below, so a list that is there can be
    // told from one that is not.
    s.effects_listed = true;
    auto effects = dml::read_effect_list(reader, s.theme);
    s.shadow = effects.outer_shadow;
    s.inner_shadow = effects.inner_shadow;
    s.soft_edge = effects.soft_edge;
  } else if (name == "pattFill" && !text_props) {
    const auto preset = dml::parse_pattern_preset(dml::attr_value(e, "prst"));
    // Read even when the result is not kept, so that the pattern's colours do not arrive in
    // color_start as colours of something else.
    auto fill = dml::read_pattern_fill(preset, reader, s.theme);
    if (preset != 255 && s.in_shape_props && !s.in_shape_line) s.pattern_fill = fill;
  } else if (name == "gradFill") {
    if (s.in_shape_props && !s.in_shape_line && !text_props) {
      if (auto gradient = dml::read_shape_gradient_fill(reader, s.theme)) {
        s.gradient_stops = std::move(gradient->stops);
        s.gradient_angle = gradient->angle;
        s.gradient_path = gradient->path;
      }
    } else {
      // Gradients on text and lines are passed over whole; otherwise the colours of their stops
      // would reach color_start.
      dml::skip_xml_element(reader, name);
    }
  } else if (name == "solidFill") {
    const auto target = solid_fill_target(s);
    if (target != dml::ColorTarget::None) s.color_target = target;
    // Remembers that this fill has shown no colour yet. color_start clears it, and end_solid_fill
    // acts if it is still set.
    uncoloured_fill_ = target;
  } else if (name == "highlight") {
    using T = dml::ColorTarget;
    if (s.in_run_props) s.color_target = T::RunHighlight;
    else if (s.in_end_props) s.color_target = T::EndParagraphHighlight;
    else if (s.in_level_props) s.color_target = T::ParagraphDefaultsHighlight;
  } else if (name == "lnRef" || name == "fillRef" || name == "effectRef" || name == "fontRef") {
    if (name == "fontRef") dml::handle_shape_empty_element(s, e);
    // The index is kept here, and the flag sends a colour inside the reference to that reference's
    // own field in color_start.
    if (name == "lnRef") s.in_line_ref = true, line_ref_index_ = dml::parse_opt_i64(dml::attr_value(e, "idx"));
    else if (name == "fillRef") s.in_fill_ref = true, fill_ref_index_ = dml::parse_opt_i64(dml::attr_value(e, "idx"));
    else if (name == "effectRef") s.in_effect_ref = true, effect_ref_index_ = dml::parse_opt_i64(dml::attr_value(e, "idx"));
    else s.in_font_ref = true;
  } else if (name == "txBody" && s.in_shape) {
    start_text_body();
  } else if (name == "bodyPr" && s.in_text_body) {
    // The first bodyPr is kept apart, while each one is also applied to the state.
    if (!first_body_) first_body_ = dml::read_body_properties(e);
    dml::handle_shape_empty_element(s, e);
  } else if (name == "lstStyle" && s.in_text_body && !s.in_paragraph) {
    own_list_style_ = dml::read_list_style(reader, s.theme);
    // Merged over the styles start_text_body laid down, so it must come before the paragraphs,
    // which copy their defaults from level_styles.
    dml::merge_text_body_style(s.level_styles, *own_list_style_);
  } else if (name == "p" && s.in_text_body) {
    start_paragraph();
  } else if ((name == "r" || name == "fld") && s.in_paragraph) {
    start_run(s.paragraph_run_defaults);
    // Must follow start_run, which clears the field type.
    if (name == "fld") field_type_ = dml::attr_value(e, "type");
  } else if (name == "br" && paragraph_level) {
    // Opening a run lets an rPr inside the break be read as run properties. No text is gathered
    // for it: on_end pushes the break itself.
    start_run(s.paragraph_runs.empty() ? s.paragraph_run_defaults : s.paragraph_runs.back().style);
    in_line_break_ = true;
  } else if (name == "rPr" && s.in_run) {
    dml::handle_shape_empty_element(s, e);
    s.in_run_props = true;
    s.latin_seen = s.east_asian_seen = false;
  } else if (name == "defRPr" && paragraph_level) {
    dml::handle_shape_empty_element(s, e);
    s.in_level_props = true;
    s.latin_seen = s.east_asian_seen = false;
  } else if (name == "endParaRPr" && paragraph_level) {
    dml::handle_shape_empty_element(s, e);
    s.in_end_props = true;
    s.latin_seen = s.east_asian_seen = false;
  } else if (name == "hlinkClick") {
    link_click(e);
  } else if (name == "lnSpc" && paragraph_level) {
    s.spacing = {true, false, false};
  } else if (name == "spcBef" && paragraph_level) {
    s.spacing = {false, true, false};
  } else if (name == "spcAft" && paragraph_level) {
    s.spacing = {false, false, true};
  } else if (name == "buClr" && paragraph_level) {
    s.color_target = dml::ColorTarget::Bullet;
  } else if (name == "t" && s.in_run) {
    in_text_ = true;
  } else {
    // Elements whose attributes matter but which may carry children.
    dml::handle_shape_empty_element(s, e);
  }
}

// Handles elements written without content. No end event closes them, so whatever on_start would
// open has to be finished here at once.
void ShapeReader::on_empty(const xml::Event& e) {
  const std::string_view name = e.local_name();
  if (name == "sym" && state_.in_run_props) {
    run_symbol_font_ = bounded_family_name(dml::attr_value(e, "typeface"));
    return;
  }
  if (name == "hlinkClick") {
    link_click(e);
    return;
  }
  if (name == "p" && state_.in_text_body) {
    start_paragraph();
    end_paragraph();
    return;
  }
  // Worth a run even without saved text: for a slide number field end_run supplies the number, and
  // other empty fields add nothing.
  if (name == "fld" && state_.in_paragraph && !state_.in_run) {
    start_run(state_.paragraph_run_defaults);
    field_type_ = dml::attr_value(e, "type");
    end_run();
    return;
  }
  if (name == "txBody" && state_.in_shape) {
    start_text_body();
    state_.in_text_body = false;
    return;
  }
  // Goes on to the shared handler at the end, as the xfrm below does, because the state needs
  // these attributes too.
  if (name == "bodyPr" && state_.in_text_body && !first_body_) first_body_ = dml::read_body_properties(e);
  if (name == "xfrm" && (state_.in_picture_props || state_.in_shape_props)) read_own_transform(e);
  // Just the index is stored. Setting the in_line_ref or in_fill_ref flag here would leave it open
  // and catch later colours.
  if ((name == "fillRef" || name == "lnRef")) {
    (name == "fillRef" ? fill_ref_index_ : line_ref_index_) = dml::parse_opt_i64(dml::attr_value(e, "idx"));
    return;
  }
  if (name == "effectRef") {
    effect_ref_index_ = dml::parse_opt_i64(dml::attr_value(e, "idx"));
    return;
  }
  if (name == "solidFill") {
    uncoloured_fill_ = solid_fill_target(state_);
    end_solid_fill();
    return;
  }
  // The fill does have a colour, so end_solid_fill must not paint it black.
  if (dml::is_color_element(name)) uncoloured_fill_ = dml::ColorTarget::None;
  dml::handle_shape_empty_element(state_, e);
}

void ShapeReader::on_end(std::string_view name) {
  auto& s = state_;
  if (name == "spPr") s.in_shape_props = s.in_picture_props = false;
  else if (name == "xfrm") s.in_shape_xfrm = s.in_picture_xfrm = false;
  else if (name == "txXfrm") s.in_text_xfrm = false;
  else if (name == "uFill" || name == "uLn") s.in_underline_fill = false;
  else if (name == "ln") {
    // A text outline is closed on its own, leaving the line flags of the shape or picture alone.
    if (s.in_text_outline) s.in_text_outline = false;
    else s.in_shape_line = s.in_picture_line = false;
  } else if (name == "blipFill") s.in_fill_picture = false;
  else if (name == "prstGeom") s.in_picture_geometry = false;
  else if (name == "solidFill") end_solid_fill();
  else if (name == "highlight") s.color_target = dml::ColorTarget::None;
  else if (name == "lnRef") s.in_line_ref = false;
  else if (name == "fillRef") s.in_fill_ref = false;
  else if (name == "effectRef") s.in_effect_ref = false;
  else if (name == "fontRef") s.in_font_ref = false;
  else if (name == "txBody") s.in_text_body = false;
  else if (name == "rPr") s.in_run_props = false;
  else if (name == "defRPr") s.in_level_props = false;
  else if (name == "endParaRPr") s.in_end_props = false;
  else if (name == "lnSpc") s.spacing.line = false;
  else if (name == "spcBef") s.spacing.before = false;
  else if (name == "spcAft") s.spacing.after = false;
  else if (name == "t") in_text_ = false;
  else if ((name == "r" || name == "fld") && s.in_run) end_run();
  else if (name == "br" && in_line_break_) {
    // Ends the run without end_run, so nothing is added as text and the break takes its style from
    // the runs before it or the paragraph's defaults.
    in_line_break_ = false;
    s.in_run = false;
    dml::push_line_break_run(s.paragraph_runs, s.paragraph_run_defaults);
  } else if (name == "p" && s.in_paragraph) end_paragraph();
}

// Adds to the run's text piece by piece, as entity references come as events of their own between
// stretches of text. A reference that cannot be resolved is left out, and so is text outside a t
// element.
void ShapeReader::on_text(const xml::Event& e) {
  if (!in_text_ || !state_.in_run) return;
  if (e.is(xml::EventKind::GeneralRef)) {
    if (const auto text = dml::resolve_general_ref(e)) run_text_ += *text;
  } else if (const auto text = e.text()) {
    run_text_ += text->view();
  }
}

// Lays down the level styles the paragraphs start from: those of the matching placeholder, or the
// deck's default for other shapes. The placeholder type and the font reference must be known by
// now. Clearing paragraphs_ means a second body would replace the first.
void ShapeReader::start_text_body() {
  auto& s = state_;
  s.in_text_body = true;
  has_text_body_ = true;
  paragraphs_.clear();
  if (s.shape_placeholder) {
    s.level_styles = dml::placeholder_text_style(context_.placeholders, s.shape_placeholder_type, s.shape_placeholder_idx)
                         .value_or(dml::LevelStyles{});
    if (context_.placeholders)
      dml::inherit_placeholder_body_properties(*context_.placeholders, s.shape_placeholder_type,
                                               s.shape_placeholder_idx, s.text_body_props);
  } else {
    s.level_styles = dml::default_text_style(context_.default_style);
  }
  // Applied before the body's own lstStyle is merged, which can therefore still override the
  // reference's colour and family.
  if (s.font_ref_color) dml::apply_font_ref_color(s.level_styles, *s.font_ref_color);
  if (s.style_font_family) dml::apply_font_ref_family(s.level_styles, *s.style_font_family);
}

// Resets everything to level 0 of level_styles, so that nothing carries over from the paragraph
// before. The end mark starts out with the run defaults and keeps them if no endParaRPr follows.
void ShapeReader::start_paragraph() {
  auto& s = state_;
  s.in_paragraph = true;
  s.in_run = false;
  s.level = 0;
  s.paragraph_style = dml::paragraph_style_for_level(s.level_styles, 0);
  s.paragraph_run_defaults = dml::run_defaults_for_level(s.level_styles, 0);
  s.end_paragraph_style = s.paragraph_run_defaults;
  s.end_props_seen = false;
  s.bullet = dml::bullet_for_level(s.level_styles, 0);
  s.spacing = {};
  s.paragraph_runs.clear();
  first_run_own_.reset();
}

// Starts from the given style and clears link, text, field type and symbol font; callers set those
// after this call.
void ShapeReader::start_run(const model::TextStyle& base) {
  auto& s = state_;
  s.in_run = true;
  s.run_style = base;
  s.run_has_underline = false;
  s.hyperlink_base_style.reset();
  run_link_.reset();
  run_text_.clear();
  field_type_.reset();
  run_symbol_font_.reset();
}

void ShapeReader::end_run() {
  auto& s = state_;
  s.in_run = false;
  in_text_ = false;
  // Kept for the list marker, which prefers this style to the linked run's own. It is taken before
  // the test for empty text, so an opening link without text counts as well.
  if (s.paragraph_runs.empty() && !first_run_own_ && s.hyperlink_base_style) first_run_own_ = s.hyperlink_base_style;
  // The number this slide has, whatever was saved with the field.
  if (field_type_ == "slidenum" && context_.slide_number != 0) run_text_ = std::to_string(context_.slide_number);
  field_type_.reset();
  if (run_text_.empty()) return;
  model::Run run;
  run.text = std::move(run_text_);
  run.style = s.run_style;
  // Filled in before push_run compares styles, so a run without a size joins a neighbour that
  // states the default size.
  if (!run.style.size) run.style.size = context_.default_size;
  run.link = run_link_;
  // Text in a symbol font shows its glyphs' Unicode characters, in a face that has them
  // and in a run of its own: merged into its neighbours it would take their text along.
  // Beside another face a sym face draws only the symbol area's codes (U+F020-U+F0FF):
  // the letters stay in that face.
  const bool other_face = run.style.font_family && !dml::symbol_font_text(*run.style.font_family, "");
  if (run_symbol_font_ && other_face && dml::symbol_font_text(*run_symbol_font_, "")) {
    for (model::Run& piece : split_symbol_area(run, *run_symbol_font_)) push_run(s.paragraph_runs, std::move(piece));
    return;
  }
  // Here a sym face goes before the run's own family, and the whole text is converted, not the
  // symbol area alone. A face without a conversion leaves the run unchanged.
  const std::optional<std::string>& symbol_face = run_symbol_font_ ? run_symbol_font_ : run.style.font_family;
  if (symbol_face) {
    if (auto shown = dml::symbol_font_text(*symbol_face, run.text)) {
      run.text = std::move(*shown);
      run.style.font_family = "Arial";
    }
  }
  push_run(s.paragraph_runs, std::move(run));
}

// Turns the gathered runs into a stored paragraph. The marker is worked out first, from the runs
// as read, before breaks and filler runs are added or spaces dropped.
void ShapeReader::end_paragraph() {
  auto& s = state_;
  s.in_paragraph = false;
  ListMarker marker = paragraph_list_marker(s.bullet, s.level, s.paragraph_runs, first_run_own_,
                                            s.end_paragraph_style, s.paragraph_run_defaults);
  std::vector<model::Run> runs = std::move(s.paragraph_runs);
  s.paragraph_runs.clear();
  insert_hangul_punctuation_breaks(runs);
  model::Paragraph paragraph;
  paragraph.style = s.paragraph_style;
  // With an endParaRPr the mark's font comes from the end style; without one, from the last run
  // that names a family.
  paragraph.style.line_font_family =
      paragraph_mark_font(s.end_paragraph_style, s.theme.fonts, s.end_props_seen ? nullptr : &runs);
  const double end_size = s.end_paragraph_style.size.value_or(context_.default_size);
  if (paragraph_has_visible_text(runs)) {
    restyle_line_break_runs(runs, s.paragraph_run_defaults);
    drop_line_end_spaces(runs);
    // A closing break opens one more line, as tall as the paragraph's end mark.
    if (runs.back().text == "\v") {
      model::Run empty;
      empty.text = std::string(kPageField);
      empty.style = s.end_props_seen ? s.end_paragraph_style : runs.back().style;
      // The filler run must show no line or highlight of its own.
      empty.style.underline = empty.style.strike = model::TriState::NotSet;
      empty.style.highlight.reset();
      runs.push_back(std::move(empty));
    }
    for (auto& run : runs)
      if (!run.style.size) run.style.size = context_.default_size;
  } else {
    if (s.end_props_seen) paragraph.style.mark_style = s.end_paragraph_style;
    // A marked paragraph keeps its runs as they are, and paragraphs_to_blocks adds the filler run
    // after the sizes are scaled.
    if (marker.kind == ListMarker::Kind::None) {
      // Keeps the empty line's height.
      runs.clear();
      model::Run empty;
      empty.text = std::string(kPageField);
      empty.style.size = end_size;
      runs.push_back(std::move(empty));
    }
  }
  paragraph.runs = std::move(runs);
  paragraphs_.push_back({std::move(paragraph), end_size, std::move(marker)});
}

// PowerPoint for Mac writes a solid fill without a colour child: PowerPoint paints it black.
void ShapeReader::end_solid_fill() {
  // Still set only if no colour element came since the fill began. The target was remembered at
  // that point, so the black goes where the colour would have gone.
  if (uncoloured_fill_ != dml::ColorTarget::None)
    dml::route_color_to_target(state_, uncoloured_fill_, dml::DrawingColor{model::Rgb{}, std::nullopt});
  uncoloured_fill_ = state_.color_target = dml::ColorTarget::None;
}

void ShapeReader::color_start(xml::Reader& reader, const xml::Event& e) {
  auto& s = state_;
  uncoloured_fill_ = dml::ColorTarget::None;
  const dml::DrawingColor color = dml::read_color(reader, e, s.theme.colors, s.theme.color_map);
  // A style reference is tested first: its colour is kept in its own field and not applied to the
  // open colour target. Font and effect references keep the colour without its opacity.
  if (s.in_font_ref) s.font_ref_color = color.color;
  else if (s.in_fill_ref) s.fill_ref_color = color.color, s.fill_ref_alpha = color.alpha;
  else if (s.in_line_ref) s.line_ref_color = color.color, s.line_ref_alpha = color.alpha;
  else if (s.in_effect_ref) s.effect_ref_color = color.color;
  else if (s.color_target != dml::ColorTarget::None) dml::route_color_to_target(s, s.color_target, color);
}

// Takes rotation and flips from the attributes; position and extent are child elements.
void ShapeReader::read_own_transform(const xml::Event& e) {
  rotation_ = dml::rotation_degrees(e);
  flip_h_ = dml::parse_bool_attr(dml::attr_value(e, "flipH"));
  flip_v_ = dml::parse_bool_attr(dml::attr_value(e, "flipV"));
}

// A link in run properties belongs to that run, and one outside the text body to the whole shape.
// Inside the text body but outside run properties, as in an endParaRPr, it is dropped.
void ShapeReader::link_click(const xml::Event& e) {
  auto target = dml::resolve_click_target(context_.relationships, dml::attr_value(e, "r:id"), dml::attr_value(e, "action"));
  if (state_.in_run_props) {
    run_link_ = std::move(target);
    dml::handle_shape_empty_element(state_, e);
  } else if (!state_.in_text_body) {
    shape_link_ = std::move(target);
  }
}

}  // namespace kestrevane::parser::pptx
