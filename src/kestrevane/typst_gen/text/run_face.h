// The face the engine draws a run's text with, found the way its font book picks one
// among the families the run's font list names.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::typst_gen {

// The run's own family, "Libertinus Serif" when it names none; none when no face serves.
std::optional<render::Font> run_face(const model::TextStyle& style, std::string_view text);

// The face of the first family of the run's text call (its font list, weight, stretch and
// style) that the conversion's fonts hold, as the engine picks it for text that face
// covers; none when the style names no family or no listed family has a face.
std::optional<render::Font> font_list_face(const model::TextStyle& style, const markup::StyleTexts& texts);

}  // namespace kestrevane::typst_gen
