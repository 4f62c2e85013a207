/*
 * Refuses spreadsheets whose used area is too large to convert, measuring where the cells lie
 * before any conversion starts. check_spreadsheet_limits chooses a scanner by file extension:
 * libfreexl for XLS, streamed XML for XLSX and XLSM, binary records for XLSB, and a fully loaded
 * content part for ODS. The scanners report positions of cells that hold something to
 * check_sheet_dimensions, which widens a box per sheet and fails as soon as it breaks a limit. For
 * the zipped Excel formats the sheet list comes first, from the workbook part and its
 * relationships; a sheet that cannot be opened is passed over, while malformed sheet data is an
 * error. SheetEventStream feeds XLSX sheets through in runs cut at row starts, so a large part
 * need not be in memory at once.
 */
#include "convert/guards/sheet_guard.h"


#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "convert/guards/archive_guard.h"
#include "convert/richdoc/tables/compound_file.h"
#include "convert/richdoc/tables/freexl_library.h"
#include "convert/richdoc/tables/xls_book.h"
#include "convert/common/message.h"
#include "convert/guards/security.h"
#include "zip/archive.h"

namespace qv::convert::guards {
namespace {

namespace xml = kestrevane::xml;

// Doubles as the value that sums and products stick at, so an overflowing count still compares as
// larger than a limit instead of wrapping to a small number.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kOdsContent = "content.xml";
// The ODS part may be at most this large; one byte more is refused.
constexpr std::uint64_t kMaxOdsContentBytes = 104'857'600;

// The test subtracts from kMax instead of adding, so it cannot overflow itself.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
// The zero test guards the division; a zero factor gives zero.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kMax / a ? kMax : a * b; }

// ---- package parts -------------------------------------------------------------------

struct Relationship {
  // A field is empty when the element lacks the attribute. The target is kept as written and still
  // has to go through resolve_target.
  std::string id;
  std::string type;
  std::string target;
};

// Looks the attribute up by its full name and returns a copy. A missing attribute and one that
// cannot be decoded both give an empty string, so callers cannot tell them apart.
std::string attribute_text(const xml::Event& event, std::string_view name) {
  const std::optional<xml::Attribute> found = event.attributes().find(name);
  if (!found) return {};
  const std::optional<xml::Decoded> value = found->value();
  return value ? std::string(value->view()) : std::string();
}

// Matches the part after the prefix: the sheet's relationship id is usually written "r:id", but
// the prefix is the document's to choose.
std::string local_attribute_text(const xml::Event& event, std::string_view local) {
  const std::optional<xml::Attribute> found = event.attributes().find_local(local);
  if (!found) return {};
  const std::optional<xml::Decoded> value = found->value();
  return value ? std::string(value->view()) : std::string();
}

// The folder of a part ("xl/" for "xl/workbook.xml"), for resolving relative targets.
std::string folder_of(std::string_view part) {
  // The slash stays on, so a name can be appended directly; a part at the root gives an empty
  // folder.
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target as a part name: absolute targets from the root, relative ones
// from `folder`, with "." and ".." segments applied.
std::string resolve_target(std::string_view folder, std::string_view target) {
  // With folder "xl/" and target "../custom/a.xml" the joined text is "xl/../custom/a.xml", and
  // the segments below reduce it to "custom/a.xml".
  const std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    // Without a further slash the piece runs to the end, and start then moves past the size, which
    // stops the loop.
    const std::size_t end = std::min(joined.find('/', start), joined.size());
    const std::string piece = joined.substr(start, end - start);
    if (piece == "..") {
      // A ".." at the root is dropped, so the result never climbs out of the package.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& piece : parts) out += (out.empty() ? "" : "/") + piece;
  return out;
}

// Relationships sit in a "_rels" folder beside their part: "xl/workbook.xml" has them in
// "xl/_rels/workbook.xml.rels".
std::string rels_part_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return folder_of(part) + "_rels/" + std::string(name) + ".rels";
}

base::Result<std::string> read_part(const zip::Archive& archive, std::string_view name) {
  const ArchiveLimits limits;
  // The declared size was tested when the archive was opened; the same figure is given to the read
  // itself.
  return archive.read_string(name, limits.max_entry_bytes);
}

// Relationships of a part; a missing or unreadable relationship part gives none.
std::vector<Relationship> read_relationships(const zip::Archive& archive, std::string_view rels_part) {
  std::vector<Relationship> out;
  const base::Result<std::string> text = read_part(archive, rels_part);
  if (!text) return out;
  xml::Reader reader(*text);
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    // Malformed XML ends the list without an error, and the relationships read up to there are
    // kept.
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->opens() && event->local_name() == "Relationship") {
      out.push_back({attribute_text(*event, "Id"), attribute_text(*event, "Type"), attribute_text(*event, "Target")});
    }
  }
  return out;
}

// The workbook part named by the package's office-document relationship.
std::string workbook_part(const zip::Archive& archive, std::string_view fallback) {
  for (const Relationship& rel : read_relationships(archive, "_rels/.rels")) {
    // The first match wins. Only the end of the type is compared, because the transitional and
    // strict forms of the format use different addresses before it.
    if (rel.type.ends_with("/officeDocument")) return resolve_target("", rel.target);
  }
  return std::string(fallback);
}

// One sheet in workbook order, with strings of its own, so it stays valid after the workbook's
// text is gone.
struct SheetRef {
  std::string name;
  std::string part;  // empty when the relationship is missing
};

std::string sheet_part(const std::map<std::string, std::string>& targets, const std::string& id) {
  // An unknown id gives an empty part, the sign by which the scanners pass the sheet over.
  const auto found = targets.find(id);
  return found == targets.end() ? std::string() : found->second;
}

std::map<std::string, std::string> relationship_targets(const zip::Archive& archive, std::string_view workbook) {
  std::map<std::string, std::string> out;
  for (const Relationship& rel : read_relationships(archive, rels_part_of(workbook))) {
    // Targets are relative to the workbook's folder, not to the "_rels" folder. emplace keeps the
    // first entry when an id occurs twice.
    out.emplace(rel.id, resolve_target(folder_of(workbook), rel.target));
  }
  return out;
}

// ---- cell scan shared by the workbook formats ----------------------------------------

// Called for each cell that holds a value, with its zero-based position.
using CellSink = std::function<base::Result<void>(std::uint64_t row, std::uint64_t column)>;

// None: the sheet's cells could not be opened, so it is passed over.
using SheetScan = std::function<std::optional<base::Result<void>>(const SheetRef&, const CellSink&)>;

// `first_extent` is left with the first sheet's box when that sheet has a counted cell.
base::Result<void> scan_sheets(const std::vector<SheetRef>& sheets, bool all_sheets, const SheetLimits& limits,
                               const SheetScan& scan, std::optional<SheetExtent>& first_extent) {
  bool first = true;
  for (const SheetRef& sheet : sheets) {
    // Each sheet starts a box of its own: limits apply per sheet, and the positions of different
    // sheets are never combined.
    SheetExtent extent{limits};
    bool counted = false;
    const CellSink sink = [&](std::uint64_t row, std::uint64_t column) {
      // Remembers that the box has taken in at least one cell, so that a sheet without counted
      // cells leaves first_extent as the caller had it.
      counted = true;
      return check_sheet_dimensions(extent, row, row, column, column);
    };
    // An empty optional means passed over and goes on to the next sheet; only a result that is
    // present and failed ends the scan.
    if (std::optional<base::Result<void>> scanned = scan(sheet, sink); scanned && !*scanned) return std::move(*scanned);
    if (first && counted) first_extent = extent;
    first = false;
    // Without all_sheets only the first listed sheet is tried, even when it was passed over: no
    // later sheet takes its place.
    if (!all_sheets) break;
  }
  return base::ok();
}

// For formats whose callers have no use for the first sheet's box.
base::Result<void> scan_sheets(const std::vector<SheetRef>& sheets, bool all_sheets, const SheetLimits& limits,
                               const SheetScan& scan) {
  std::optional<SheetExtent> unused;
  return scan_sheets(sheets, all_sheets, limits, scan, unused);
}

// ---- XLSX and XLSM ---------------------------------------------------------------------

base::Result<std::vector<SheetRef>> xlsx_sheets(const zip::Archive& archive) {
  const std::string workbook = workbook_part(archive, "xl/workbook.xml");
  base::Result<std::string> text = read_part(archive, workbook);
  if (!text) return base::fail(message("Cannot open the workbook: {}", text.error()));
  const std::map<std::string, std::string> targets = relationship_targets(archive, workbook);
  std::vector<SheetRef> out;
  xml::Reader reader(*text);
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    // Unlike a broken relationship part, a broken workbook is refused, since an incomplete list
    // would leave sheets unmeasured.
    if (!event) return base::fail(message("Cannot read the workbook: {}", event.error()));
    if (event->is(xml::EventKind::Eof)) break;
    if (event->opens() && event->local_name() == "sheet") {
      // A sheet whose id leads nowhere is still listed, so the first entry remains the workbook's
      // first sheet.
      out.push_back({attribute_text(*event, "name"), sheet_part(targets, local_attribute_text(*event, "id"))});
    }
  }
  return out;
}

// "BC12" as zero-based (row, column); none when it is no cell reference.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_cell_reference(std::string_view ref) {
  std::uint64_t column = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    // Letters are digits from 1 to 26 in base 26. For "BC", B gives 2 and C gives 2 * 26 + 3 = 55,
    // which is zero-based column 54. The number of letters is not bounded, hence the saturating
    // arithmetic.
    column = add_sat(mul_sat(column, 26), static_cast<std::uint64_t>(ref[i] - 'A' + 1));
  }
  // Needs at least one capital letter and something after the letters; lower-case letters stop the
  // loop at once and are refused here too.
  if (i == 0 || i == ref.size()) return std::nullopt;
  const std::optional<std::uint64_t> row = base::parse_u64(ref.substr(i), {.allow_plus = false});
  if (!row || *row == 0) return std::nullopt;
  // The column is at least 1 after one letter and the row was tested for zero, so neither
  // subtraction wraps. "BC12" gives row 11, column 54.
  return std::pair{*row - 1, column - 1};
}

std::optional<std::uint64_t> parse_row_number(std::string_view text) {
  const std::optional<std::uint64_t> row = base::parse_u64(text, {.allow_plus = false});
  // Rows are numbered from 1 in the file, so zero is no row and would wrap in the subtraction
  // below.
  if (!row || *row == 0) return std::nullopt;
  return *row - 1;
}

// Cells without a reference follow the previous one; a cell counts when it holds a value
// or an inline string, not when it carries only formatting.
class XlsxCellScan {
 public:
  // Keeps references to both arguments, not copies, so the name and the sink must outlive the
  // scan.
  XlsxCellScan(const std::string& sheet_name, const CellSink& sink) : sheet_name_(sheet_name), sink_(sink) {}

  // Expects a sheet's events in document order. The sink is called when a cell closes, and its
  // failure is returned unchanged, which stops the stream.
  base::Result<void> on(const xml::Event& event) {
    // Told apart by kind first: most events are a cell's own, and each name compared costs.
    switch (event.kind) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty:
        return on_open(event);
      case xml::EventKind::Text:
      case xml::EventKind::CData:
        // Text counts only inside an open value element, so an empty one leaves the cell without a
        // value, and so does formula text.
        if (in_v_ && !event.content.empty()) has_value_ = true;
        return base::ok();
      case xml::EventKind::End:
        return on_end(event.local_name());
      default:
        return base::ok();
    }
  }

  // Gives the sheet's name to an XML failure that the stream found, which knows only the byte
  // offset.
  base::Error xml_error(const std::string& error) const {
    return base::fail(message("Cannot read sheet '{}': {}", sheet_name_, error));
  }

 private:
  base::Result<void> on_open(const xml::Event& event) {
    const std::string_view name = event.local_name();
    if (name == "row") {
      // A row without a number follows the previous one: after r="5", zero-based 4, the next such
      // row is 5.
      row_ = reference_attribute(event, parse_row_number).value_or(next_row_);
      next_row_ = add_sat(row_, 1);
      next_column_ = 0;
    } else if (name == "c") {
      const auto ref = reference_attribute(event, parse_cell_reference);
      // The cell's own reference wins, its row included. What carries over to a following cell
      // without one is the column, while the row comes from the row element.
      const std::pair<std::uint64_t, std::uint64_t> at = ref.value_or(std::pair{row_, next_column_});
      next_column_ = add_sat(at.second, 1);
      // A self-closing cell holds nothing and has no end event, so it only moves the column on.
      if (event.kind == xml::EventKind::Start) {
        cell_ = at;
        has_value_ = false;
      }
    } else if (cell_ && name == "is") {
      // The presence of an inline string is enough; its text is not looked at.
      has_value_ = true;
    } else if (cell_ && event.kind == xml::EventKind::Start && name == "v") {
      // Set for a start tag only: a self-closing value has no end tag that would clear the flag
      // again.
      in_v_ = true;
    }
    return base::ok();
  }

  base::Result<void> on_end(std::string_view name) {
    if (name == "v") {
      in_v_ = false;
    } else if (name == "c" && cell_) {
      const std::pair<std::uint64_t, std::uint64_t> at = *cell_;
      cell_.reset();
      // Reported on the end tag, because only then is it known whether the cell held anything.
      if (has_value_) return sink_(at.first, at.second);
    }
    return base::ok();
  }

  // The "r" attribute parsed from its decoded text, without copying it.
  template <typename Parse>
  static auto reference_attribute(const xml::Event& event, Parse parse) -> decltype(parse(std::string_view())) {
    const std::optional<xml::Attribute> found = event.attributes().find("r");
    // A missing attribute goes through the parser as empty text, so it ends in the same fallback
    // as a malformed one.
    if (!found) return parse(std::string_view());
    const std::optional<xml::Decoded> value = found->value();
    return parse(value ? value->view() : std::string_view());
  }

  const std::string& sheet_name_;
  const CellSink& sink_;
  // One past the latest row, and zero before the first.
  std::uint64_t next_row_ = 0;
  std::uint64_t row_ = 0;
  std::uint64_t next_column_ = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_;  // open cell's position
  bool has_value_ = false;
  bool in_v_ = false;
};

// A sheet whose entry cannot be opened or inflated is passed over, as before any cell.
std::optional<base::Result<void>> scan_xlsx_part(const zip::Archive& archive, const SheetRef& sheet,
                                                 const CellSink& sink) {
  // The workbook named no part for this sheet, so there is nothing to open.
  if (sheet.part.empty()) return std::nullopt;
  const ArchiveLimits limits;
  base::Result<SheetEventStream> stream = SheetEventStream::open(archive, sheet.part, limits.max_entry_bytes);
  if (!stream) return std::nullopt;
  XlsxCellScan scan(sheet.name, sink);
  // The lambda refers to the local scan, which therefore has to live as long as the loop that uses
  // it.
  const SheetEventStream::Sink on_event = [&](const xml::Event& e) { return scan.on(e); };
  for (;;) {
    base::Result<bool> more = stream->next(on_event);
    if (more && !*more) return base::ok();
    if (more) continue;
    // The stream fails for three reasons, told apart by its flags. Bad XML is reported with the
    // sheet's name, and a refusal from the sink keeps its own words. What is left is a failure to
    // fill the buffer, for which the sheet is passed over.
    if (stream->xml_failed()) return base::Result<void>(scan.xml_error(more.error()));
    if (stream->sink_failed()) return base::Result<void>(std::move(more).take_error());
    return std::nullopt;
  }
}

base::Result<void> scan_xlsx(const zip::Archive& archive, bool all_sheets, const SheetLimits& limits,
                             std::optional<SheetExtent>& first_extent) {
  // An unreadable sheet list fails the whole check, whereas a single unreadable sheet does not.
  base::Result<std::vector<SheetRef>> sheets = xlsx_sheets(archive);
  if (!sheets) return std::move(sheets).take_error();
  return scan_sheets(
      *sheets, all_sheets, limits,
      [&](const SheetRef& sheet, const CellSink& sink) { return scan_xlsx_part(archive, sheet, sink); },
      first_extent);
}

// ---- XLSB --------------------------------------------------------------------------------

constexpr std::uint32_t kBrtRowHdr = 0;
// Cell records are sorted by range, not one by one: types 1 to 11 begin with a four-byte column
// and types 12 to 18 leave it out. The blank form is the first of each range.
constexpr std::uint32_t kBrtCellBlank = 1;
constexpr std::uint32_t kBrtFmlaError = 11;
constexpr std::uint32_t kBrtShortBlank = 12;
constexpr std::uint32_t kBrtShortIsst = 18;
constexpr std::uint32_t kBrtBundleSh = 156;

struct Record {
  std::uint32_t type = 0;
  // A view into the bytes given to RecordReader, valid only while those live.
  std::span<const std::uint8_t> payload;
};

// Makes no bounds check: the caller ensures that four bytes follow `at`. Each byte is widened
// before its shift, so a high byte above 0x7F does not reach the sign bit of an int.
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Binary records: a type of one or two bytes and a size of one to four, seven bits each.
class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> data) : data_(data) {}

  // None at the end; a failure for a record cut short.
  base::Result<std::optional<Record>> next() {
    // A clean end is possible only between records; bytes that run out inside one are a failure.
    if (at_ == data_.size()) return std::optional<Record>{};
    // The type has to be read before the size, since each call moves at_ forward.
    std::optional<std::uint32_t> type = varint(2);
    std::optional<std::uint32_t> size = type ? varint(4) : std::nullopt;
    // Compared with what remains before the payload is cut out. at_ never exceeds the size, so the
    // subtraction cannot wrap.
    if (!size || *size > data_.size() - at_) return base::fail("truncated record");
    Record record{*type, data_.subspan(at_, *size)};
    at_ += *size;
    return std::optional<Record>{record};
  }

 private:
  std::optional<std::uint32_t> varint(int max_bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (at_ == data_.size()) return std::nullopt;
      const std::uint8_t byte = data_[at_++];
      // The lowest seven bits come first, and a set high bit means another byte follows. The bytes
      // 9C 01 give 0x1C + (1 << 7) = 156, the type of a sheet record.
      value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) return value;
    }
    // The last permitted byte still asked for another one; next reports this as a truncated
    // record.
    return std::nullopt;
  }

  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// A wide string of a record (32-bit character count, UTF-16LE) read at `at`; moves `at`
// past it. None when it runs past the record.
std::optional<std::string> wide_string(std::span<const std::uint8_t> d, std::size_t& at) {
  // `at` must not lie past the end, or the subtraction wraps; xlsb_sheets tests this before its
  // first call.
  if (d.size() - at < 4) return std::nullopt;
  const std::uint32_t count = le32(d, at);
  at += 4;
  // This count marks an absent string: it is read as empty, and no characters follow it.
  if (count == 0xFFFFFFFF) return std::string();
  // Dividing what remains avoids doubling a count that comes from the file and could overflow.
  if (count > (d.size() - at) / 2) return std::nullopt;
  std::string out;
  for (std::uint32_t i = 0; i < count; ++i, at += 2) {
    const char32_t unit = static_cast<char32_t>(d[at] | d[at + 1] << 8);
    // Units are converted one at a time, so each half of a surrogate pair becomes a replacement
    // character of its own.
    base::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
  }
  return out;
}

base::Result<std::vector<SheetRef>> xlsb_sheets(const zip::Archive& archive) {
  const std::string workbook = workbook_part(archive, "xl/workbook.bin");
  base::Result<std::string> bytes = read_part(archive, workbook);
  if (!bytes) return base::fail(message("Cannot open the workbook: {}", bytes.error()));
  const std::map<std::string, std::string> targets = relationship_targets(archive, workbook);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  std::vector<SheetRef> out;
  RecordReader records(data);
  for (;;) {
    base::Result<std::optional<Record>> record = records.next();
    if (!record) return base::fail(message("Cannot read the workbook: {}", record.error()));
    if (!*record) break;
    if ((*record)->type != kBrtBundleSh) continue;
    const std::span<const std::uint8_t> p = (*record)->payload;
    std::size_t at = 8;  // sheet state and tab id
    // The id stands before the name, and reading it moves `at` to where the name begins, so the
    // order cannot be changed.
    std::optional<std::string> id = p.size() >= at ? wide_string(p, at) : std::nullopt;
    std::optional<std::string> name = id ? wide_string(p, at) : std::nullopt;
    // One malformed sheet record refuses the workbook, whichever of its two strings was cut short.
    if (!name) return base::fail("Cannot read the workbook: malformed sheet record");
    out.push_back({*name, sheet_part(targets, *id)});
  }
  return out;
}

// Short cell records leave out the column: they stand in the one after the previous cell.
base::Result<void> scan_xlsb_cells(std::span<const std::uint8_t> data, const std::string& sheet_name,
                                   const CellSink& sink) {
  RecordReader records(data);
  std::uint64_t row = 0;
  std::uint64_t next_column = 0;
  for (;;) {
    base::Result<std::optional<Record>> record = records.next();
    if (!record) return base::fail(message("Cannot read sheet '{}': {}", sheet_name, record.error()));
    if (!*record) return base::ok();
    const std::uint32_t type = (*record)->type;
    const std::span<const std::uint8_t> p = (*record)->payload;
    if (type > kBrtShortIsst) continue;
    const bool long_form = type >= kBrtCellBlank && type <= kBrtFmlaError;
    // Only forms that store a number in their first four bytes need them, and le32 relies on this
    // test.
    if ((type == kBrtRowHdr || long_form) && p.size() < 4) {
      return base::fail(message("Cannot read sheet '{}': {}", sheet_name, "truncated cell record"));
    }
    if (type == kBrtRowHdr) {
      // Rows and columns are stored counting from zero here, so nothing is subtracted as it is for
      // XLSX.
      row = le32(p, 0);
      next_column = 0;
      continue;
    }
    const std::uint64_t column = long_form ? le32(p, 0) : next_column;
    // Moves on before the blanks are skipped, because a blank still takes up its column. A long
    // cell at column 4, a short blank and a short value stand at 4, 5 and 6, and the sink hears of
    // 4 and 6.
    next_column = add_sat(column, 1);
    if (type == kBrtCellBlank || type == kBrtShortBlank) continue;
    if (auto checked = sink(row, column); !checked) return checked;
  }
}

base::Result<void> scan_xlsb(const zip::Archive& archive, bool all_sheets, const SheetLimits& limits) {
  base::Result<std::vector<SheetRef>> sheets = xlsb_sheets(archive);
  if (!sheets) return std::move(sheets).take_error();
  return scan_sheets(*sheets, all_sheets, limits,
                     [&](const SheetRef& sheet, const CellSink& sink) -> std::optional<base::Result<void>> {
                       if (sheet.part.empty()) return std::nullopt;
                       const ArchiveLimits archive_limits;
                       // Unlike an XLSX sheet, the part is read whole. The records view these
                       // bytes, which live until the scan returns.
                       base::Result<zip::Bytes> bytes = archive.read_bytes(sheet.part, archive_limits.max_entry_bytes);
                       if (!bytes) return std::nullopt;
                       return scan_xlsb_cells(*bytes, sheet.name, sink);
                     });
}

// ---- XLS -----------------------------------------------------------------------------------

std::string freexl_text(int code) {
  // Each text completes the sentence "Not a valid .xls: ..." in scan_xls; a code without wording
  // of its own is given by number together with advice.
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file could not be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "no workbook stream";
    case FREEXL_CRAFTED_FILE: return "the file is damaged";
    default: return message("it could not be read (error {}): save it again as .xlsx", code);
  }
}

base::Result<void> scan_xls(const std::filesystem::path& path, bool all_sheets, const SheetLimits& limits) {
  // libfreexl reads outside its buffers on a damaged container, so it never sees one.
  switch (richdoc::check_compound_file(path)) {
    case richdoc::CompoundCheck::ok: break;
    case richdoc::CompoundCheck::not_compound: return base::fail("Not a valid .xls: not an Excel 97-2003 workbook");
    case richdoc::CompoundCheck::damaged: return base::fail("Not a valid .xls: the file is damaged");
  }
  richdoc::XlsBook xls;
  if (const int rc = richdoc::XlsBook::open(path, xls); rc != FREEXL_OK) {
    // A missing library says nothing about the file, so it must not be reported as an invalid
    // workbook.
    if (rc == richdoc::kXlsLibraryMissing) return base::fail(richdoc::kXlsLibraryMissingMessage);
    return base::fail(message("Not a valid .xls: {}", freexl_text(rc)));
  }
  const richdoc::FreexlLibrary& xl = *richdoc::freexl_library();  // it opened the book
  unsigned int count = 0;
  if (xl.get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return base::ok();
  for (unsigned int sheet = 0; sheet < count; ++sheet) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    // The sheet must be selected first, as the dimension and cell calls act on the active one. A
    // sheet that fails either call is passed over.
    if (xl.select_active_worksheet(xls.get(), static_cast<unsigned short>(sheet)) == FREEXL_OK &&
        xl.worksheet_dimensions(xls.get(), &rows, &columns) == FREEXL_OK) {
      SheetExtent extent{limits};
      for (unsigned int r = 0; r < rows; ++r) {
        // The counter has the type of `columns`, so it reaches the bound without wrapping even at
        // 65,535.
        for (unsigned short c = 0; c < columns; ++c) {
          FreeXL_CellValue value{};
          // The stated dimensions only bound the loop; empty cells and cells that cannot be read
          // do not widen the box.
          if (xl.get_cell_value(xls.get(), r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL) continue;
          if (auto checked = check_sheet_dimensions(extent, r, r, c, c); !checked) return checked;
        }
      }
    }
    if (!all_sheets) break;
  }
  return base::ok();
}

// ---- ODS --------------------------------------------------------------------------------

// The part's bytes up to the cap; a part larger than the cap is refused, not cut.
base::Result<std::string> read_ods_content(const zip::Archive& archive) {
  // A password set in the spreadsheet program encrypts the parts and says so in the
  // manifest, which itself stays readable.
  if (const base::Result<std::string> manifest = archive.read_string("META-INF/manifest.xml", 1 << 20);
      manifest && manifest->find("encryption-data") != std::string::npos) {
    // Tested before the content is opened, since encrypted content would otherwise be reported as
    // an invalid file. A missing or unreadable manifest does not stop the check.
    return base::fail("The spreadsheet is encrypted or password-protected.");
  }
  base::Result<zip::EntryReader> entry = archive.open_entry(kOdsContent);
  if (!entry) return base::fail(message("Not a valid .ods: {}", entry.error()));
  std::string out;
  std::vector<std::uint8_t> buffer(8192);
  for (;;) {
    base::Result<std::size_t> got = entry->read(buffer);
    if (!got) return base::fail(message("Not a valid .ods: {}", got.error()));
    // A read of zero bytes is the end of the entry, and the only successful way out of the loop.
    if (*got == 0) return out;
    // Tested before the append, so the text held never passes the cap; exactly 104,857,600 bytes
    // are accepted.
    if (out.size() + *got > kMaxOdsContentBytes) {
      return base::fail(message("Archive entry '{}' exceeds the per-entry safety limit of {} MB.", kOdsContent,
                                whole_mb(kMaxOdsContentBytes)));
    }
    out.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

std::string lower_extension(const std::filesystem::path& path) {
  const std::u8string ext = path.extension().u8string();
  const std::string text(ext.begin(), ext.end());
  // Covers a path without an extension, one that ends in a bare dot, and bytes that are no valid
  // UTF-8. The empty result matches no known format.
  if (text.size() < 2 || !base::is_valid_utf8(text)) return {};
  return base::to_lower(std::string_view(text).substr(1));
}

// The start of the last `<row` or `<prefix:row` tag in `text` past `after`, if any.
std::optional<std::size_t> last_row_start(std::string_view text, std::size_t after) {
  const auto is_name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  };
  // Start of the latest match, and at first the end of the text. The window ends two bytes past
  // it, which leaves out that match but allows an earlier one: with `at` at 10 it ends before byte
  // 12, so the next match starts at 9 or earlier.
  std::size_t at = text.size();
  while (at > after + 1) {
    // Searched back no further than `after`: the whole text was searched at every call.
    const std::size_t in_window = text.substr(after, at + 2 - after).rfind("row");
    // A match at the very start of the window has no byte before it in there, and nothing earlier
    // is left to search.
    if (in_window == std::string_view::npos || in_window == 0) return std::nullopt;
    const std::size_t found = after + in_window;
    at = found;
    const std::size_t next = found + 3;
    // The text stops right after "row", so it cannot be told yet whether the name goes on; an
    // earlier tag is looked for instead.
    if (next >= text.size()) continue;
    const char c = text[next];
    // Turns down longer names such as "rowBreaks".
    if (c != ' ' && c != '>' && c != '/' && c != '\t' && c != '\n' && c != '\r') continue;
    if (text[found - 1] == '<') return found - 1;
    // An end tag has "/" before the name and is turned down here. With a prefix, the walk back
    // from the colon stops at the "/" and fails the test for "<" below.
    if (text[found - 1] != ':') continue;
    std::size_t begin = found - 1;
    while (begin > 0 && is_name_char(text[begin - 1])) --begin;
    // Needs at least one prefix character between "<" and the colon.
    if (begin > 0 && begin < found - 1 && text[begin - 1] == '<') return begin - 1;
  }
  return std::nullopt;
}

// Whether the run's last comment or CDATA section has no end after it: a cut there would
// split it. Both open with "<!", and "!" is rare in a sheet, so one forward search for it
// finds them, where searching back for each opening compared at every byte.
bool ends_inside_comment_or_cdata(std::string_view run) {
  constexpr std::string_view kComment = "<!--", kCdata = "<![CDATA[";
  std::size_t comment = std::string_view::npos, cdata = std::string_view::npos;
  for (std::size_t bang = run.find('!'); bang != std::string_view::npos; bang = run.find('!', bang + 1)) {
    // Neither opening can start here, as "<" would have to stand before the run.
    if (bang == 0) continue;
    const std::string_view from = run.substr(bang - 1);
    if (from.starts_with(kComment)) comment = bang - 1;
    if (from.starts_with(kCdata)) cdata = bang - 1;
  }
  // The closing mark is sought after the whole opening, so the dashes of "<!-->" are not counted
  // twice. An opening that is really text inside the other kind of section can give a false yes,
  // which only delays the cut and makes the run longer.
  const auto unclosed = [&](std::size_t opened, std::string_view open, std::string_view close) {
    return opened != std::string_view::npos && run.find(close, opened + open.size()) == std::string_view::npos;
  };
  return unclosed(comment, kComment, "-->") || unclosed(cdata, kCdata, "]]>");
}

// Bytes asked for per read, 256 KiB; a run grows by further chunks until it can be cut.
constexpr std::size_t kStreamChunk = 1 << 18;

}  // namespace

base::Result<SheetEventStream> SheetEventStream::open(const zip::Archive& archive, std::string_view part,
                                                      std::uint64_t max_bytes) {
  // Only opens the entry: the first bytes are read by the first call of next.
  base::Result<zip::EntryReader> entry = archive.open_entry(part);
  if (!entry) return std::move(entry).take_error();
  return SheetEventStream(std::move(*entry), max_bytes);
}

base::Result<void> SheetEventStream::fill() {
  const std::size_t old = buffer_.size();
  // Growing may move the buffer, so no view into it may be in use here. The names in open_ meet
  // this, because they were moved to carried_ after the previous run.
  buffer_.resize(old + kStreamChunk);
  base::Result<std::size_t> got =
      entry_.read({reinterpret_cast<std::uint8_t*>(buffer_.data()) + old, kStreamChunk});
  // Cuts off the part that was not filled, or all of it after a failure, so padding never reaches
  // the XML reader.
  buffer_.resize(old + (got ? *got : 0));
  if (!got) return std::move(got).take_error();
  if (*got == 0) at_end_ = true;
  // Measured on everything the entry has produced, not on the buffer, which shrinks whenever a run
  // is done.
  if (entry_.produced() > max_bytes_) return base::fail("ZIP entry is larger than allowed");
  return base::ok();
}

// The reader's "at byte N" counts from the start of the run; the part's offset reads better.
std::string SheetEventStream::in_part(const std::string& failure) const {
  constexpr std::string_view kAt = " at byte ";
  // Searched from the end, since the text before the position may contain the same words.
  const std::size_t found = failure.rfind(kAt);
  if (found == std::string::npos) return failure;
  const std::optional<std::uint64_t> offset = base::parse_u64(std::string_view(failure).substr(found + kAt.size()));
  if (!offset) return failure;
  // With 262,000 bytes consumed, "at byte 40" becomes "at byte 262040".
  return failure.substr(0, found + kAt.size()) + std::to_string(consumed_ + *offset);
}

// The reader sees one run at a time, so the end tags are matched here across runs.
base::Result<void> SheetEventStream::check_end(const xml::Event& event) {
  if (event.is(xml::EventKind::Start)) {
    // The name is a view into the current run, good only until carry_open_names is called.
    // Self-closing elements are neither pushed nor popped.
    open_.push_back(event.name);
  } else if (event.is(xml::EventKind::End)) {
    const std::uint64_t at = consumed_ + event.begin;
    if (open_.empty()) return base::fail(message("end tag </{}> without a start tag at byte {}", event.name, at));
    // Compares full names with their prefixes, so the two tags must be spelled alike.
    if (open_.back() != event.name) {
      return base::fail(
          message("end tag </{}> does not match start tag <{}> at byte {}", event.name, open_.back(), at));
    }
    open_.pop_back();
  }
  return base::ok();
}

// The names still open point into the run about to be dropped: they move to a string of
// their own, a few names a run, where copying each element's name cost at every event.
void SheetEventStream::carry_open_names() {
  std::vector<char> carried;
  for (const std::string_view name : open_) carried.insert(carried.end(), name.begin(), name.end());
  // Replaced only after the copy is complete, because names left from earlier runs still point
  // into the old storage.
  carried_ = std::move(carried);
  std::size_t at = 0;
  for (std::string_view& name : open_) {
    // Lengths do not change, so each view is rebuilt from a running offset: "worksheet" at 0, then
    // "sheetData" at 9.
    name = std::string_view(carried_.data() + at, name.size());
    at += name.size();
  }
}

// Handles one run and returns true, so it is called again until it returns false. The last run
// also returns true, and only the call after it returns false. After a failure the flags name the
// cause and the stream should not be continued.
base::Result<bool> SheetEventStream::next(const Sink& sink) {
  if (done_) return false;
  for (;;) {
    if (!at_end_) {
      if (auto filled = fill(); !filled) return std::move(filled).take_error();
    }
    // At the end of the part all that is left forms the last run, rows or not.
    const std::optional<std::size_t> cut = at_end_ ? std::optional<std::size_t>(buffer_.size())
                                                   : last_row_start(buffer_, min_cut_);
    // A cut at zero would make an empty run and no progress, so more is read first.
    if (!at_end_ && (!cut || *cut == 0)) {
      // No row starts in what is held but the one it opens with: the next search looks only
      // at what comes, less the few bytes a row's start may span, else a part of white space
      // is searched again at every chunk.
      constexpr std::size_t kRowStartSpan = 4;
      // The last four bytes can be "<row" or ":row" with the deciding byte still to come. Keeping
      // all four places the match one past the window's start, where last_row_start accepts it; a
      // prefix before the colon is found by walking back beyond the window.
      if (buffer_.size() > kRowStartSpan) min_cut_ = std::max(min_cut_, buffer_.size() - kRowStartSpan);
      continue;
    }
    const std::string_view run(buffer_.data(), *cut);
    if (!at_end_ && ends_inside_comment_or_cdata(run)) {
      // The cut lies inside an open section, so earlier positions need no second search; the next
      // one starts here with more text.
      min_cut_ = *cut;
      continue;
    }
    xml::Reader reader(run, {.check_end_names = false});
    for (;;) {
      base::Result<xml::Event> event = reader.next();
      if (!event) {
        xml_failed_ = true;
        return base::fail(in_part(event.error()));
      }
      if (event->is(xml::EventKind::Eof)) break;
      // A mismatched tag also counts as an XML failure. Its message already holds the offset in
      // the part, so it does not go through in_part.
      if (auto matched = check_end(*event); !matched) {
        xml_failed_ = true;
        return std::move(matched).take_error();
      }
      // The event points into the run, so a sink must copy whatever it wants to keep after the
      // call.
      if (auto handled = sink(*event); !handled) {
        sink_failed_ = true;
        return std::move(handled).take_error();
      }
    }
    // Has to come before the erase, which shifts the bytes that the open names point to.
    carry_open_names();
    consumed_ += *cut;
    buffer_.erase(0, *cut);
    min_cut_ = 0;
    // Set only once the final run has been handled, so its events are not lost.
    done_ = at_end_;
    return true;
  }
}

base::Result<std::optional<SheetExtent>> measure_first_sheet(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  if (ext != "xlsx" && ext != "xlsm") {
    // Formats other than XLSX and XLSM get the same check on their first sheet but give no box, so
    // an empty result does not mean an empty sheet.
    if (auto checked = check_spreadsheet_limits(path, false); !checked) return std::move(checked).take_error();
    return std::optional<SheetExtent>();
  }
  // open_zip_guarded tests the size too; doing it here first lets the message begin with a capital
  // letter.
  if (auto sized = check_file_size(path, kMaxSourceBytes, "Spreadsheet"); !sized) return std::move(sized).take_error();
  base::Result<zip::Archive> archive = open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  std::optional<SheetExtent> extent;
  if (auto scanned = scan_xlsx(*archive, false, SheetLimits(), extent); !scanned) {
    return std::move(scanned).take_error();
  }
  // Stays empty when the first sheet has no counted cell or could not be opened.
  return extent;
}

// Names the first sheet and hands over the opened archive, so that a caller need not open it
// again. No cell is measured here: only the file size, the archive and the workbook part are
// checked.
base::Result<GuardedFirstSheet> open_guarded_first_sheet(const std::filesystem::path& path) {
  if (auto sized = check_file_size(path, kMaxSourceBytes, "Spreadsheet"); !sized) return std::move(sized).take_error();
  base::Result<zip::Archive> archive = open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  base::Result<std::vector<SheetRef>> sheets = xlsx_sheets(*archive);
  if (!sheets) return std::move(sheets).take_error();
  // The sheets were listed before this move, since afterwards the local archive is spent. Name and
  // part stay empty for a workbook without sheets.
  GuardedFirstSheet first{std::move(*archive), {}, {}};
  if (!sheets->empty()) {
    first.name = sheets->front().name;
    first.part = sheets->front().part;
  }
  return first;
}

// Bounds are zero-based and inclusive, with first not above last. The box is widened before the
// limits are tested, so it stays widened after a refusal.
base::Result<void> check_sheet_dimensions(SheetExtent& extent, std::uint64_t first_row, std::uint64_t last_row,
                                          std::uint64_t first_column, std::uint64_t last_column) {
  extent.min_row = std::min(extent.min_row, first_row);
  extent.max_row = std::max(extent.max_row, last_row);
  extent.min_column = std::min(extent.min_column, first_column);
  extent.max_column = std::max(extent.max_column, last_column);
  const SheetLimits& limits = extent.sheet_limits;
  const std::uint64_t rows = add_sat(extent.max_row - extent.min_row, 1);
  const std::uint64_t columns = add_sat(extent.max_column - extent.min_column, 1);
  if (rows > limits.max_rows) {
    return base::fail(
        message("Spreadsheet spans {} rows, exceeding the safety limit of {} rows.", rows, limits.max_rows));
  }
  if (columns > limits.max_columns) {
    return base::fail(message("Spreadsheet spans {} columns, exceeding the safety limit of {} columns.", columns,
                              limits.max_columns));
  }
  // The area of the box counts, not the filled cells: one cell at row 0, column 0 and another at
  // row 999,999, column 9 span 1,000,000 x 10 = 10,000,000 cells.
  const std::uint64_t cells = mul_sat(rows, columns);
  if (cells > limits.max_cells) {
    return base::fail(message("Spreadsheet's used area is {} x {} = {} cells, exceeding the safety limit of {} cells.",
                              rows, columns, cells, limits.max_cells));
  }
  return base::ok();
}

std::uint64_t read_repeat_count(const xml::Event& element, std::string_view attribute) {
  const std::optional<xml::Attribute> found = element.attributes().find(attribute);
  // The raw value is parsed without decoding, after a check that it is text. Whatever cannot be
  // read counts as 1, and so does zero, so callers may subtract one from the end of a repeat.
  if (!found || !base::is_valid_utf8(found->raw_value)) return 1;
  const std::optional<std::uint64_t> value = base::parse_u64(base::trim_white_space(found->raw_value));
  return value && *value != 0 ? *value : 1;
}

base::Result<void> guard_ods_content(xml::Reader& reader, const SheetLimits& limits) {
  SheetExtent extent{limits};
  bool in_table = false;
  bool in_row = false;
  std::uint64_t next_row = 0;
  std::uint64_t row_first = 0;
  std::uint64_t row_repeat = 1;
  std::uint64_t column = 0;
  std::uint64_t row_extent = 0;
  std::uint64_t expanded = 0;
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event) return base::fail(kOdsUnreadable);
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) return base::ok();
    // Only the first table is measured: the function returns successfully at the first end tag of
    // a table.
    if (e.is(xml::EventKind::Start) && e.name == "table:table" && !in_table) {
      in_table = true;
    } else if (e.opens() && e.name == "table:table-row" && in_table) {
      row_repeat = read_repeat_count(e, "table:number-rows-repeated");
      row_first = next_row;
      // Moves on by the full repeat even when the row turns out empty, so later rows keep their
      // true position.
      next_row = add_sat(next_row, row_repeat);
      column = 0;
      row_extent = 0;
      in_row = true;
    } else if (e.opens() && (e.name == "table:table-cell" || e.name == "table:covered-table-cell") && in_row) {
      const std::uint64_t count = read_repeat_count(e, "table:number-columns-repeated");
      // An element with content or a value type counts. A self-closing filler repeated 1,016 times
      // only moves the column on, so trailing formatting does not widen the box.
      const bool counts = e.is(xml::EventKind::Start) || e.attributes().find("office:value-type").has_value();
      const std::uint64_t column_end = add_sat(column, count);
      if (counts) {
        // The repeat is at least 1, so the subtraction does not wrap. A row at 10 repeated 5 times
        // ends at 14.
        const std::uint64_t last_row = add_sat(row_first, row_repeat) - 1;
        if (auto checked = check_sheet_dimensions(extent, row_first, last_row, column, column_end - 1); !checked) {
          return checked;
        }
        // Ends at the last counting cell, so fillers after it are left out, while those before it
        // are included.
        row_extent = column_end;
      }
      column = column_end;
    } else if (e.is(xml::EventKind::End) && e.name == "table:table-row" && in_table) {
      // Added once per row element and counted from column zero, unlike the box, which starts at
      // its leftmost cell. A hundred rows with a single cell in column 500 make a box of 100 cells
      // but add 501 each, 50,100 in all.
      expanded = add_sat(expanded, row_extent);
      if (expanded > limits.max_cells) {
        return base::fail(message("Spreadsheet expands beyond the safety limit of {} cells.", limits.max_cells));
      }
      in_row = false;
    } else if (e.is(xml::EventKind::End) && e.name == "table:table" && in_table) {
      return base::ok();
    }
  }
}

// Takes its limits from the caller and reads the package as XLSB whatever its extension.
base::Result<void> guard_xlsb_dimensions(const std::filesystem::path& path, bool all_sheets,
                                         const SheetLimits& limits) {
  base::Result<zip::Archive> archive = open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  return scan_xlsb(*archive, all_sheets, limits);
}

base::Result<void> check_spreadsheet_limits(const std::filesystem::path& path, bool all_sheets) {
  const SheetLimits limits;
  const std::string ext = lower_extension(path);
  // Applies to every extension, including those that are not examined further.
  if (auto sized = check_file_size(path, kMaxSourceBytes, "Spreadsheet"); !sized) return sized;
  // Has to branch off before the archive is opened, since an XLS file is no ZIP.
  if (ext == "xls") return scan_xls(path, all_sheets, limits);
  if (ext != "ods" && ext != "xlsx" && ext != "xlsm" && ext != "xlsb") return base::ok();

  base::Result<zip::Archive> archive = open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  if (ext == "xlsb") return scan_xlsb(*archive, all_sheets, limits);
  if (ext != "ods") {
    std::optional<SheetExtent> unused;
    return scan_xlsx(*archive, all_sheets, limits, unused);
  }

  // all_sheets makes no difference for this format, as guard_ods_content stops after the first
  // table.
  base::Result<std::string> content = read_ods_content(*archive);
  if (!content) return std::move(content).take_error();
  xml::Reader reader(*content);
  return guard_ods_content(reader, limits);
}

// Counts the rows and cells that hold something instead of the area they span, so a few cells far
// apart pass here that the box would refuse. Columns have no limit of their own.
base::Result<void> check_printed_spreadsheet_limits(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  // Other formats fall back to the box check, over all sheets where the format's scanner supports
  // that.
  if (ext != "xlsx" && ext != "xlsm") return check_spreadsheet_limits(path, true);
  if (auto sized = check_file_size(path, kMaxSourceBytes, "Spreadsheet"); !sized) return sized;
  base::Result<zip::Archive> archive = open_zip_guarded(path, "spreadsheet");
  if (!archive) return std::move(archive).take_error();
  base::Result<std::vector<SheetRef>> sheets = xlsx_sheets(*archive);
  if (!sheets) return std::move(sheets).take_error();
  const SheetLimits limits;
  for (const SheetRef& sheet : *sheets) {
    // Declared inside the loop, so the limits hold for each sheet and not for the workbook's
    // total.
    std::unordered_set<std::uint64_t> rows;
    std::optional<std::uint64_t> last_row;
    std::uint64_t cells = 0;
    const CellSink sink = [&](std::uint64_t row, std::uint64_t) -> base::Result<void> {
      // A row's cells come together: its number is looked up once, not once a cell.
      if (row != last_row) rows.insert(row);
      // The set still decides what is new: a row that comes back later is looked up again but not
      // counted twice.
      last_row = row;
      // Cells in rows 0 and 1,000,000 make two rows here, where the box would span 1,000,001.
      if (rows.size() > limits.max_rows) {
        return base::fail(message("Spreadsheet holds {} rows, exceeding the safety limit of {} rows.", rows.size(),
                                  limits.max_rows));
      }
      if (++cells > limits.max_cells) {
        return base::fail(message("Spreadsheet holds {} cells, exceeding the safety limit of {} cells.", cells,
                                  limits.max_cells));
      }
      return base::ok();
    };
    // As in the other scan, a sheet that cannot be opened is passed over, and only a reported
    // failure ends the check.
    if (std::optional<base::Result<void>> scanned = scan_xlsx_part(*archive, sheet, sink); scanned && !*scanned) {
      return std::move(*scanned);
    }
  }
  return base::ok();
}

}  // namespace qv::convert::guards
