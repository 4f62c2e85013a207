// Word's automatic text colour: black, or white on a dark fill so that the text stays
// readable.
#pragma once

#include <span>

#include "kestrevane/model/block.h"
#include "kestrevane/model/common.h"

namespace kestrevane::parser::docx::inline walk {

// A fill dark enough that automatic text on it turns white.
bool is_dark_fill(const model::Rgb& fill);

// Runs (and list markers) that name no colour and no highlight of their own take white
// when `fill` is dark; on a light fill nothing changes.
void apply_automatic_text_color(std::span<model::Block> blocks, const model::Rgb& fill);
void apply_automatic_text_color(model::Paragraph& paragraph, const model::Rgb& fill);

}  // namespace kestrevane::parser::docx::walk
