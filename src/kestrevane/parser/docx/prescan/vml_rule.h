// Horizontal rules written as VML rectangles (o:hr) and the CSS-like VML style text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

// The value of the first "name: value" declaration of `name`, trimmed.
std::optional<std::string_view> style_property(std::string_view style, std::string_view name);
// A "pt", "px" (at 96 per inch) or bare-number length; none when not finite. An
// unparsable bare value passes on to a later declaration of the same name.
std::optional<double> style_length_pt(std::string_view style, std::string_view name);
// The first declaration only, and only "pt" or "px".
std::optional<double> vml_style_length(std::string_view style, std::string_view name);
// "position: absolute" (any case), or a margin-left or margin-top length.
bool vml_style_is_absolute(std::string_view style);
// "#rgb", "#rrggbb" or one of the sixteen HTML 4.01 keywords, from the first token.
std::optional<model::Rgb> parse_vml_color(std::string_view value);

std::optional<model::HorizontalRule> read_vml_horizontal_rule(const xml::Event& tag);

}  // namespace kestrevane::parser::docx::prescan
