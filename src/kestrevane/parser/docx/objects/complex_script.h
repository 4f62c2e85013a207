// What a Word run gives its complex-script text (Thai, Arabic, Hebrew, the Indic
// scripts): Word sets those characters in the cs face, at szCs, bold by bCs and italic by
// iCs, whatever the Latin text beside them takes.
#pragma once

#include <optional>
#include <string>

#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::docx::inline objects {

struct ComplexScriptStyle {
  std::optional<std::string> family;
  std::optional<double> size;  // points
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> forced;   // cs or rtl: the whole run is complex script
  std::optional<bool> hint_cs;  // neutral characters (spaces, digits) go with it
  bool operator==(const ComplexScriptStyle&) const = default;
};

// Lays what `properties` state over `style`, and what `over` states over `base`.
void lay_complex_script(ComplexScriptStyle& style, const DocxRunProperties& properties, const ThemeFonts& theme);
void lay_complex_script(ComplexScriptStyle& base, const ComplexScriptStyle& over);

}  // namespace kestrevane::parser::docx::inline objects
