/*
 * Reads DrawingML text markup into the model's run, paragraph, bullet and text body styles. The
 * readers write just what a tag states, so an absent attribute leaves the style as it was and
 * inheritance works by layering: the general style first, then the overlay for the list level.
 * Unset fields, NotSet kinds and sentinel codes are what mark a value as not given, and the
 * overlay functions depend on them. Lengths come in as integers in EMU or in hundredths of a point
 * and leave as points; percentages in thousandths leave as fractions.
 */
#include "kestrevane/parser/drawingml/text_properties.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_parse.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"

namespace kestrevane::parser::drawingml {

namespace {

// An inch is 914400 EMU and 72 points, so one point is 12700 EMU.
constexpr double kTextEmuPerPt = 12700.0;

model::TriState on_off(bool on) { return on ? model::TriState::On : model::TriState::Off; }

// Any other spelling, "on" and "TRUE" included, counts as false.
bool truthy(const std::string& value) { return value == "1" || value == "true"; }

// Returns a view into the caller's text, valid no longer than that text is.
std::string_view text_trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The range is checked before the cast, since a value of -1 would otherwise wrap to 4294967295.
// Out of range is treated like a missing attribute.
std::optional<std::uint32_t> attr_u32(const xml::Event& tag, std::string_view key) {
  const auto value = attr_i64(tag, key);
  if (!value || *value < 0 || *value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The first whole code point of UTF-8 text.
std::string first_code_point(std::string_view text) {
  if (text.empty()) return {};
  // The lead byte alone tells the length of the sequence: 0xE2 gives 3 bytes, 0xC3 gives 2, and
  // ASCII gives 1. Continuation bytes are not checked.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xF0) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  // The min keeps a sequence cut off at the end of the text within its bounds.
  return std::string(text.substr(0, std::min(length, text.size())));
}

// Splits a pattern at its numbering letters. Each piece holds the literal text before the letter
// and the letter itself, and what follows the last one is the suffix: "(1)" gives one piece {"(",
// '1'} and the suffix ")". A pattern without such a letter ends up as suffix alone.
NumberPattern cut_number_pattern(std::string_view pattern) {
  NumberPattern result;
  std::string gathered;
  for (const char c : pattern) {
    if (c == '1' || c == 'A' || c == 'I' || c == 'a' || c == 'i') {
      result.pieces.push_back({gathered, c});
      gathered.clear();
    } else {
      gathered += c;
    }
  }
  result.suffix = gathered;
  return result;
}

// An optional field, held in place or on the heap.
template <typename Optional>
void take(Optional& target, const Optional& overlay) {
  // An unset overlay field means inherit, so it must not clear the target.
  if (overlay) target = overlay;
}

}  // namespace

// Attributes that are present overwrite the style, so an explicit b="0" stores Off and can switch
// off inherited bold, where a missing b leaves it inherited.
void read_run_properties(const xml::Event& tag, model::TextStyle& style) {
  if (const auto b = attr_value(tag, "b")) style.bold = on_off(truthy(*b));
  if (const auto i = attr_value(tag, "i")) style.italic = on_off(truthy(*i));
  if (const auto u = attr_value(tag, "u")) style.underline = on_off(*u != "none");
  if (const auto strike = attr_value(tag, "strike")) style.strike = on_off(*strike != "noStrike");
  // One attribute drives both flags, so they are set together: "small" turns all caps off, and
  // "none" turns both off.
  if (const auto cap = attr_value(tag, "cap")) {
    style.all_caps = on_off(*cap == "all");
    style.small_caps = on_off(*cap == "small");
  }
  // The format's range; a size of zero or less would stop the whole deck compiling.
  if (const auto sz = attr_i64(tag, "sz"); sz && *sz > 0 && *sz <= 400000) style.size = static_cast<double>(*sz) / 100.0;
  // In thousandths of a percent, signed: 30000 becomes 0.3, a raised run, and -25000 becomes
  // -0.25, a lowered one.
  if (const auto baseline = attr_i64(tag, "baseline")) style.baseline_shift = static_cast<double>(*baseline) / 100000.0;
  if (const auto spc = attr_i64(tag, "spc")) style.letter_spacing = static_cast<double>(*spc) / 100.0;
  // The value is the smallest size to kern from, in hundredths of a point: 1200 gives 12 pt. Zero
  // or less clears an inherited threshold.
  if (const auto kern = attr_i64(tag, "kern")) {
    const double threshold = static_cast<double>(*kern) / 100.0;
    if (threshold > 0) style.kerning = model::kerning::From{threshold};
    else style.kerning.reset();
  }
}

std::optional<std::string> resolve_theme_typeface(std::string_view typeface, const ThemeFonts& fonts) {
  return resolve_theme_font_ref(fonts, text_trim_spaces(typeface));
}

void apply_typeface(const xml::Event& tag, model::TextStyle& style, const DrawingTheme& theme) {
  const auto face = attr_value(tag, "typeface");
  // An empty or blank typeface names no font, so it neither fills the family nor counts as usable.
  if (!face || text_trim_spaces(*face).empty()) return;
  const std::string_view name = tag.local_name();
  if (name == "latin" && !style.font_family) {
    style.font_family = resolve_theme_typeface(*face, theme.fonts);
  } else if (name == "ea" && !style.east_asian_family) {
    style.east_asian_family = resolve_theme_typeface(*face, theme.fonts);
  }
}

// The two flags belong to one property element and must start false for each. Until a usable face
// turns up, the inherited family is cleared before each attempt; after that the family is set, and
// apply_typeface leaves it alone. With an inherited "Arial" and two latin tags, "Calibri" then
// "Verdana", the result is "Calibri".
void read_typeface_element(bool& latin_seen, bool& east_asian_seen, const xml::Event& tag,
                           model::TextStyle& style, const DrawingTheme& theme) {
  const std::string_view name = tag.local_name();
  if (name == "latin") {
    // Without this reset the inherited family would block apply_typeface, which fills an empty
    // field only.
    if (!latin_seen) style.font_family.reset();
    apply_typeface(tag, style, theme);
    // The flag stays false when the face resolved to none, so a later tag of the same name can
    // still supply one.
    if (style.font_family) latin_seen = true;
  } else if (name == "ea") {
    if (!east_asian_seen) style.east_asian_family.reset();
    apply_typeface(tag, style, theme);
    if (style.east_asian_family) east_asian_seen = true;
  }
}

void apply_hyperlink_style(model::TextStyle& run_style, std::optional<model::TextStyle>& base_style,
                           bool run_has_underline, const DrawingTheme& theme) {
  // Has to come before the changes below, and is skipped when a base is already held, so a second
  // call cannot save the link look as the original.
  if (!base_style) base_style = run_style;
  if (const auto color = resolve_scheme_color(theme.colors, theme.color_map, "hlink")) {
    run_style.color = *color;
    // An opacity set for the old colour would otherwise carry over to the link colour.
    run_style.color_opacity.reset();
  }
  // Underline stated on the run itself wins, even when it says none.
  if (!run_has_underline) run_style.underline = model::TriState::On;
}

// A break is a run of its own holding a vertical tab. It copies the style of the run before it, so
// the break keeps that run's size; the fallback serves a break at the start of the paragraph.
void push_line_break_run(std::vector<model::Run>& runs, const model::TextStyle& fallback) {
  model::Run run;
  run.text = "\v";
  run.style = runs.empty() ? fallback : runs.back().style;
  runs.push_back(std::move(run));
}

// A missing, negative or too large level reads as 0, the outermost.
std::uint32_t read_level(const xml::Event& ppr) { return attr_u32(ppr, "lvl").value_or(0); }

// Starts from the style common to the levels and lays the level's own on top. A level without an
// entry gets the common style unchanged.
model::ParagraphStyle paragraph_style_for_level(const LevelStyles& styles, std::uint32_t level) {
  model::ParagraphStyle style = styles.paragraph;
  if (const auto found = styles.levels.find(level); found != styles.levels.end())
    overlay_paragraph_style(style, found->second.paragraph);
  return style;
}

model::TextStyle run_defaults_for_level(const LevelStyles& styles, std::uint32_t level) {
  model::TextStyle style = styles.run;
  if (const auto found = styles.levels.find(level); found != styles.levels.end())
    model::overlay_text_style(style, found->second.run);
  return style;
}

// Merges part by part, so a level that changes just the bullet's colour keeps the common font,
// size and kind.
BulletSpec bullet_for_level(const LevelStyles& styles, std::uint32_t level) {
  BulletSpec bullet = styles.bullet;
  if (const auto found = styles.levels.find(level); found != styles.levels.end())
    merge_bullet_spec(bullet, found->second.bullet);
  return bullet;
}

// Copies the fields the overlay sets and keeps the rest. A field added to ParagraphStyle needs a
// line here too, or it will not pass from one level of styles to the next.
void overlay_paragraph_style(model::ParagraphStyle& style, const model::ParagraphStyle& overlay) {
  if (overlay.alignment != model::kCodeNotSet) style.alignment = overlay.alignment;
  if (overlay.right_to_left != model::TriState::NotSet) style.right_to_left = overlay.right_to_left;
  if (overlay.tri_state != model::TriState::NotSet) style.tri_state = overlay.tri_state;
  take(style.indent_left, overlay.indent_left);
  take(style.indent_right, overlay.indent_right);
  take(style.first_line_indent, overlay.first_line_indent);
  take(style.line_spacing, overlay.line_spacing);
  take(style.default_tab_width, overlay.default_tab_width);
  take(style.text_edges, overlay.text_edges);
  take(style.border_spacing, overlay.border_spacing);
  take(style.horizontal_rule, overlay.horizontal_rule);
  take(style.line_font_family, overlay.line_font_family);
  take(style.mark_style, overlay.mark_style);
  take(style.shading, overlay.shading);
  take(style.outline_level, overlay.outline_level);
  // Space in points and space in lines exclude each other, so setting one clears the inherited
  // other. Were both left set, a level asking for 6 pt would still carry a fraction of a line from
  // below. If an overlay holds both, points win.
  if (overlay.space_before) {
    style.space_before = overlay.space_before;
    style.space_before_lines.reset();
  } else if (overlay.space_before_lines) {
    style.space_before_lines = overlay.space_before_lines;
    style.space_before.reset();
  }
  if (overlay.space_after) {
    style.space_after = overlay.space_after;
    style.space_after_lines.reset();
  } else if (overlay.space_after_lines) {
    style.space_after_lines = overlay.space_after_lines;
    style.space_after.reset();
  }
  take(style.tab_stops, overlay.tab_stops);
  take(style.borders, overlay.borders);
}

// The kind is replaced whole, with its character, pattern, start and level, so no numbering fields
// survive when a character bullet takes over.
void merge_bullet_spec(BulletSpec& bullet, const BulletSpec& overlay) {
  if (overlay.kind.kind != BulletKind::Kind::NotSet) bullet.kind = overlay.kind;
  if (overlay.font.kind != BulletFont::Kind::NotSet) bullet.font = overlay.font;
  if (overlay.color.kind != BulletColor::Kind::NotSet) bullet.color = overlay.color;
  if (overlay.size.kind != BulletSize::Kind::NotSet) bullet.size = overlay.size;
}

void read_paragraph_properties(const xml::Event& ppr, model::ParagraphStyle& style) {
  // A value outside these four resets the code to not set, and overlay_paragraph_style then lets
  // the alignment beneath show through.
  if (const auto algn = attr_value(ppr, "algn")) {
    if (*algn == "l") style.alignment = 0;
    else if (*algn == "ctr") style.alignment = 1;
    else if (*algn == "r") style.alignment = 2;
    else if (*algn == "just") style.alignment = 3;
    else style.alignment = model::kCodeNotSet;
  }
  if (const auto rtl = attr_value(ppr, "rtl"); rtl && truthy(*rtl)) style.right_to_left = model::TriState::On;
  if (const auto v = attr_i64(ppr, "marL")) style.indent_left = static_cast<double>(*v) / kTextEmuPerPt;
  if (const auto v = attr_i64(ppr, "marR")) style.indent_right = static_cast<double>(*v) / kTextEmuPerPt;
  // Signed on purpose of the format: -342900 gives -27 pt, a hanging indent, so no range check is
  // made.
  if (const auto v = attr_i64(ppr, "indent")) style.first_line_indent = static_cast<double>(*v) / kTextEmuPerPt;
  // A default tab width of zero or less is ignored and the earlier one stays.
  if (const auto v = attr_i64(ppr, "defTabSz"); v && *v > 0) style.default_tab_width = static_cast<double>(*v) / kTextEmuPerPt;
}

// A percentage is kept as a fraction of a line and points as points: spcPct 90000 becomes 0.9,
// spcPts 600 becomes 6.0. Tags of any other name are ignored.
void apply_spacing_value(const xml::Event& tag, const SpacingContext& open, model::ParagraphStyle& style) {
  const bool percent = tag.local_name() == "spcPct";
  if (!percent && tag.local_name() != "spcPts") return;
  const auto val = attr_i64(tag, "val");
  if (open.line) {
    if (!val) return;
    // The first member tells the unit of the second: 0 for a multiple of the line, 1 for points.
    style.line_spacing = percent ? model::LineSpacing{0, static_cast<double>(*val) / 100000.0}
                                 : model::LineSpacing{1, static_cast<double>(*val) / 100.0};
    return;
  }
  // Both targets are picked here so that the code below serves space before and space after alike.
  model::OptionalDouble* points = nullptr;
  model::OptionalDouble* fraction = nullptr;
  if (open.before) points = &style.space_before, fraction = &style.space_before_lines;
  else if (open.after) points = &style.space_after, fraction = &style.space_after_lines;
  else return;
  // The other unit is cleared even when val is missing or unreadable; the field for this unit then
  // keeps its earlier value.
  if (percent) {
    points->reset();
    if (val) *fraction = static_cast<double>(*val) / 100000.0;
  } else {
    fraction->reset();
    if (val) *points = static_cast<double>(*val) / 100.0;
  }
}

// A stop without a readable position is dropped. An algn that is missing or not listed leaves the
// default alignment of TabStop.
void read_tab_stop(const xml::Event& tab, model::ParagraphStyle& style) {
  const auto pos = attr_i64(tab, "pos");
  if (!pos) return;
  model::TabStop stop;
  stop.position = static_cast<double>(*pos) / kTextEmuPerPt;
  const auto algn = attr_value(tab, "algn");
  if (algn == "ctr") stop.alignment = 1;
  else if (algn == "r") stop.alignment = 2;
  else if (algn == "dec") stop.alignment = 3;
  if (!style.tab_stops) style.tab_stops.emplace();
  // Sorted by position, equal positions in arrival order.
  auto& stops = *style.tab_stops;
  // upper_bound lands after stops of equal position, which keeps arrival order among them. The
  // list must already be sorted, so stops should be added through here. strong_order gives a total
  // order over doubles, as the search requires.
  const auto at = std::upper_bound(stops.begin(), stops.end(), stop, [](const model::TabStop& a, const model::TabStop& b) {
    return std::strong_order(a.position, b.position) < 0;
  });
  stops.insert(at, stop);
  // Drops the stop furthest along, which may be the one just added. Since this runs after each
  // insertion, the list grows to one above the limit at most.
  if (stops.size() > kMaxParagraphTabStops) stops.pop_back();
}

// Keeps the first code point of the attribute. When it is missing or empty, level 0 falls back to
// U+2022, while deeper levels return NotSet. Note that apply_bullet_element assigns that NotSet,
// which clears a kind set earlier in the same spec.
BulletKind read_bullet_char(const xml::Event& tag, std::uint32_t level) {
  BulletKind kind;
  const auto character = attr_value(tag, "char");
  if (character && !character->empty()) {
    kind.kind = BulletKind::Kind::Character;
    kind.character = first_code_point(*character);
  } else if (level == 0) {
    kind.kind = BulletKind::Kind::Character;
    kind.character = "\xE2\x80\xA2";
  }
  return kind;
}

BulletKind read_auto_number(const xml::Event& tag, std::uint32_t level) {
  // Built once, on first use. The transparent comparator allows a lookup by string view without
  // making a string.
  static const std::map<std::string, std::string, std::less<>> kPatterns{
      {"arabicPeriod", "1."},   {"arabicParenR", "1)"},  {"arabicParenBoth", "(1)"}, {"alphaLcPeriod", "a."},
      {"alphaUcPeriod", "A."},  {"alphaLcParenR", "a)"}, {"alphaUcParenR", "A)"},    {"romanLcPeriod", "i."},
      {"romanUcPeriod", "I."}, {"romanLcParenR", "i)"}, {"romanUcParenR", "I)"},
  };
  BulletKind kind;
  kind.kind = BulletKind::Kind::AutoNumber;
  // A type that is missing or not in the table still gives an AutoNumber, with no pattern; whoever
  // uses the result has to handle that.
  if (const auto type = attr_value(tag, "type"))
    if (const auto found = kPatterns.find(*type); found != kPatterns.end()) kind.pattern = cut_number_pattern(found->second);
  // Left unset when absent or out of range, so an explicit start at 1 can be told from none given.
  kind.start_at = attr_u32(tag, "startAt");
  kind.level = level;
  return kind;
}

// The return value says whether the name was recognised, not whether anything changed: a buSzPct
// with a value out of range returns true and leaves the size alone. False tells the caller that
// the element is still to be handled.
bool apply_bullet_element(const xml::Event& tag, BulletSpec& bullet, std::uint32_t level,
                          const DrawingTheme& theme) {
  const std::string_view name = tag.local_name();
  if (name == "buNone") bullet.kind = BulletKind{.kind = BulletKind::Kind::None};
  else if (name == "buChar") bullet.kind = read_bullet_char(tag, level);
  else if (name == "buAutoNum") bullet.kind = read_auto_number(tag, level);
  else if (name == "buFont") {
    if (const auto face = attr_value(tag, "typeface"))
    {
      // A theme slot the theme leaves empty: the marker takes the text's face.
      if (auto family = resolve_theme_typeface(*face, theme.fonts)) bullet.font = {BulletFont::Kind::Family, std::move(*family)};
      else bullet.font = {BulletFont::Kind::FollowText, {}};
    }
  } else if (name == "buFontTx") bullet.font = {BulletFont::Kind::FollowText, {}};
  else if (name == "buSzTx") bullet.size = {BulletSize::Kind::FollowText, 0.0};
  else if (name == "buSzPct") {
    // Accepts above 0 and up to 400000, which as a percentage is 4.0 times the text size; the
    // default 100000 gives 1.0.
    if (const auto val = attr_i64(tag, "val"); val && *val > 0 && *val <= 400000)
      bullet.size = {BulletSize::Kind::Percent, static_cast<double>(*val) / 100000.0};
  } else if (name == "buSzPts") {
    // The same bounds in hundredths of a point: 1800 gives 18 pt, and the largest size is 4000 pt.
    if (const auto val = attr_i64(tag, "val"); val && *val > 0 && *val <= 400000)
      bullet.size = {BulletSize::Kind::Points, static_cast<double>(*val) / 100.0};
  } else if (name == "buClrTx") bullet.color = {BulletColor::Kind::FollowText, {}};
  else return false;
  return true;
}

// Gathers what the tag states without touching any body, so the values can be kept and applied
// later. Fields left at 2, 255 or unset mean not given.
BodyPrValues read_body_properties(const xml::Event& body_pr) {
  BodyPrValues values;
  if (const auto vert = attr_value(body_pr, "vert")) {
    if (*vert == "vert" || *vert == "eaVert" || *vert == "mongolianVert") values.vertical = 1, values.vertical_angle = 270;
    else if (*vert == "vert270") values.vertical = 1, values.vertical_angle = 90;
    else values.vertical = 0, values.vertical_angle = 90;
  }
  // A negative inset would leave the text less room than the shape has.
  auto inset = [&](std::string_view key, std::optional<double>& target) {
    // Zero is a real inset and is stored; 91440 gives 7.2 pt. A rejected value leaves the field
    // unset, so the body keeps the inset it had.
    if (const auto v = attr_i64(body_pr, key); v && *v >= 0) target = static_cast<double>(*v) / kTextEmuPerPt;
  };
  inset("lIns", values.inset_left);
  inset("rIns", values.inset_right);
  inset("tIns", values.inset_top);
  inset("bIns", values.inset_bottom);
  // Values other than "b" and "ctr" count as top, and so override an inherited anchor.
  if (const auto anchor = attr_value(body_pr, "anchor")) values.anchor = *anchor == "b" ? 2 : *anchor == "ctr" ? 1 : 0;
  if (const auto wrap = attr_value(body_pr, "wrap")) values.wrap = *wrap == "none" ? 1 : 0;
  return values;
}

// Call it from the most general source to the most specific, as later values overwrite earlier
// ones.
void apply_body_properties(const BodyPrValues& values, TextBodyProps& props) {
  // The angle is meaningful just when a direction was given, so both are copied under the one
  // test.
  if (values.vertical != 2) {
    props.vertical = values.vertical == 1;
    props.vertical_angle = values.vertical_angle;
  }
  if (values.inset_left) props.inset_left = *values.inset_left;
  if (values.inset_right) props.inset_right = *values.inset_right;
  if (values.inset_top) props.inset_top = *values.inset_top;
  if (values.inset_bottom) props.inset_bottom = *values.inset_bottom;
  if (values.anchor != 255) props.anchor = values.anchor;
  if (values.wrap == 1) props.wrap_none = true;
}

void read_body_pr_into(const xml::Event& body_pr, TextBodyProps& props) {
  apply_body_properties(read_body_properties(body_pr), props);
}

// Accepts both spellings of a percentage: "62.5%" is divided by 100 and "62500" by 100000, and
// both give 0.625. The form without a percent sign must be a whole number. Range limits are left
// to the caller.
std::optional<double> parse_scale_value(std::string_view text) {
  std::optional<double> value;
  if (text.ends_with('%')) {
    const auto number = parse_drawing_f64(text_trim_spaces(text.substr(0, text.size() - 1)));
    if (number) value = *number / 100.0;
  } else {
    const auto number = qv::base::parse_i64(text_trim_spaces(text), {.allow_plus = true});
    if (number) value = static_cast<double>(*number) / 100000.0;
  }
  // Keeps infinity and NaN from reaching the callers' arithmetic.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

void read_norm_autofit(const xml::Event& tag, TextBodyProps& props) {
  props.autofit = true;
  // The element describes the autofit in full, so values inherited from an earlier one are cleared
  // before the attributes are read. A missing or rejected attribute thus ends as unset.
  props.font_scale.reset();
  props.line_spacing_reduction.reset();
  // Limited to 0.01 through 1.0: text may shrink but not grow, and a scale of zero is refused.
  if (const auto text = attr_value(tag, "fontScale"))
    if (const auto v = parse_scale_value(*text); v && *v >= 0.01 && *v <= 1.0) props.font_scale = v;
  if (const auto text = attr_value(tag, "lnSpcReduction"))
    if (const auto v = parse_scale_value(*text); v && *v >= 0.0 && *v <= 1.0) props.line_spacing_reduction = v;
}

}  // namespace kestrevane::parser::drawingml
