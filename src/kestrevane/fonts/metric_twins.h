// Stand-ins for Office faces that no free face matches in width: a free face of the same
// look, rewritten to the Office face's advances and line, under the Office name.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/document_families.h"
#include "kestrevane/fonts/file_stamp.h"
#include "kestrevane/fonts/office_metrics.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// The file a base face was mapped from, when it has one.
struct TwinBaseFile {
  std::filesystem::path path;
  FileIdentity identity;
};

// The twin of one style of an Office family drawn from `base`: the table's advances where
// it has the character, else the base's advance times the table's mean ratio to the base;
// a style without a table of its own takes that ratio of the nearest style that has one.
// The twin kept on disk is found by `file` where given, else by the base's bytes.
std::optional<render::Font> build_metric_twin(std::string_view family_key, FaceStyle style, const render::Font& base,
                                              const TwinBaseFile* file = nullptr);

// The family a twin goes by (its Office family); none for a face that is no twin. The
// engine's own name rules would file "Calibri Light" under "Calibri".
std::optional<std::string> metric_twin_family(const render::Font& font);
// The face's description as the engine and the measurements are to see it: a twin's
// under its Office family.
render::FontInfo engine_font_info(const render::Font& font);

// The twins of the families the document uses that the conversion has no face of: every
// style, each drawn from the matching style of the first base family found among `own`
// and the context's collection. Kept for the life of the process.
std::vector<render::Font> metric_twin_faces(const std::set<FamilyUse>& uses, const FontSubstContext& context,
                                            const std::vector<render::Font>& own);

}  // namespace kestrevane::fonts
