// The settings part read once into the one record of the values the reader takes from it.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline package {

struct DocxSettings {
  std::optional<double> default_tab_stop;  // pt; none unless a finite number above 0
  std::optional<std::uint32_t> compatibility_mode;
  bool auto_hyphenation = false;
  bool compress_punctuation = false;  // full-width punctuation may be squeezed to hold a line
  bool balance_byte_widths = false;  // doubled spaces are set as wide as half a double-byte character
  bool even_and_odd_headers = false;  // even pages take their own headers and footers
  bool display_background_shape = false;  // the document's page colour shows
  DocxEndnoteProperties endnotes;  // none set when the part has none
};

// All defaults when the package has no readable settings part.
DocxSettings read_docx_settings(const OpenedPackage& package);

}  // namespace kestrevane::parser::docx::package
