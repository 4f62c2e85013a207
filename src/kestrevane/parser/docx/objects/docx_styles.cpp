/*
 * Turns parsed Word formatting records into the model's paragraph styles, text styles and
 * numbering levels, working in points and small integer codes. Paragraph and run fields absent
 * from a record stay unset, so a later overlay can tell "not given" from off or zero. Paragraph
 * conversion gathers indents, spacing, tabs and borders from smaller converters. Run conversion
 * reads the direct properties, fills in theme faces, then lays the result over a character style
 * and heading defaults. A numbering level goes through both paths.
 */
#include "kestrevane/parser/docx/objects/docx_styles.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "kestrevane/model/budget.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"

namespace kestrevane::parser::docx::inline objects {
namespace {

using model::DashStyle;
using model::TriState;

// Keeps a missing toggle apart from an explicit off: NotSet leaves room for a style or heading
// default, while Off is a value of its own.
TriState tri(const std::optional<bool>& value) {
  if (!value) return TriState::NotSet;
  return *value ? TriState::On : TriState::Off;
}

// An empty result means no line at all, which read_border_side_json turns into an absent border.
// Names outside these lists, such as "single" or "wave", end as Solid, so an unfamiliar style
// still gives a line.
std::optional<DashStyle> border_dash(std::string_view style) {
  if (style == "nil" || style == "none") return std::nullopt;
  if (style == "dashed" || style == "dashSmallGap") return DashStyle::Dash;
  if (style == "dotted") return DashStyle::Dot;
  if (style == "dotDash" || style == "dashDotStroked") return DashStyle::DashDot;
  if (style == "dotDotDash") return DashStyle::DashDotDot;
  static constexpr std::string_view kDouble[] = {
      "double", "triple", "thinThickSmallGap", "thickThinSmallGap", "thinThickMediumGap",
      "thickThinMediumGap", "thinThickLargeGap", "thickThinLargeGap", "thinThickThinSmallGap",
      "thinThickThinMediumGap", "thinThickThinLargeGap"};
  for (const std::string_view name : kDouble) {
    if (name == style) return DashStyle::Double;
  }
  return DashStyle::Solid;
}

std::optional<model::Rgb> highlight_color(std::string_view name) {
  static constexpr std::pair<std::string_view, model::Rgb> kNamed[] = {
      {"black", {0, 0, 0}},          {"blue", {0, 0, 255}},          {"cyan", {0, 255, 255}},
      {"green", {0, 255, 0}},        {"magenta", {255, 0, 255}},     {"red", {255, 0, 0}},
      {"yellow", {255, 255, 0}},     {"white", {255, 255, 255}},     {"darkBlue", {0, 0, 128}},
      {"darkCyan", {0, 128, 128}},   {"darkGreen", {0, 128, 0}},     {"darkMagenta", {128, 0, 128}},
      {"darkRed", {128, 0, 0}},      {"darkYellow", {128, 128, 0}},  {"darkGray", {128, 128, 128}},
      {"lightGray", {192, 192, 192}},
  };
  for (const auto& [key, colour] : kNamed) {
    if (key == name) return colour;
  }
  return std::nullopt;
}

// The first of the keys that is present; later keys count only when earlier ones are absent.
const std::optional<std::string>& first_present(const std::optional<std::string>& a,
                                                const std::optional<std::string>& b,
                                                const std::optional<std::string>& c) {
  // The operands are lvalues of one type, so this refers to the caller's own optional and copies
  // nothing; the arguments must outlive the result. With none present it is the empty c.
  return a ? a : (b ? b : c);
}

// Only the prefix of the theme key counts: "minorHAnsi" and "minorAscii" both give theme.minor.
// East Asian keys sit in another slot and go through theme_east_asian_family.
std::optional<std::string> theme_family(const DocxRunProperties& properties, const ThemeFonts& theme) {
  if (!properties.fonts) return std::nullopt;
  const DocxFonts& fonts = *properties.fonts;
  const auto& key = first_present(fonts.ascii_theme, fonts.hi_ansi_theme, fonts.h_ansi_theme);
  if (!key || key->size() <= 4) return std::nullopt;
  if (key->starts_with("minor")) return theme.minor;
  if (key->starts_with("major")) return theme.major;
  return std::nullopt;
}

}  // namespace

std::uint8_t parse_docx_justification(std::string_view j) {
  if (j == "left" || j == "start") return 0;
  if (j == "center") return 1;
  if (j == "right" || j == "end") return 2;
  if (j == "both" || j == "justified" || j == "distribute") return 3;
  return model::kCodeNotSet;
}

DocxIndents convert_docx_indent(const std::optional<DocxIndent>& indent) {
  DocxIndents out;
  if (!indent) return out;
  if (indent->start) out.left = *indent->start / 20.0;
  if (indent->end) out.right = *indent->end / 20.0;
  if (indent->first_line) {
    out.first_line = *indent->first_line / 20.0;
  } else if (indent->hanging) {
    // Word's unit is a twentieth of a point, and the negative divisor makes a hanging indent a
    // negative first line: 360 gives -18 pt.
    out.first_line = *indent->hanging / -20.0;
  }
  return out;
}

DocxLineSpacing read_line_spacing_json(const DocxSpacing& spacing) {
  DocxLineSpacing out;
  if (spacing.before) out.before = bounded_paragraph_spacing(*spacing.before / 20.0);
  if (spacing.after) out.after = bounded_paragraph_spacing(*spacing.after / 20.0);
  // Automatic spacing wins over both; lines win over the points beside them.
  const auto lines = [](const std::optional<double>& hundredths) -> std::optional<double> {
    // A non-finite count is dropped so that the points remain in force; 150 hundredths become 1.5
    // lines and a negative count becomes 0.
    if (!hundredths || !std::isfinite(*hundredths)) return std::nullopt;
    return std::max(0.0, *hundredths / 100.0);
  };
  // The single = assigns inside the test, and only without automatic spacing. The test asks
  // whether a line count is present, not whether it is non-zero, so 0 lines also clears the
  // points.
  if (!spacing.before_automatic && (out.before_lines = lines(spacing.before_lines))) out.before.reset();
  if (!spacing.after_automatic && (out.after_lines = lines(spacing.after_lines))) out.after.reset();
  if (spacing.line) {
    const std::string_view rule = spacing.line_rule ? std::string_view(*spacing.line_rule) : "";
    // The rule decides the unit of line: twentieths of a point for exact and atLeast, so 280 is 14
    // pt before bounding, but 240ths of a line otherwise, so 360 is 1.5. With no line given, rule
    // stays kCodeNotSet and convert_docx_paragraph_properties sets no line spacing.
    if (rule == "exact" || rule == "atLeast") {
      out.rule = rule == "exact" ? 1 : 2;
      out.value = std::clamp(*spacing.line / 20.0, -kMaxWordSpacingPt, kMaxWordSpacingPt);
    } else {
      out.rule = 0;
      out.value = bounded_line_multiple(*spacing.line / 240.0);
    }
  }
  return out;
}

std::optional<model::TabStop> convert_docx_tab(const DocxTab& tab) {
  if (!tab.position) return std::nullopt;
  model::TabStop stop{.position = *tab.position / 20.0};
  const std::string_view kind = tab.val ? std::string_view(*tab.val) : "";
  if (kind == "clear") {
    // The reserved leader marks a removal rather than a stop, so the result must go through
    // merge_tab_stops, which consumes the marker.
    stop.leader = kClearTabLeader;
    return stop;
  }
  if (kind == "center") stop.alignment = 1;
  if (kind == "decimal") stop.alignment = 3;
  if (kind == "end" || kind == "right") stop.alignment = 2;
  const std::string_view leader = tab.leader ? std::string_view(*tab.leader) : "";
  if (leader == "dot" || leader == "middleDot") stop.leader = 1;
  if (leader == "hyphen" || leader == "heavy") stop.leader = 2;
  if (leader == "underscore") stop.leader = 3;
  return stop;
}

std::vector<model::TabStop> convert_docx_tab_stops(std::span<const DocxTab> tabs) {
  std::vector<model::TabStop> stops;
  for (const DocxTab& tab : tabs) {
    if (auto stop = convert_docx_tab(tab)) stops.push_back(*stop);
  }
  return stops;
}

// Changes apply in order, so the last one at a position wins: a new stop at 36 pt replaces the one
// there, and a clear only removes it. The 0.01 pt tolerance absorbs rounding yet stays below
// Word's 0.05 pt unit, so neighbouring stops remain separate.
void merge_tab_stops(std::vector<model::TabStop>& stops, std::span<const model::TabStop> changes) {
  for (const model::TabStop& change : changes) {
    std::erase_if(stops, [&](const model::TabStop& s) {
      return std::fabs(s.position - change.position) < 0.01;
    });
    if (change.leader != kClearTabLeader) stops.push_back(change);
  }
  std::stable_sort(stops.begin(), stops.end(), [](const model::TabStop& a, const model::TabStop& b) {
    return a.position < b.position;
  });
}

std::optional<model::LineStyle> read_border_side_json(const std::optional<DocxBorder>& side) {
  if (!side) return std::nullopt;
  const auto& style = side->val ? side->val : side->border_type;
  if (!style) return std::nullopt;
  const auto dash = border_dash(*style);
  if (!dash) return std::nullopt;
  // Widths come in eighths of a point, so 24 gives 3 pt, and 0.5 pt is used when none is stated.
  // For the small-gap styles below, those 3 pt become (3 + 1.5) / 3 = 1.5, a third of the 4.5 pt
  // the whole border covers.
  model::LineStyle line{.width = side->size ? *side->size * 0.125 : 0.5, .dash = *dash};
  // A thick and a thin line with a small gap: Word sets the thick one at the stated width and
  // the thin one and the gap at 0.75 pt each; a double rule stands for it at the same reach.
  if (*style == "thinThickSmallGap" || *style == "thickThinSmallGap") line.width = (line.width + 1.5) / 3;
  // A four-character colour such as "auto" is recognised by length alone and leaves the line's
  // default colour; another value that does not parse becomes a default Rgb.
  if (side->color && side->color->size() != 4) {
    line.color = parse_hex_rgb(*side->color).value_or(model::Rgb{});
  }
  return line;
}

model::ParagraphStyle convert_docx_paragraph_properties(const DocxParagraphProperties& p) {
  model::ParagraphStyle style;
  if (p.justification) style.alignment = parse_docx_justification(*p.justification);
  const DocxIndents indents = convert_docx_indent(p.indent);
  style.indent_left = indents.left;
  style.indent_right = indents.right;
  style.first_line_indent = indents.first_line;
  if (p.spacing) {
    const DocxLineSpacing spacing = read_line_spacing_json(*p.spacing);
    style.space_before = spacing.before;
    style.space_after = spacing.after;
    style.space_before_lines = spacing.before_lines;
    style.space_after_lines = spacing.after_lines;
    if (spacing.rule != model::kCodeNotSet) {
      style.line_spacing = model::LineSpacing{.rule = spacing.rule, .value = spacing.value};
    }
  }
  if (p.tabs) {
    std::vector<model::TabStop> stops;
    // Merging into an empty list sorts the stops and drops duplicates. Clear entries affect only
    // stops set earlier in this same list, which can end up present but empty.
    merge_tab_stops(stops, convert_docx_tab_stops(*p.tabs));
    style.tab_stops = std::move(stops);
  }
  if (p.borders) {
    const DocxParagraphBorders& b = *p.borders;
    model::ParagraphBorders borders{.top = read_border_side_json(b.top),
                                    .bottom = read_border_side_json(b.bottom),
                                    .left = read_border_side_json(b.left),
                                    .right = read_border_side_json(b.right),
                                    .between = read_border_side_json(b.between)};
    const auto space = [](const std::optional<DocxBorder>& side) {
      return side && side->space ? *side->space : 0.0;
    };
    // Word's ceiling for a border's space.
    if (borders.between) borders.between_space = std::clamp(space(b.between), 0.0, 31.0);
    // Borders given but all "nil" leave both border fields unset, the same as no borders at all.
    if (borders.top || borders.bottom || borders.left || borders.right || borders.between) {
      style.borders = borders;
      style.border_spacing =
          model::Insets{.top = space(b.top), .right = space(b.right), .bottom = space(b.bottom), .left = space(b.left)};
    }
  }
  style.keep_next = tri(p.keep_next);
  style.keep_lines = tri(p.keep_lines);
  style.widow_control = tri(p.widow_control);
  style.snap_to_grid = tri(p.snap_to_grid);
  // A plain paragraph has no list marker; convert_numbering_level sets the suffix after calling
  // here, and must do so in that order.
  style.marker_suffix = model::kCodeNotSet;
  return style;
}

model::TextStyle read_run_style_json(const DocxRunProperties& p) {
  model::TextStyle style;
  if (p.vert_align == "superscript") style.vertical_align = model::VerticalAlign::Superscript;
  if (p.vert_align == "subscript") style.vertical_align = model::VerticalAlign::Subscript;
  style.all_caps = tri(p.caps);
  style.small_caps = tri(p.small_caps);
  style.bold = tri(p.bold);
  style.italic = tri(p.italic);
  if (p.underline && *p.underline != "none") style.underline = TriState::On;
  style.strike = tri(p.strike);
  if (p.sz) style.size = bounded_font_size(*p.sz * 0.5);
  if (p.color) style.color = parse_hex_rgb(*p.color);
  if (p.fonts) {
    if (const auto& family = first_present(p.fonts->ascii, p.fonts->hi_ansi, p.fonts->h_ansi)) {
      style.font_family = family;
    }
    style.east_asian_family = p.fonts->east_asia;
  }
  if (p.highlight) style.highlight = highlight_color(*p.highlight);
  if (p.character_spacing) style.letter_spacing = bounded_letter_spacing(static_cast<double>(*p.character_spacing) / 20.0);
  if (p.kern) {
    // Kerning is given as a smallest font size in half-points, so 28 means from 14 pt. A threshold
    // of zero is an explicit Off, distinct from the unset value left when kern is absent.
    const double threshold = *p.kern * 0.5;
    if (threshold > 0) {
      style.kerning = model::kerning::From{threshold};
    } else {
      style.kerning = model::kerning::Off{};
    }
  }
  return style;
}

model::TextStyle read_docx_run_properties(const DocxRunProperties& properties) {
  return read_run_style_json(properties);
}

std::optional<std::string> theme_east_asian_family(const DocxRunProperties& properties, const ThemeFonts& theme) {
  if (!properties.fonts || !properties.fonts->east_asia_theme) return std::nullopt;
  const std::string& key = *properties.fonts->east_asia_theme;
  if (key == "minorEastAsia") return theme.minor_east_asian;
  if (key == "majorEastAsia") return theme.major_east_asian;
  return std::nullopt;
}

void take_theme_east_asian_family(model::TextStyle& style, const DocxRunProperties& properties,
                                  const ThemeFonts& theme) {
  // Assigning only when a face is found keeps a named eastAsia face from being wiped by an empty
  // result.
  if (auto family = theme_east_asian_family(properties, theme)) style.east_asian_family = std::move(family);
}

// Layers the run's style with heading defaults lowest, then the character style, then the direct
// properties. The direct layer must be complete, theme faces included, before it is overlaid, or
// the character style's face would show through. An unknown style id leaves the direct properties
// to stand alone.
model::TextStyle resolve_docx_run_style(const DocxRunProperties& properties, bool small_caps,
                                        const std::optional<HeadingInfo>& heading,
                                        const CharacterStyleMap& character_styles,
                                        const ThemeFonts& theme_fonts) {
  model::TextStyle direct = read_docx_run_properties(properties);
  if (!direct.font_family) direct.font_family = theme_family(properties, theme_fonts);
  take_theme_east_asian_family(direct, properties, theme_fonts);
  if (small_caps) direct.small_caps = TriState::On;
  model::TextStyle result = direct;
  if (properties.style) {
    const auto found = character_styles.find(*properties.style);
    if (found != character_styles.end()) {
      result = found->second;
      model::overlay_text_style(result, direct);
    }
  }
  if (!heading) return result;
  return apply_heading_style_defaults(result, heading);
}

DocxNumberingLevel convert_numbering_level(const DocxLevel& level,
                                           const CharacterStyleMap& character_styles,
                                           const ThemeFonts& theme_fonts) {
  DocxNumberingLevel out;
  out.paragraph_style = convert_docx_paragraph_properties(level.paragraph_properties.value_or(DocxParagraphProperties{}));
  const std::string_view suffix = level.suffix ? std::string_view(*level.suffix) : "tab";
  out.paragraph_style.marker_suffix = suffix == "space" ? 1 : (suffix == "nothing" ? 2 : 0);
  const model::TextStyle marker = resolve_docx_run_style(
      level.run_properties.value_or(DocxRunProperties{}), false, std::nullopt, character_styles, theme_fonts);
  if (marker != model::TextStyle{}) out.marker_style = marker;
  if (level.format) out.number_format = *level.format;
  out.level_text = level.text.value_or("");
  // A restart value of 8 or more becomes 0, except at level index 0, where it is kept: 9 gives 0
  // at index 2 but 9 at index 0.
  if (level.restart) out.restart_level = (*level.restart < 8 || level.index == 0) ? *level.restart : 0;
  out.start = level.start;
  out.legal_numbering = level.is_lgl;
  if (level.justification) {
    const std::uint8_t justification = parse_docx_justification(*level.justification);
    if (justification == 1 || justification == 2) out.marker_alignment = justification;
  }
  return out;
}

StyleIndex index_styles(const DocxStyles& styles) {
  StyleIndex out;
  // Keys view the ids and values point at the records inside styles, so the index holds only while
  // that list stays alive and unmoved. For a repeated id the key still views the first record's
  // text while the value moves to the later record.
  for (const DocxStyle& style : styles.styles) out.insert_or_assign(style.id, &style);
  return out;
}

// decimalZero shares the plain decimal symbol, so its leading zero is not carried here. Formats
// without one of the five symbols, such as "bullet", give no value.
std::optional<char> docx_number_format_symbol(std::string_view format) {
  if (format == "decimal" || format == "decimalZero") return '1';
  if (format == "lowerLetter") return 'a';
  if (format == "upperLetter") return 'A';
  if (format == "lowerRoman") return 'i';
  if (format == "upperRoman") return 'I';
  return std::nullopt;
}

}  // namespace kestrevane::parser::docx::objects
