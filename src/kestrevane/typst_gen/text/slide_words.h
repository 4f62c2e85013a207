// Slide text as words and spaces whose advances follow the slide's glyph-advance grid.
// Words are measured here with the face the engine will draw them in (advances and pair
// kerning) and written as plain text, the grid's corrections as spacing at the spaces:
// every word starts within a sixteenth of a point of where the preamble's helpers put
// it, for a fraction of the engine's work. Words the engine could break inside, and runs
// the package cannot measure, keep the helpers.
#pragma once

#include <string>
#include <string_view>

#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::typst_gen {

// `text` holds only characters of the slide word set.
void write_slide_words(std::string& out, const model::TextStyle& style, std::string_view text,
                       const markup::StyleTexts& texts);

// The same text through the preamble's helpers alone, measured by the engine.
void write_engine_measured_slide_words(std::string& out, const model::TextStyle& style, std::string_view text,
                                       const markup::StyleTexts& texts);

}  // namespace kestrevane::typst_gen
