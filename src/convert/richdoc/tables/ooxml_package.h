// The parts of an Office Open XML workbook package that the sheet readers need: the
// workbook part, its relationships, and the parts they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/number_formats.h"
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

// A workbook's shared strings by index. A string whose text did not decode and left
// nothing behind is not found, as one past the end is not.
class SharedStrings {
 public:
  void add(std::string text, bool unread = false) {
    texts_.push_back(std::move(text));
    unread_.push_back(unread && texts_.back().empty());
  }
  const std::string* find(std::uint32_t index) const {
    return index < texts_.size() && !unread_[index] ? &texts_[index] : nullptr;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> unread_;
};

// What a workbook format reads in its own encoding: the sheet relationship ids of the
// workbook part in order, the shared strings and the date styles.
struct WorkbookReaders {
  base::Result<std::vector<std::string>> (*sheet_ids)(const zip::Archive& archive, const std::string& workbook);
  base::Result<SharedStrings> (*shared_strings)(const zip::Archive& archive, const std::string& part);
  base::Result<DateStyles> (*styles)(const zip::Archive& archive, const std::string& part);
};

struct FirstSheet {
  std::string part;
  SharedStrings strings;  // none when the workbook has no shared strings part
  DateStyles styles;      // no dates when it has no styles part
};

// The first worksheet's part with what its cells refer to, read through `readers` from
// the workbook part named by the package, else `fallback`.
base::Result<FirstSheet> open_first_sheet(const zip::Archive& archive, std::string_view fallback,
                                          const WorkbookReaders& readers);

}  // namespace qv::convert::richdoc
