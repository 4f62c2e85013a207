// The face the engine draws a run's text with, found the way its font book picks one
// among the families the run's font list names.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/model/text_style.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::typst_gen {

// The run's own family, "Libertinus Serif" when it names none; none when no face serves.
std::optional<render::Font> run_face(const model::TextStyle& style, std::string_view text);

}  // namespace kestrevane::typst_gen
