// Before a spreadsheet is read for conversion, its used area is measured without keeping
// any cell, and files whose area or expansion would pass fixed limits are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/reader.h"
#include "zip/archive.h"

namespace qv::convert::guards {

struct SheetLimits {
  std::uint64_t max_rows = 200'000;
  std::uint64_t max_columns = 2'000;
  std::uint64_t max_cells = 5'000'000;
};

// The bounding box of the cells counted so far; indexes are zero-based.
struct SheetExtent {
  SheetLimits sheet_limits;
  std::uint64_t min_row = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_row = 0;
  std::uint64_t min_column = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_column = 0;
};

// The size guard, then by extension: ODS content, XLSX/XLSM and XLSB cells, XLS cells.
// `all_sheets` false examines only the first sheet; ODS always examines the first table.
base::Result<void> check_spreadsheet_limits(const std::filesystem::path& path, bool all_sheets);

// check_spreadsheet_limits as the PDF route needs it: an XLSX or XLSM prints only the pages
// that hold something, so each sheet is held to the rows and cells it holds, however far
// apart they stand.
base::Result<void> check_printed_spreadsheet_limits(const std::filesystem::path& path);

// check_spreadsheet_limits for the first sheet, also giving the box it measured for an
// XLSX or XLSM (none for the other formats and for a sheet without values).
base::Result<std::optional<SheetExtent>> measure_first_sheet(const std::filesystem::path& path);

// The checks measure_first_sheet makes before it counts an XLSX or XLSM's first sheet: the
// file's size, the archive guard and the workbook, with the first sheet's name and part
// (empty when the workbook has no sheet or names no part for it). For a reader that counts
// that sheet's cells itself, with check_sheet_dimensions.
struct GuardedFirstSheet {
  zip::Archive archive;
  std::string name;
  std::string part;
};
base::Result<GuardedFirstSheet> open_guarded_first_sheet(const std::filesystem::path& path);

// The events of a worksheet part, inflated a piece at a time and read one run of whole
// rows at a time, so memory follows the largest row rather than the sheet.
class SheetEventStream {
 public:
  using Sink = std::function<base::Result<void>(const kestrevane::xml::Event&)>;

  static base::Result<SheetEventStream> open(const zip::Archive& archive, std::string_view part,
                                             std::uint64_t max_bytes);

  // Hands every event of the next run to `sink`; false once the part is done. A failure
  // is the sink's (sink_failed), the XML's (xml_failed) or the entry's.
  base::Result<bool> next(const Sink& sink);
  bool xml_failed() const { return xml_failed_; }
  bool sink_failed() const { return sink_failed_; }

 private:
  SheetEventStream(zip::EntryReader entry, std::uint64_t max_bytes) : entry_(std::move(entry)), max_bytes_(max_bytes) {}
  base::Result<void> fill();
  base::Result<void> check_end(const kestrevane::xml::Event& event);
  void carry_open_names();
  std::string in_part(const std::string& failure) const;

  zip::EntryReader entry_;
  std::uint64_t max_bytes_;
  std::string buffer_;
  std::uint64_t consumed_ = 0;  // bytes of the part before buffer_
  std::size_t min_cut_ = 0;  // a cut at or before this failed; wait for a later one
  bool at_end_ = false;
  bool done_ = false;
  bool xml_failed_ = false;
  bool sink_failed_ = false;
  // Element names open, in the run being read or in `carried_` once it has gone (a vector:
  // its bytes stay where they are when the stream is moved).
  std::vector<std::string_view> open_;
  std::vector<char> carried_;
};

// Widens the box by an inclusive block of cells, then checks rows, columns and cells.
base::Result<void> check_sheet_dimensions(SheetExtent& extent, std::uint64_t first_row, std::uint64_t last_row,
                                          std::uint64_t first_column, std::uint64_t last_column);

// An ODS whose content does not read: encrypted content reads as noise.
inline constexpr char kOdsUnreadable[] =
    "The spreadsheet could not be read: it is damaged, or it may be password-protected.";

// The scan of an ODS "content.xml": the first table's used area and its expansion.
base::Result<void> guard_ods_content(kestrevane::xml::Reader& reader, const SheetLimits& limits);

// The cell scan of an XLSB workbook.
base::Result<void> guard_xlsb_dimensions(const std::filesystem::path& path, bool all_sheets,
                                         const SheetLimits& limits);

// The repetition count in `attribute` of a start or empty element; at least 1.
std::uint64_t read_repeat_count(const kestrevane::xml::Event& element, std::string_view attribute);

}  // namespace qv::convert::guards
