// DrawingML text properties: runs, paragraphs with their list levels and bullets, and
// text bodies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::drawingml {

// What the text readers need of a presentation's theme, with the colour map in force.
struct DrawingTheme {
  ThemeColorMap colors;
  ColorMap color_map;
  ThemeFonts fonts;
};

// --- runs ---

void read_run_properties(const xml::Event& tag, model::TextStyle& style);
// `latin`, `ea` or `cs`; the first usable one of a property element replaces the
// inherited family.
void read_typeface_element(bool& latin_seen, bool& east_asian_seen, const xml::Event& tag,
                           model::TextStyle& style, const DrawingTheme& theme);
// Fills the family only while it is unset.
void apply_typeface(const xml::Event& tag, model::TextStyle& style, const DrawingTheme& theme);
// Trimmed; a theme slot reference becomes the theme's face, or none without one.
std::optional<std::string> resolve_theme_typeface(std::string_view typeface, const ThemeFonts& fonts);
// The look of a hyperlinked run; the style before it is kept in `base_style` once.
void apply_hyperlink_style(model::TextStyle& run_style, std::optional<model::TextStyle>& base_style,
                           bool run_has_underline, const DrawingTheme& theme);
void push_line_break_run(std::vector<model::Run>& runs, const model::TextStyle& fallback);

// --- paragraphs, levels and bullets ---

using NumberPattern = model::NumberingFormat;

struct BulletSize {
  enum class Kind : std::uint8_t { NotSet, FollowText, Percent, Points };
  Kind kind = Kind::NotSet;
  double value = 0.0;
  bool operator==(const BulletSize&) const = default;
};

struct BulletFont {
  enum class Kind : std::uint8_t { NotSet, FollowText, Family };
  Kind kind = Kind::NotSet;
  std::string family;
  bool operator==(const BulletFont&) const = default;
};

struct BulletColor {
  enum class Kind : std::uint8_t { NotSet, FollowText, Explicit };
  Kind kind = Kind::NotSet;
  model::Rgb color;
  bool operator==(const BulletColor&) const = default;
};

struct BulletKind {
  enum class Kind : std::uint8_t { NotSet, None, Character, AutoNumber };
  Kind kind = Kind::NotSet;
  std::string character;
  std::optional<NumberPattern> pattern;  // none: a scheme without a known pattern
  std::optional<std::uint32_t> start_at;
  std::uint32_t level = 0;
  bool operator==(const BulletKind&) const = default;
};

struct BulletSpec {
  BulletSize size;
  BulletFont font;
  BulletKind kind;
  BulletColor color;
  bool operator==(const BulletSpec&) const = default;
};

struct LevelStyle {
  model::ParagraphStyle paragraph;
  model::TextStyle run;
  BulletSpec bullet;
  bool operator==(const LevelStyle&) const = default;
};

struct LevelStyles {
  model::ParagraphStyle paragraph;
  model::TextStyle run;
  BulletSpec bullet;
  std::map<std::uint32_t, LevelStyle> levels;
  bool operator==(const LevelStyles&) const = default;
};

std::uint32_t read_level(const xml::Event& ppr);
model::ParagraphStyle paragraph_style_for_level(const LevelStyles& styles, std::uint32_t level);
model::TextStyle run_defaults_for_level(const LevelStyles& styles, std::uint32_t level);
BulletSpec bullet_for_level(const LevelStyles& styles, std::uint32_t level);
void overlay_paragraph_style(model::ParagraphStyle& style, const model::ParagraphStyle& overlay);
void merge_bullet_spec(BulletSpec& bullet, const BulletSpec& overlay);
void read_paragraph_properties(const xml::Event& ppr, model::ParagraphStyle& style);

// Which of lnSpc, spcBef and spcAft are open; a spacing value goes to the first.
struct SpacingContext {
  bool line = false;
  bool before = false;
  bool after = false;
};
// `spcPct` or `spcPts`.
void apply_spacing_value(const xml::Event& tag, const SpacingContext& open, model::ParagraphStyle& style);

// The writers use no more stops than this, the first by position; a list of thousands
// of tab elements then costs no more than a short one.
inline constexpr std::size_t kMaxParagraphTabStops = 64;
void read_tab_stop(const xml::Event& tab, model::ParagraphStyle& style);
BulletKind read_bullet_char(const xml::Event& tag, std::uint32_t level);
BulletKind read_auto_number(const xml::Event& tag, std::uint32_t level);
// The bullet elements other than buClr; false for any other name.
bool apply_bullet_element(const xml::Event& tag, BulletSpec& bullet, std::uint32_t level,
                          const DrawingTheme& theme);

// --- text bodies ---

struct TextBodyProps {
  std::optional<double> font_scale;
  std::optional<double> line_spacing_reduction;
  bool vertical = false;
  double vertical_angle = 0.0;
  double inset_top = 3.6;
  double inset_right = 7.2;
  double inset_bottom = 3.6;
  double inset_left = 7.2;
  bool wrap_none = false;
  bool autofit = false;
  std::uint8_t anchor = 0;  // 0 top, 1 centre, 2 bottom
  bool operator==(const TextBodyProps&) const = default;
};

struct BodyPrValues {
  std::uint8_t vertical = 2;  // 1 vertical, 0 horizontal, 2 not given
  double vertical_angle = 0.0;
  std::optional<double> inset_left;
  std::optional<double> inset_right;
  std::optional<double> inset_top;
  std::optional<double> inset_bottom;
  std::uint8_t wrap = 2;      // 1 "none", 0 another value, 2 not given
  std::uint8_t anchor = 255;  // 0 top, 1 centre, 2 bottom, 255 not given
  bool operator==(const BodyPrValues&) const = default;
};

BodyPrValues read_body_properties(const xml::Event& body_pr);
void apply_body_properties(const BodyPrValues& values, TextBodyProps& props);
void read_body_pr_into(const xml::Event& body_pr, TextBodyProps& props);
void read_norm_autofit(const xml::Event& tag, TextBodyProps& props);
std::optional<double> parse_scale_value(std::string_view text);

}  // namespace kestrevane::parser::drawingml
