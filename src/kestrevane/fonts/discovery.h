// Font discovery: from font folders (and the machine's own, when asked) to a font
// collection. The font cache keeps the results for the process; what the system folders
// gave is kept on disk for the next one.
#pragma once

#include <functional>
#include <vector>

#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// Each listed folder is scanned on its own, in list order, so a folder listed twice
// gives its faces twice; the system folders follow as one scan. Never fails: whatever
// cannot be read is left out.
FontCollection discover_fonts(const std::vector<FontSource>& sources, bool include_system);

// discover_fonts({}, true), indexed: taken whole from the collection kept on disk while the
// system folders hold the same font files under the same stamps. Otherwise `keep` writes
// it there; it is left to the caller, so as to come after whatever waits for the fonts.
struct SystemDiscovery {
  SharedFontCollection collection;
  std::function<void()> keep;  // empty when there is nothing to write
};
SystemDiscovery discover_system_collection();

}  // namespace kestrevane::fonts
