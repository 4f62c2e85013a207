// The font table: the faces a document declares, and the face Word sets each name in.
#pragma once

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
  bool embedded = false;  // the package carries the face itself
};

std::vector<DocxFontDeclaration> read_docx_font_table(std::string_view text);

// A name Word has no face of goes to its alternate when Word has that one: a face another
// program wrote by its PostScript name ("Arial-Black") prints as the face it stands for.
DocxFaceNames docx_face_names(const std::vector<DocxFontDeclaration>& declarations);

// Empty when the package has no readable font table.
DocxFaceNames read_docx_face_names(const OpenedPackage& package);

}  // namespace kestrevane::parser::docx::package
