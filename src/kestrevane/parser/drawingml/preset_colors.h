// The named colours of prstClr.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/model/common.h"

namespace kestrevane::parser::drawingml {

// A preset colour by its name as DrawingML writes it ("black", "dkBlue", "ltGoldenrodYellow",
// "medSeaGreen"); names are matched without regard to case. None for a name it does not hold.
std::optional<model::Rgb> preset_color(std::string_view name);

}  // namespace kestrevane::parser::drawingml
