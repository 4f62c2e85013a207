// The first worksheet of a binary workbook (XLSB): the same package as XLSX with
// record streams in place of the XML parts.
#include <bit>
#include <map>

#include "convert/richdoc/tables/biff12.h"
#include "convert/richdoc/tables/sheet_formats.h"

namespace qv::convert::richdoc {
namespace {

// Reads the first worksheet of an XLSB package into a SheetGrid, and also gives the workbook's
// sheet count and epoch. A part is loaded whole and walked record by record; a callback handles
// the record types it knows and lets the others pass. The sheet reader hands open_first_sheet
// three callbacks, for sheet ids, shared strings and styles, then uses the resulting tables and
// the epoch to turn cell records into values. Failures travel up as results, so the first
// malformed record ends the read.
enum Record : std::uint32_t {
  // Row and cell records take the values 0 to 11 without a gap; read_sheet relies on this when it
  // uses kFormulaError as its upper bound.
  kRowHeader = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellString = 6,
  kCellSharedString = 7,
  kFormulaString = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kFormulaError = 11,
  kSharedStringItem = 19,
  kNumberFormat = 44,
  kCellStyle = 47,
  kBeginSheetData = 145,
  kWorkbookProp = 153,
  kEndSheetData = 146,
  kBundleSheet = 156,
  kBeginCellStyles = 617,
  kEndCellStyles = 618,
};

base::Error malformed() { return base::fail("Malformed record in the binary workbook."); }

// Calls on_record for each record in stream order and stops at the first failure, whether it comes
// from the reader or from the callback.
template <class OnRecord>
base::Result<void> each_record(std::span<const std::uint8_t> bytes, OnRecord&& on_record) {
  Biff12Reader reader(bytes);
  for (;;) {
    base::Result<std::optional<Biff12Record>> record = reader.next();
    if (!record) return std::move(record).take_error();
    // A successful result holding no record marks the end of the stream, unlike the failed result
    // handled above.
    if (!*record) return base::ok();
    if (auto handled = on_record(**record); !handled) return handled;
  }
}

base::Result<zip::Bytes> read_part(const zip::Archive& archive, const std::string& part) {
  return archive.read_bytes(part, kMaxPartBytes);
}

// Collects the ids in the order of the workbook's sheet records. One unreadable id fails the whole
// list, so no sheet silently drops out and shifts the others.
base::Result<std::vector<std::string>> sheet_ids(const zip::Archive& archive, const std::string& workbook) {
  base::Result<zip::Bytes> bytes = read_part(archive, workbook);
  if (!bytes) return std::move(bytes).take_error();
  std::vector<std::string> ids;
  auto walked = each_record(*bytes, [&](const Biff12Record& record) -> base::Result<void> {
    if (record.type != kBundleSheet) return base::ok();
    Biff12Fields fields(record.data);
    // Both values are read only to move the reader on to the id that follows them.
    fields.u32();  // visibility
    fields.u32();  // tab id
    const std::optional<std::string> id = fields.wide_string();
    if (!id) return malformed();
    ids.push_back(*id);
    return base::ok();
  });
  if (!walked) return std::move(walked).take_error();
  return ids;
}

base::Result<SharedStrings> read_shared_strings(const zip::Archive& archive, const std::string& part) {
  SharedStrings strings;
  // A workbook without this part is valid, for instance one holding only numbers, and gets an
  // empty table.
  if (!archive.find(part)) return strings;
  base::Result<zip::Bytes> bytes = read_part(archive, part);
  if (!bytes) return std::move(bytes).take_error();
  auto walked = each_record(*bytes, [&](const Biff12Record& record) -> base::Result<void> {
    if (record.type != kSharedStringItem) return base::ok();
    Biff12Fields fields(record.data);
    fields.u8();  // rich-text and phonetic flags; the runs follow the text
    const std::optional<std::string> text = fields.wide_string();
    if (!text) return malformed();
    // Cells refer to shared strings by position, so items must be added in stream order with none
    // skipped.
    strings.add(*text);
    return base::ok();
  });
  if (!walked) return std::move(walked).take_error();
  return strings;
}

base::Result<DateStyles> read_styles(const zip::Archive& archive, const std::string& part) {
  if (!archive.find(part)) return DateStyles();
  base::Result<zip::Bytes> bytes = read_part(archive, part);
  if (!bytes) return std::move(bytes).take_error();
  std::map<std::uint32_t, std::string> custom;
  std::vector<std::uint32_t> xf_formats;
  // The same record type also describes the parent styles, which lie outside this section.
  // Counting those would shift the positions that cells use to refer to their style.
  bool in_cell_styles = false;
  auto walked = each_record(*bytes, [&](const Biff12Record& record) -> base::Result<void> {
    Biff12Fields fields(record.data);
    if (record.type == kBeginCellStyles) in_cell_styles = true;
    if (record.type == kEndCellStyles) in_cell_styles = false;
    if (record.type == kNumberFormat) {
      const std::optional<std::uint16_t> id = fields.u16();
      const std::optional<std::string> code = fields.wide_string();
      if (!id || !code) return malformed();
      custom[*id] = *code;
    } else if (record.type == kCellStyle && in_cell_styles) {
      fields.u16();  // parent style
      // A record too short to hold the format id still adds an entry, with format 0, so that later
      // styles keep their positions.
      xf_formats.push_back(fields.u16().value_or(0));
    }
    return base::ok();
  });
  if (!walked) return std::move(walked).take_error();
  return DateStyles(custom, xf_formats);
}

// A number stored in 30 bits: an integer or the top of a double, optionally × 100.
SheetCell rk_value(std::uint32_t rk) {
  // Bit 0 says the number was stored times 100, bit 1 that it is an integer. For example, 49383 is
  // 12345 * 4 + 3, so both bits are set and the result is 12345 / 100 = 123.45.
  const bool times_100 = (rk & 1) != 0;
  if ((rk & 2) != 0) {
    // The shift is done on the signed value to keep the sign: 0xFFFFFFFE is -2 as a signed integer
    // and gives -1.
    const std::int32_t n = std::bit_cast<std::int32_t>(rk) >> 2;
    if (!times_100) return std::int64_t{n};
    return static_cast<double>(n) / 100.0;
  }
  // The flag bits are cleared and the rest becomes the upper half of a double, with the lower half
  // zero: 0x3FF00000 gives 1.0, and 0x3FF00001 gives 0.01.
  const double x = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
  return times_100 ? x / 100.0 : x;
}

// Only numbers turn into dates. Text, booleans and errors in a date-formatted cell keep their own
// type.
SheetCell as_date_if(SheetCell cell, bool is_date, bool epoch_1904) {
  if (!is_date) return cell;
  if (const auto* n = std::get_if<std::int64_t>(&cell)) return SheetDate{static_cast<double>(*n), epoch_1904};
  if (const auto* x = std::get_if<double>(&cell)) return SheetDate{*x, epoch_1904};
  return cell;
}

// Expects the fields to stand just past the column and style, which read_sheet has already taken.
// A value cut short is an error, while an unlisted type gives an empty cell.
base::Result<SheetCell> cell_value(std::uint32_t type, Biff12Fields& fields, const SharedStrings& strings) {
  switch (type) {
    case kCellRk: {
      const std::optional<std::uint32_t> rk = fields.u32();
      if (!rk) return malformed();
      return rk_value(*rk);
    }
    case kCellReal:
    case kFormulaNumber: {
      const std::optional<double> x = fields.f64();
      if (!x) return malformed();
      return SheetCell(*x);
    }
    case kCellBool:
    case kFormulaBool: {
      const std::optional<std::uint8_t> b = fields.u8();
      if (!b) return malformed();
      return SheetCell(*b != 0);
    }
    case kCellError:
    case kFormulaError: {
      const std::optional<std::uint8_t> code = fields.u8();
      if (!code) return malformed();
      return SheetCell(SheetError{sheet_error_text(*code)});
    }
    case kCellString:
    case kFormulaString: {
      std::optional<std::string> text = fields.wide_string();
      if (!text) return malformed();
      return SheetCell(std::move(*text));
    }
    case kCellSharedString: {
      const std::optional<std::uint32_t> index = fields.u32();
      if (!index) return malformed();
      const std::string* text = strings.find(*index);
      // An index beyond the table marks this one cell as unread instead of failing the whole
      // sheet.
      if (text == nullptr) return SheetCell(SheetUnread{});
      return SheetCell(*text);
    }
    default:
      return SheetCell();
  }
}

base::Result<SheetGrid> read_sheet(std::span<const std::uint8_t> bytes, const SharedStrings& strings,
                                   const DateStyles& styles, bool epoch_1904) {
  SheetGrid grid;
  bool in_data = false;
  std::uint32_t row = 0;
  auto walked = each_record(bytes, [&](const Biff12Record& record) -> base::Result<void> {
    if (record.type == kBeginSheetData) in_data = true;
    if (record.type == kEndSheetData) in_data = false;
    // Type numbers alone are not enough to go by: records count as rows and cells only between the
    // begin and end markers.
    if (!in_data || record.type > kFormulaError) return base::ok();
    Biff12Fields fields(record.data);
    if (record.type == kRowHeader) {
      const std::optional<std::uint32_t> r = fields.u32();
      if (!r || *r >= kSheetMaxRows) return malformed();
      // Cell records carry a column but no row, so the row stays in force until the next row
      // header.
      row = *r;
      return base::ok();
    }
    // A blank cell carries only formatting, so it leaves nothing in the grid.
    if (record.type == kCellBlank) return base::ok();
    const std::optional<std::uint32_t> col = fields.u32();
    const std::optional<std::uint32_t> style = fields.u32();
    if (!col || !style || *col >= kSheetMaxCols) return malformed();
    base::Result<SheetCell> value = cell_value(record.type, fields, strings);
    if (!value) return std::move(value).take_error();
    // The style index is the low 24 bits of the field, so 0x01000005 refers to style 5. It has to
    // be masked before the lookup, as the top byte holds other data.
    grid.add(row, *col, as_date_if(std::move(value).value(), styles.is_date(*style & 0xFFFFFF), epoch_1904));
    return base::ok();
  });
  if (!walked) return std::move(walked).take_error();
  grid.finish();
  return grid;
}

}  // namespace

// Also used for XLS formula errors. A code not listed here reads as "#N/A".
std::string sheet_error_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2B: return "#DATA!";
    default: return "#N/A";
  }
}

base::Result<WorkbookFacts> read_xlsb_workbook_facts(const zip::Archive& archive) {
  base::Result<std::string> workbook = kestrevane::parser::xlsx::workbook::workbook_part(archive, "xl/workbook.bin");
  if (!workbook) return std::move(workbook).take_error();
  base::Result<zip::Bytes> bytes = read_part(archive, *workbook);
  if (!bytes) return std::move(bytes).take_error();
  WorkbookFacts facts;
  auto walked = each_record(*bytes, [&](const Biff12Record& record) -> base::Result<void> {
    if (record.type == kBundleSheet) ++facts.sheets;
    if (record.type == kWorkbookProp) {
      Biff12Fields fields(record.data);
      const std::optional<std::uint32_t> flags = fields.u32();
      // Bit 0 selects the 1904 epoch: flags of 3 set it, flags of 2 do not. A record too short for
      // the flags means the 1900 epoch, not an error.
      facts.epoch_1904 = flags && (*flags & 1) != 0;
    }
    return base::ok();
  });
  if (!walked) return std::move(walked).take_error();
  return facts;
}

base::Result<SheetGrid> read_xlsb_first_sheet(const zip::Archive& archive) {
  base::Result<FirstSheet> first =
      open_first_sheet(archive, "xl/workbook.bin", {.sheet_ids = sheet_ids, .shared_strings = read_shared_strings,
                                                    .styles = read_styles});
  if (!first) return std::move(first).take_error();
  base::Result<zip::Bytes> sheet = read_part(archive, first->part);
  if (!sheet) return std::move(sheet).take_error();
  // The epoch is kept in the workbook part, not in the sheet, so it must be known before the cells
  // are read: dates take it along as they are built.
  base::Result<WorkbookFacts> facts = read_xlsb_workbook_facts(archive);
  if (!facts) return std::move(facts).take_error();
  return read_sheet(*sheet, first->strings, first->styles, facts->epoch_1904);
}

}  // namespace qv::convert::richdoc
