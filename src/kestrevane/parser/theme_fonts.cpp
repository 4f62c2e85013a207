/*
 * Resolves theme font references and localized slot labels to the families of a theme. Names
 * beginning with "+mj-" or "+mn-" pick a heading or body face by script, and a chart has its base
 * and axis fonts rewritten through that same lookup. Spreadsheet fonts take a separate path: a
 * slot selects one of the typefaces stored with the sheet's default font, whose plain name is the
 * last resort.
 */
#include "kestrevane/parser/theme_fonts.h"

#include <algorithm>
#include <iterator>

#include "kestrevane/parser/text_helpers.h"

namespace kestrevane::parser {
namespace {

void resolve_present(const ThemeFonts& theme, std::optional<std::string>& typeface) {
  // An absent typeface stays absent, and a reference the theme cannot answer becomes absent too.
  if (typeface) typeface = resolve_theme_font_ref(theme, *typeface);
}

// Folds only A to Z. The bytes of other UTF-8 letters must match exactly, so "TITRES" equals
// "Titres" but "überschriften" does not equal "Überschriften".
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Excel's labels for the two slots in the languages it ships, as it writes them.
constexpr std::string_view kHeadingLabels[] = {
    "Headings", "Überschriften", "Titres", "Títulos", "Titoli", "Koppen", "Rubriker", "Overskrifter",
    "Otsikot", "Nagłówki", "Заголовки", "見出し", "标题", "標題", "제목", "Nadpisy"};
constexpr std::string_view kBodyLabels[] = {
    "Body", "Textkörper", "Corps", "Cuerpo", "Corpo", "Hoofdtekst", "Brödtext", "Brødtekst",
    "Leipäteksti", "Tekst podstawowy", "Основной текст", "本文", "正文", "內文", "본문"};

template <std::size_t N>
bool is_label(std::string_view label, const std::string_view (&labels)[N]) {
  return std::any_of(std::begin(labels), std::end(labels), [&](std::string_view l) { return ascii_iequal(l, label); });
}

}  // namespace

std::optional<std::string> theme_face_behind_label(std::string_view name, const ThemeFonts& theme) {
  if (!name.ends_with(')')) return std::nullopt;
  // The last " (" counts, so a family with parentheses of its own keeps them in the base. Position
  // 0 would leave no base and is refused.
  const std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view base = name.substr(0, open);
  // The 3 covers the space and both parentheses: "Calibri (Body)" has 14 bytes and opens at 7,
  // leaving 14 - 7 - 3 = 4 for "Body".
  const std::string_view label = name.substr(open + 2, name.size() - open - 3);
  // The base outranks the label: with Calibri as the minor face, "Calibri (Headings)" still gives
  // Calibri, in the theme's own spelling.
  for (const auto* face : {&theme.minor, &theme.major}) {
    if (*face && ascii_iequal(**face, base)) return *face;
  }
  if (is_label(label, kHeadingLabels) && theme.major) return theme.major;
  if (is_label(label, kBodyLabels) && theme.minor) return theme.minor;
  return std::nullopt;
}

ThemeSlot parse_theme_font_slot(std::string_view text) {
  if (text == "major") return ThemeSlot::Major;
  if (text == "minor") return ThemeSlot::Minor;
  return ThemeSlot::None;
}

std::optional<std::string> resolve_theme_font_ref(const ThemeFonts& theme, std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Four bytes are enough for the prefix alone; "+mj-" passes with an empty script and ends in
  // none. Anything else is an ordinary family, cut to the length limit.
  if (name.size() < 4 || name[0] != '+' || (name.substr(1, 3) != "mj-" && name.substr(1, 3) != "mn-"))
    return bounded_family_name(name);
  const bool major = name[2] == 'j';
  const std::string_view script = name.substr(4);
  if (script == "lt") return major ? theme.major : theme.minor;
  if (script == "ea") return major ? theme.major_east_asian : theme.minor_east_asian;
  if (script == "cs") return major ? theme.major_complex : theme.minor_complex;
  return std::nullopt;
}

void resolve_theme_fonts(const ThemeFonts& theme, model::Chart& chart) {
  if (chart.font_family) {
    // A base reference that cannot be resolved ends up absent and does not take the minor font. A
    // second call would then fill it in, so resolve each chart once.
    chart.font_family = resolve_theme_font_ref(theme, *chart.font_family);
  } else {
    chart.font_family = theme.minor;
  }
  if (chart.secondary_value_axis) resolve_present(theme, chart.secondary_value_axis->typeface);
  resolve_present(theme, chart.category_axis_typeface);
  resolve_present(theme, chart.value_axis_typeface);
}

const std::optional<std::string>& typeface_for_slot(const SheetDefaultFont& font, ThemeSlot slot) {
  // Static because a reference is returned. The other two results refer into the font, which must
  // outlive their use.
  static const std::optional<std::string> kNone;
  if (slot == ThemeSlot::Major) return font.major_typeface;
  if (slot == ThemeSlot::Minor) return font.minor_typeface;
  return kNone;
}

std::optional<std::string> resolve_theme_font_name(ThemeSlot default_slot,
                                                   std::optional<ThemeSlot> explicit_slot,
                                                   const SheetDefaultFont* sheet_font) {
  if (!sheet_font) return std::nullopt;
  // An explicit None counts as a choice and gives no typeface; the default slot applies only when
  // the explicit one is absent.
  return typeface_for_slot(*sheet_font, explicit_slot.value_or(default_slot));
}

std::string theme_font_typeface(const SheetDefaultFont& font) {
  const auto& typeface = typeface_for_slot(font, font.scheme);
  // The plain name serves both a font without a scheme and a slot whose typeface is missing.
  return typeface ? *typeface : font.name;
}

}  // namespace kestrevane::parser
