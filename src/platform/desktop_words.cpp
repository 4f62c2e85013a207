/*
 * Picks the interface phrases at compile time and returns a reference to constant data that stays
 * valid for the whole run.
 */
#include "platform/desktop_words.h"

namespace qv::platform {

const DesktopWords& desktop_words() {
#ifdef _WIN32
  static constexpr DesktopWords kWords{"Reveal in Explorer", "Windows File Explorer", "Windows Explorer",
                                       "File Explorer",
                                       "Choose a file with Explorer", "your PC"};
#else
  // Values are matched to the struct's fields by position, and since all are string views a
  // swapped pair would still compile.
  static constexpr DesktopWords kWords{"Show in file manager", "your file manager", "your file manager",
                                       "your file manager",
                                       "Choose a file from a folder", "your computer"};
#endif
  return kWords;
}

}  // namespace qv::platform
