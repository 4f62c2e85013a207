// The font table: the faces a document declares, and the face Word sets each name in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline package {

struct DocxFontDeclaration {
  std::string name;
  std::optional<std::string> alt_name;
  std::optional<std::string> family;  // "roman", "swiss", "modern", "script", "decorative", "auto"
  std::optional<std::string> pitch;   // "fixed", "variable", "default"
  std::optional<std::uint8_t> charset;  // Windows character set
  bool embedded = false;  // the package carries the face itself
};

std::vector<DocxFontDeclaration> read_docx_font_table(std::string_view text);
// Empty when the package has no readable font table.
std::vector<DocxFontDeclaration> read_docx_font_declarations(const OpenedPackage& package);

// A name Word has no face of goes to its alternate when Word has that one: a face another
// program wrote by its PostScript name ("Arial-Black") prints as the face it stands for.
DocxFaceNames docx_face_names(const std::vector<DocxFontDeclaration>& declarations);

// The generic class Word falls back on for each declared face, by its family and pitch:
// lower-case name to 0 serif, 1 sans-serif, 2 monospace.
std::map<std::string, std::uint64_t> docx_generic_classes(const std::vector<DocxFontDeclaration>& declarations);

}  // namespace kestrevane::parser::docx::package
