// A floating drawing sized as a share of its section's page or margins.
#pragma once

#include <optional>

#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"

namespace kestrevane::parser::docx::inline walk {

// The page and margins, in pt, that the section's drawings measure a share of.
struct SectionBox {
  PageSize page;
  PageMargins margins;
};

SectionBox section_box(const DocxSectionProperties& section);

// The drawing with the extent its share gives on each side that names a positive one; the
// other sides keep their extent. None when neither side changes.
std::optional<DocxDrawing> resolve_relative_size(const DocxDrawing& drawing, const SectionBox& box);

}  // namespace kestrevane::parser::docx::walk
