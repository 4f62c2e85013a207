// The parts of an Office Open XML workbook package that the sheet readers need: the
// workbook part, its relationships, and the parts they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {

// The largest part read into memory; the archive guard refuses larger entries anyway.
inline constexpr std::uint64_t kMaxPartBytes = 104'857'600;

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // a part name, resolved against the source part
};

// The relationships of `part`; none when it has no relationship part.
base::Result<std::vector<Relationship>> read_relationships(const zip::Archive& archive, std::string_view part);

// The workbook part named by the package's relationships, else `fallback`.
base::Result<std::string> workbook_part(const zip::Archive& archive, std::string_view fallback);

// A relationship whose type ends with "/" + `kind` ("worksheet", "sharedStrings", ...).
bool has_type(const Relationship& relationship, std::string_view kind);
const Relationship* find_by_id(const std::vector<Relationship>& relationships, std::string_view id);
const Relationship* find_by_type(const std::vector<Relationship>& relationships, std::string_view kind);

struct WorkbookParts {
  std::string sheet;  // the first worksheet
  std::optional<std::string> shared_strings;
  std::optional<std::string> styles;
};

// The first of `sheet_ids` (relationship ids in the workbook's sheet order) that names a
// worksheet, with the shared strings and styles parts; "Workbook has no sheets" if none.
base::Result<WorkbookParts> workbook_parts(const std::vector<Relationship>& relationships,
                                           const std::vector<std::string>& sheet_ids);

}  // namespace qv::convert::richdoc
