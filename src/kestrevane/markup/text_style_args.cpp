/*
 * Turns a character style into the argument list of a Typst text call. write_args does the writing
 * in a fixed order, and the public functions differ in where the tracking argument goes. The texts
 * count besides the style: the sample picks the font chain, and the measured text can give the
 * tracking, which in turn settles ligatures and may settle kerning. While a TextArgsMemoScope is
 * open on the thread, the two functions that keep the tracking apart reuse finished lists, keyed
 * by style, font chain, thread switches and kind of tracking.
 */
#include "kestrevane/markup/text_style_args.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "base/fmt_number.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/markup/font_value.h"
#include "kestrevane/markup/text_state.h"

namespace kestrevane::markup {
namespace {

using model::TextStyle;
using model::TriState;

// Indexed by weight_rank, so the two must change together. Regular (400) has no entry, and
// typst_weight_name relies on "bold" standing at index 5.
constexpr std::array<std::string_view, 8> kWeightNames = {
    "thin", "extralight", "light", "medium", "semibold", "bold", "extrabold", "black"};

// From this weight on, a family name's weight is written even when the family itself is not
// available.
constexpr std::uint16_t kHeavyWeight = 800;

std::optional<double> finite(std::optional<double> value) {
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

// A missing weight, 400 and weights between the hundreds give none, so no rank comes from the name
// and only the bold flag can still add a weight.
std::optional<std::size_t> weight_rank(std::optional<std::uint16_t> weight) {
  switch (weight.value_or(0)) {
    case 100: return 0;
    case 200: return 1;
    case 300: return 2;
    case 500: return 3;
    case 600: return 4;
    case 700: return 5;
    case 800: return 6;
    case 900: return 7;
    default: return std::nullopt;
  }
}

// Names that differ only in ASCII case count as the same family, which keeps the plain chain and
// avoids a second look-up of the same advances.
bool east_asian_differs(const TextStyle& style) {
  return style.font_family && style.east_asian_family &&
         !fonts::equal_ignoring_ascii_case(*style.font_family, *style.east_asian_family);
}

std::string font_value(const TextStyle& style, const StyleTexts& texts) {
  return typst_font_list(text_style_font_chain(style, texts));
}

// The style must have a colour. An opacity of 0.5 becomes 127.5 and is written as an alpha of 128;
// a missing or non-finite opacity gives the form without alpha.
std::string fill_arg(const TextStyle& style) {
  const model::Rgb& c = *style.color;
  const auto opacity = finite(style.color_opacity);
  if (!opacity) return format_rgb(c);
  const double alpha = std::clamp(std::round(std::clamp(*opacity, 0.0, 1.0) * 255.0), 0.0, 255.0);
  return "fill: rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         qv::base::fmt_number(alpha) + ")";
}

bool family_available(const TextStyle& style) {
  return style.font_family && fonts::is_family_available(*style.font_family);
}

// `tracking` must be the value text_style_tracking gives for the same style and texts. It matters
// only when the style has no kerning setting or its family is not available; otherwise the style's
// own setting decides.
std::optional<std::string> kerning_for(const TextStyle& style, const StyleTexts& texts,
                                       std::optional<double> tracking) {
  if (!style.kerning || !family_available(style)) {
    // Spaced left-to-right text with a sample gets its kerning switched off even when the style
    // says nothing about it, as pair kerning would shift the glyphs that the tracking has placed.
    if (tracking && *tracking != 0 && !rtl_mode() && texts.sample) return "kerning: false";
    if (!style.kerning) return std::nullopt;
  }
  const auto* from = std::get_if<model::kerning::From>(&*style.kerning);
  // A style without a size is taken as 10 pt here, so kerning from 12 pt up stays off for it.
  // Without a sample, or in right-to-left mode, the threshold is not looked at.
  const bool on = !texts.sample || rtl_mode() || (from && style.size.value_or(10.0) >= from->min_size);
  return on ? "kerning: true" : "kerning: false";
}

// Cambria Math has one face: Word sets its bold and italic runs in it, at its widths.
bool single_face_family(const TextStyle& style) {
  return style.font_family && fonts::equal_ignoring_ascii_case(*style.font_family, "Cambria Math");
}

}  // namespace

void push_typst_arg(std::string& out, bool& first, std::string_view arg) {
  if (!first) out += ", ";
  out += arg;
  first = false;
}

std::string format_rgb(const model::Rgb& color) {
  return "fill: rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " +
         std::to_string(color.b) + ")";
}

// The family name gives a base rank and the bold flag raises it to at least 5. A light family
// (rank 2) set bold is written "bold", while a black one (rank 7) stays "black".
std::optional<std::string_view> typst_weight_name(const TextStyle& style) {
  if (single_face_family(style)) return std::nullopt;
  const bool bold = style.bold == TriState::On;
  std::optional<std::size_t> rank;
  if (style.font_family) {
    // A heavy face ("Arial Black") keeps its weight when a substitute draws it: the
    // substitute's heaviest face is the nearest look, and the text was measured so.
    const auto named = fonts::weight_from_family_name(*style.font_family);
    if (named.value_or(0) >= kHeavyWeight || fonts::is_family_available(*style.font_family)) rank = weight_rank(named);
  }
  if (rank) return kWeightNames[bold ? std::max<std::size_t>(*rank, 5) : *rank];
  if (bold) return "bold";
  return std::nullopt;
}

// The advances come from the first family that can give them, the East Asian one being tried only
// when its name differs. A single-face family is measured without bold, to match the weight that
// typst_weight_name leaves out.
std::optional<std::vector<double>> text_style_advances(const TextStyle& style, std::string_view text) {
  if (!style.font_family) return std::nullopt;
  const bool bold = style.bold == TriState::On && !single_face_family(style);
  if (auto advances = fonts::text_advances_for_family(*style.font_family, bold, text)) return advances;
  if (east_asian_differs(style)) return fonts::text_advances_for_family(*style.east_asian_family, bold, text);
  return std::nullopt;
}

std::optional<double> text_style_tracking(const TextStyle& style, const StyleTexts& texts) {
  // The style's own spacing ends the search even when it is not finite: the result is then none,
  // not a pacing correction.
  if (style.letter_spacing) return finite(style.letter_spacing);
  if (natural_glyph_advances()) return std::nullopt;
  const auto step = glyph_advance_step();
  const auto size = finite(style.size);
  if (!texts.sample || !step || !size || *size <= 0) return std::nullopt;
  const auto advances = text_style_advances(style, texts.measured);
  // Tracking falls between glyphs, so a text with fewer than two advances has nothing to correct.
  if (!advances || advances->size() < 2) return std::nullopt;
  // The advances are fitted at the size the text prints at, the same rounded size that write_args
  // puts in the size argument before any substitution factor.
  const double tracking = render::excel_dot_tracking(*advances, printed_text_size(*size));
  if (tracking == 0) return std::nullopt;
  return tracking;
}

void write_ligature_args(std::string& out, bool& first, const model::LigatureSet& ligatures) {
  // Right-to-left mode keeps standard ligatures on whatever the style says, as the joined letter
  // forms of Arabic script can depend on them.
  push_typst_arg(out, first, ligatures.standard || rtl_mode() ? "ligatures: true" : "ligatures: false");
  if (ligatures.historical) push_typst_arg(out, first, "historical-ligatures: true");
  if (ligatures.discretionary) push_typst_arg(out, first, "discretionary-ligatures: true");
}

std::optional<std::string> kerning_arg(const TextStyle& style, const StyleTexts& texts) {
  return kerning_for(style, texts, text_style_tracking(style, texts));
}

fonts::Families text_style_font_chain(const TextStyle& style, const StyleTexts& texts) {
  if (!style.font_family) return {};
  const std::string_view sample = texts.sample.value_or(std::string_view());
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  if (east_asian_differs(style)) {
    return fonts::build_family_chain_east_asian(*style.font_family, *style.east_asian_family, sample, context);
  }
  return fonts::build_family_chain(*style.font_family, sample, context);
}

bool text_style_has_text_settings(const TextStyle& style) {
  return style.bold == TriState::On || style.italic == TriState::On || style.size || style.color ||
         style.font_family || style.letter_spacing || style.baseline_shift;
}

namespace {

// `tracking_apart` null: the tracking is written in its place among the others.
void write_args(std::string& out, bool& first, const TextStyle& style, const StyleTexts& texts,
                std::string* tracking_apart) {
  // Kept without the substitution factor, because the baseline shift below is a share of this size
  // and should not shrink with a substitute font.
  const auto size = finite(style.size) ? std::optional(printed_text_size(*style.size)) : std::nullopt;
  if (style.font_family) push_typst_arg(out, first, "font: " + font_value(style, texts));
  // A substitute with larger glyphs for its em is drawn smaller, to stand as wide as the family.
  const double scale = style.font_family ? fonts::substituted_size_factor(*style.font_family) : 1.0;
  if (size) push_typst_arg(out, first, "size: " + qv::base::fmt_number(*size * scale) + "pt");
  if (const auto weight = typst_weight_name(style)) {
    push_typst_arg(out, first, "weight: \"" + std::string(*weight) + "\"");
  }
  if (style.font_family) {
    if (const auto stretch = fonts::stretch_from_family_name(*style.font_family)) {
      // The family name's stretch is in thousandths: 750 is written as 75%.
      push_typst_arg(out, first, "stretch: " + qv::base::fmt_number(*stretch / 1000.0 * 100.0) + "%");
    }
  }
  if (style.italic == TriState::On && !single_face_family(style)) push_typst_arg(out, first, "style: \"italic\"");
  if (style.color) push_typst_arg(out, first, fill_arg(style));
  const auto tracking = text_style_tracking(style, texts);
  if (tracking) {
    std::string arg = "tracking: " + qv::base::fmt_number(*tracking) + "pt";
    if (tracking_apart) {
      *tracking_apart = std::move(arg);
    } else {
      push_typst_arg(out, first, arg);
    }
    // Ligatures go off here even when the tracking argument itself is handed out separately, so
    // both forms of the list agree. The style's own ligature set is then passed over, which keeps
    // the argument from being written twice.
    if (*tracking != 0) push_typst_arg(out, first, "ligatures: false");
  }
  if ((!tracking || *tracking == 0) && style.ligatures) write_ligature_args(out, first, *style.ligatures);
  if (const auto shift = finite(style.baseline_shift)) {
    if (size) {
      // The shift is a share of the size with up as positive, while Typst's baseline moves text
      // down for positive lengths. A shift of 0.3 at 10 pt is written as -3pt.
      const double points = -*shift * *size;
      if (std::isfinite(points)) push_typst_arg(out, first, "baseline: " + qv::base::fmt_number(points) + "pt");
    } else {
      // Without a size in the style the shift can only be given relative to whatever size the
      // surrounding markup sets.
      push_typst_arg(out, first, "baseline: " + qv::base::fmt_number(-*shift) + "em");
    }
  }
  if (const auto kerning = kerning_for(style, texts, tracking)) push_typst_arg(out, first, *kerning);
}

}  // namespace

void write_text_style_args(std::string& out, bool& first, const TextStyle& style, const StyleTexts& texts) {
  write_args(out, first, style, texts, nullptr);
}

namespace {

// What the arguments but the tracking's value follow: the style, the families its text
// asks for, and the switches of the thread the writers read.
struct ArgsKey {
  // Whatever write_args comes to read besides these fields must be added to the key, or one
  // style's list would be returned for another. The natural-advances switch needs no field, since
  // it acts only through the tracking.
  TextStyle style;
  fonts::Families chain;
  std::optional<double> advance_step;
  bool rtl = false;
  // Kerning depends on whether there is a sample, not on its words; the words act through the font
  // chain.
  bool sample = false;
  // The exact value stays out of the key, so runs that differ just in the amount of tracking share
  // one entry.
  std::uint8_t tracking = 0;  // none, zero, other
  bool operator==(const ArgsKey&) const = default;
};

// Hashes a selection of the fields. Keys that differ elsewhere, in colour for instance, land on
// the same hash and are told apart by operator==, so leaving a field out costs time but not
// correctness.
struct ArgsKeyHash {
  std::size_t operator()(const ArgsKey& key) const {
    std::size_t h = std::hash<std::string>()(key.style.font_family.value_or(std::string()));
    const auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>()(key.style.size.value_or(0.0)));
    mix(static_cast<std::size_t>(key.style.bold) * 3 + static_cast<std::size_t>(key.style.italic));
    mix(key.chain.size());
    if (!key.chain.empty()) mix(std::hash<std::string>()(key.chain.back()));
    mix(key.tracking);
    return h;
  }
};

}  // namespace

struct TextArgsMemo {
  std::unordered_map<ArgsKey, std::string, ArgsKeyHash> args;
};

namespace {

// The memo of the innermost open scope on this thread, owned by that scope; null when none is
// open.
thread_local TextArgsMemo* t_args_memo = nullptr;

// A generation of odd styles would grow it without end.
constexpr std::size_t kMaxKeptArgs = 4096;

// Three classes are enough because write_args asks of the tracking only whether it is there and
// whether it is zero.
std::uint8_t tracking_class(const std::optional<double>& tracking) {
  if (!tracking) return 0;
  return *tracking == 0 ? 1 : 2;
}

}  // namespace

// A nested scope starts with an empty memo of its own and hides the outer one until it ends.
TextArgsMemoScope::TextArgsMemoScope() : memo_(std::make_unique<TextArgsMemo>()), outer_(t_args_memo) {
  t_args_memo = memo_.get();
}

// Runs before memo_ is freed, so the thread's pointer does not outlast the memo it points to.
TextArgsMemoScope::~TextArgsMemoScope() { t_args_memo = outer_; }

namespace {

// `value` is the text's tracking; its argument goes to `tracking` where one is given.
std::string args_but_tracking(const TextStyle& style, const StyleTexts& texts, const std::optional<double>& value,
                              std::string* tracking) {
  std::string out;
  bool first = true;
  std::string unused;
  // `value` only picks the entry; on a miss write_args works the tracking out again from the
  // texts. The two must agree, or the list would be stored under the wrong class.
  ArgsKey key{style, text_style_font_chain(style, texts), glyph_advance_step(), rtl_mode(), texts.sample.has_value(),
              tracking_class(value)};
  auto& kept = t_args_memo->args;
  if (const auto found = kept.find(key); found != kept.end()) {
    // The kept list holds no tracking, so the argument is written afresh for this text, in the
    // same form write_args uses.
    if (value && tracking) *tracking = "tracking: " + qv::base::fmt_number(*value) + "pt";
    return found->second;
  }
  // A target is passed even when the caller wants no tracking, since a null one would put this
  // text's value into the list that is kept for others.
  write_args(out, first, style, texts, tracking ? tracking : &unused);
  // A full memo is emptied at once instead of tracking which entries are old; the next styles
  // simply fill it again.
  if (kept.size() >= kMaxKeptArgs) kept.clear();
  kept.emplace(std::move(key), out);
  return out;
}

}  // namespace

std::string text_style_args_but_tracking(const TextStyle& style, const StyleTexts& texts, std::string& tracking) {
  // A caller may reuse its string from run to run, and a text without tracking must not inherit
  // the last one.
  tracking.clear();
  if (!t_args_memo) {
    std::string out;
    bool first = true;
    write_args(out, first, style, texts, &tracking);
    return out;
  }
  return args_but_tracking(style, texts, text_style_tracking(style, texts), &tracking);
}

std::string text_style_args_but_known_tracking(const TextStyle& style, const StyleTexts& texts,
                                               const std::optional<double>& tracking) {
  if (!t_args_memo) {
    std::string out;
    bool first = true;
    std::string unused;
    // Without a memo the known tracking is not used: write_args computes its own and the argument
    // is dropped with `unused`.
    write_args(out, first, style, texts, &unused);
    return out;
  }
  return args_but_tracking(style, texts, tracking, nullptr);
}

}  // namespace kestrevane::markup
