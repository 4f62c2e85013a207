// The parts of a workbook package that every sheet reader needs: the workbook part, its
// relationships and the parts they name. Shared by the office reader and the table routes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_date_formats.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_shared_strings.h"
#include "zip/archive.h"

namespace kestrevane::parser::xlsx::workbook {

// The internal relationships of a relationship part's text, targets resolved against
// `owning_part`; external ones are left out. An XML fault is the reader's error.
qv::base::Result<std::vector<PartRelationship>> parse_package_relationships(std::string_view rels_xml,
                                                                            std::string_view owning_part);

// The relationships of `part` read from the archive; none when it has no relationship part.
qv::base::Result<std::vector<PartRelationship>> read_package_relationships(const qv::zip::Archive& archive,
                                                                           std::string_view part);

// The workbook part named by the package's relationships, else `fallback`.
qv::base::Result<std::string> workbook_part(const qv::zip::Archive& archive, std::string_view fallback);

// A relationship whose type ends with "/" + `kind` ("worksheet", "sharedStrings", ...).
bool has_relationship_type(const PartRelationship& relationship, std::string_view kind);
const PartRelationship* find_relationship_by_id(const std::vector<PartRelationship>& relationships,
                                                std::string_view id);
const PartRelationship* find_relationship_by_type(const std::vector<PartRelationship>& relationships,
                                                  std::string_view kind);

struct WorkbookParts {
  std::string sheet;  // the first worksheet
  std::optional<std::string> shared_strings;
  std::optional<std::string> styles;
};

// The first of `sheet_ids` (relationship ids in the workbook's sheet order) that names a
// worksheet, with the shared strings and styles parts; "Workbook has no sheets" if none.
qv::base::Result<WorkbookParts> workbook_parts(const std::vector<PartRelationship>& relationships,
                                               const std::vector<std::string>& sheet_ids);

// What a workbook format reads in its own encoding: the sheet relationship ids of the
// workbook part in order, the shared strings and the date styles.
struct WorkbookReaders {
  qv::base::Result<std::vector<std::string>> (*sheet_ids)(const qv::zip::Archive& archive,
                                                          const std::string& workbook);
  qv::base::Result<SharedStrings> (*shared_strings)(const qv::zip::Archive& archive, const std::string& part);
  qv::base::Result<DateStyles> (*styles)(const qv::zip::Archive& archive, const std::string& part);
};

struct FirstSheet {
  std::string part;
  SharedStrings strings;  // none when the workbook has no shared strings part
  DateStyles styles;      // no dates when it has no styles part
};

// The first worksheet's part with what its cells refer to, read through `readers` from
// the workbook part named by the package, else `fallback`.
qv::base::Result<FirstSheet> open_first_sheet(const qv::zip::Archive& archive, std::string_view fallback,
                                              const WorkbookReaders& readers);

}  // namespace kestrevane::parser::xlsx::workbook
