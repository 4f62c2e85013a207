// Font discovery: from font folders (and the machine's own, when asked) to a font
// collection. Nothing is cached here; the font cache keeps the results.
#pragma once

#include <vector>

#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// Each listed folder is scanned on its own, in list order, so a folder listed twice
// gives its faces twice; the system folders follow as one scan. Never fails: whatever
// cannot be read is left out.
FontCollection discover_fonts(const std::vector<FontSource>& sources, bool include_system);


}  // namespace kestrevane::fonts
