// The first worksheet of a legacy binary workbook (XLS), through libfreexl.

#include <memory>
#include <string>
#include <variant>

#include "convert/richdoc/tables/compound_file.h"
#include "convert/richdoc/tables/freexl_library.h"
#include "convert/common/message.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/richdoc/tables/xls_book.h"

namespace qv::convert::richdoc {
namespace {

// Turns the first worksheet of an XLS file into a SheetGrid, or counts the sheets of one. Both
// entry points check the container first, then open an XlsBook and query its handle through the
// library's function table. Reading fills the grid in two passes, first with what the library
// returns cell by cell, then with the formula results taken from the file, and the grid is
// finished after both. A library code other than FREEXL_OK ends the work and becomes a message
// here.
std::string freexl_error(int code) {
  switch (code) {
    case kXlsLibraryMissing: return kXlsLibraryMissingMessage;
    case FREEXL_FILE_NOT_FOUND: return "The XLS file could not be opened for reading.";
    case FREEXL_INSUFFICIENT_MEMORY: return "Not enough memory to read the XLS file.";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "Not a valid XLS file: its container header is broken.";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "Not a valid XLS file: it holds no workbook.";
    case FREEXL_CRAFTED_FILE: return "Not a valid XLS file: it is severely damaged.";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return "The XLS file uses a text encoding that cannot be read.";
    // What the library does not say more of: a spreadsheet program can still open most such
    // files, and its own save is one this reader takes.
    default:
      return message(
          "Couldn't read this XLS file (error {}): open it in a spreadsheet program and save it again as .xlsx.", code);
  }
}

// The library writes dates as "YYYY-MM-DD", times as "HH:MM:SS" and both with a space
// between, from the workbook's own epoch: ISO 8601 wants a "T" there.
SheetCell date_cell(const FreeXL_CellValue& value) {
  std::string text = value.value.text_value == nullptr ? "" : value.value.text_value;
  // The size test keeps index 10 in range. "2024-03-05 14:30:00" has its space there and becomes
  // "2024-03-05T14:30:00"; plain dates and times pass unchanged.
  if (value.type == FREEXL_CELL_DATETIME && text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return SheetIsoText{std::move(text)};
}

// Kinds not listed, FREEXL_CELL_NULL among them, give an empty cell. Formula cells come through
// that way and get their value in add_formula_results.
SheetCell cell_of(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT: return std::int64_t{value.value.int_value};
    case FREEXL_CELL_DOUBLE: return value.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return std::string(value.value.text_value == nullptr ? "" : value.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return date_cell(value);
    default: return {};
  }
}

// Merges several lambdas into one callable, so that std::visit picks the one matching the type
// held by the variant.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// The library leaves formula cells empty: their last results come from the file itself.
void add_formula_results(const XlsFormulaCells& formulas, bool epoch_1904, SheetGrid& grid) {
  const DateStyles styles(formulas.formats, formulas.xf_formats);
  for (const XlsFormulaResult& cell : formulas.cells) {
    SheetCell value = std::visit(
        Overload{[&](double x) -> SheetCell {
                   // The file stores a date as a plain number, so only the cell's format record
                   // tells it apart. The epoch goes along because serial 1 means 1900-01-01 in one
                   // system and 1904-01-02 in the other.
                   if (styles.is_date(cell.xf)) return SheetDate{x, epoch_1904};
                   return x;
                 },
                 [](bool b) -> SheetCell { return b; },
                 [](const std::string& text) -> SheetCell { return text; },
                 [](XlsErrorCode e) -> SheetCell { return SheetError{sheet_error_text(e.code)}; }},
        cell.value);
    grid.add(cell.row, cell.col, std::move(value));
  }
}

}  // namespace

base::Result<std::size_t> count_xls_sheets(const std::filesystem::path& path) {
  // Here a file that is no compound file and a damaged one give the same message;
  // read_xls_first_sheet tells them apart.
  if (check_compound_file(path) != CompoundCheck::ok) return base::fail(freexl_error(FREEXL_CRAFTED_FILE));
  // The sheet list alone, without the cells.
  XlsBook book;
  if (const int opened = XlsBook::open(path, book, true); opened != FREEXL_OK) return base::fail(freexl_error(opened));
  const FreexlLibrary& xl = *freexl_library();  // it opened the book
  unsigned int sheets = 0;
  if (const int got = xl.get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  return std::size_t{sheets};
}

base::Result<SheetGrid> read_xls_first_sheet(const std::filesystem::path& path) {
  switch (check_compound_file(path)) {
    case CompoundCheck::ok: break;
    case CompoundCheck::not_compound: return base::fail(freexl_error(FREEXL_CFBF_INVALID_SIGNATURE));
    case CompoundCheck::damaged: return base::fail(freexl_error(FREEXL_CRAFTED_FILE));
  }
  XlsBook book;
  if (const int opened = XlsBook::open(path, book); opened != FREEXL_OK) return base::fail(freexl_error(opened));
  const FreexlLibrary& xl = *freexl_library();  // it opened the book
  unsigned int sheets = 0;
  if (const int got = xl.get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  if (sheets == 0) return base::fail("Workbook has no sheets");
  unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
  if (const int got = xl.get_info(book.get(), FREEXL_BIFF_DATEMODE, &date_mode); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  // This reads the file itself, not the open book. Getting nothing is no error: sheet 0 is read
  // and formula cells stay empty.
  const std::optional<XlsFormulaCells> formulas = read_xls_formula_cells(path);
  const unsigned sheet = formulas ? formulas->worksheet : 0;
  // The sheet number comes from a separate reading of the file, so it is checked against the
  // library's count: with 3 sheets only 0 to 2 pass.
  if (sheet >= sheets) return base::fail("Workbook has no sheets");
  // The dimensions and cell calls below work on the active worksheet, so this selection has to
  // come before them.
  if (const int got = xl.select_active_worksheet(book.get(), static_cast<unsigned short>(sheet)); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (const int got = xl.worksheet_dimensions(book.get(), &rows, &cols); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  SheetGrid grid;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue value{};
      if (const int got = xl.get_cell_value(book.get(), r, c, &value); got != FREEXL_OK) {
        return base::fail(freexl_error(got));
      }
      // A null cell that held empty text in the source goes in as an empty string, which keeps it
      // distinct from a cell with no content.
      grid.add(r, c, value.type == FREEXL_CELL_NULL && book.holds_empty_text(sheet, r, c) ? SheetCell(std::string()) : cell_of(value));
    }
  }
  // The epoch matters only for formula results, since the library has already turned its own dates
  // into text.
  if (formulas) add_formula_results(*formulas, date_mode == FREEXL_BIFF_DATEMODE_1904, grid);
  grid.finish();
  return grid;
}

}  // namespace qv::convert::richdoc
