// How this desktop names its own things (the file manager, the machine), for texts the
// user reads: a Windows build says "Explorer" and "your PC", others say what they have.
#pragma once

#include <string_view>

namespace qv::platform {

struct DesktopWords {
  std::string_view reveal_label;     // the switch that shows each result in the file manager
  std::string_view file_manager;     // "Highlight converted file in …"
  std::string_view reveal_place;     // "Reveal THIRD-PARTY-NOTICES.md in …"
  std::string_view drag_source;      // "Drag a file from …"
  std::string_view browse_title;     // the tour step about the file dialog
  std::string_view computer;         // "your files never leave …"
};

const DesktopWords& desktop_words();

}  // namespace qv::platform
