// The argument list of a Typst text call ("#text(" … ")") for a character style.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/substitution.h"
#include "kestrevane/model/common.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::markup {

// The texts a style is written for: the sample chooses fonts and decides tracking and
// kerning (absent when the caller has none); the measured text's advances give the
// tracking correction under glyph pacing.
struct StyleTexts {
  std::optional<std::string_view> sample;
  std::string_view measured;
};

// Appends ", " unless `first`, then the argument, and clears `first`.
void push_typst_arg(std::string& out, bool& first, std::string_view arg);

// "fill: rgb(r, g, b)".
std::string format_rgb(const model::Rgb& color);

// "bold", or the weight keyword a family name's weight word gives when the family is
// available (made at least "bold" by the bold flag).
std::optional<std::string_view> typst_weight_name(const model::TextStyle& style);

// The letter spacing in points: the style's own, or the correction that paces glyph
// advances to the thread's step. Never a non-finite value.
std::optional<double> text_style_tracking(const model::TextStyle& style, const StyleTexts& texts);

// Advances in em of the text in the style's family (bold or not), else in its East
// Asian family.
std::optional<std::vector<double>> text_style_advances(const model::TextStyle& style, std::string_view text);

void write_ligature_args(std::string& out, bool& first, const model::LigatureSet& ligatures);

std::optional<std::string> kerning_arg(const model::TextStyle& style, const StyleTexts& texts);

// The families of the text call's font argument, in its order; empty without a family.
fonts::Families text_style_font_chain(const model::TextStyle& style, const StyleTexts& texts);

// Whether the style sets anything the text call writes that counts on its own.
bool text_style_has_text_settings(const model::TextStyle& style);

// Appends, in order: font, size, weight, stretch, style, fill, tracking (and ligatures
// off), ligatures, baseline, kerning. A length that is not finite is left out.
void write_text_style_args(std::string& out, bool& first, const model::TextStyle& style,
                           const StyleTexts& texts);

// The same arguments without the tracking, which is fit to the run's own text and so
// differs between runs that share every other setting; `tracking` gets it ("tracking:
// 0.2pt") or stays empty.
std::string text_style_args_but_tracking(const model::TextStyle& style, const StyleTexts& texts,
                                         std::string& tracking);

// As text_style_args_but_tracking, for a caller that knows the text's tracking
// (text_style_tracking) and writes none.
std::string text_style_args_but_known_tracking(const model::TextStyle& style, const StyleTexts& texts,
                                               const std::optional<double>& tracking);

// While one lives on this thread, the arguments above are worked out once for each style
// and family chain: a sheet's cells ask for the same few, cell after cell. Open it where
// the fonts stay the same, as they do through one generation.
struct TextArgsMemo;
class TextArgsMemoScope {
 public:
  TextArgsMemoScope();
  TextArgsMemoScope(const TextArgsMemoScope&) = delete;
  TextArgsMemoScope& operator=(const TextArgsMemoScope&) = delete;
  ~TextArgsMemoScope();

 private:
  std::unique_ptr<TextArgsMemo> memo_;
  TextArgsMemo* outer_ = nullptr;
};

}  // namespace kestrevane::markup
