// The first worksheet of an XLSX or XLSM package.
#include <optional>

#include "base/number_parse.h"
#include "convert/common/message.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/guards/sheet_guard.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_cell_typing.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/reader.h"

namespace qv::convert::richdoc {
namespace {

namespace xml = kestrevane::xml;
namespace parser = kestrevane::parser;
using parser::xlsx::workbook::StringItemText;
using parser::xlsx::workbook::XlsxCellType;


// False when the text does not decode (a reference to an entity the file declares
// itself, say): nothing is appended.
bool append_text(const xml::Event& event, std::string& out) {
  const std::optional<xml::Decoded> text = event.text();
  if (!text) return false;
  out += text->view();
  return true;
}

// Walks every event of a part, stopping at the first reader error.
template <class OnEvent>
base::Result<void> walk(std::string_view text, OnEvent&& on_event) {
  // The callback returns nothing and cannot end the walk early, so it also sees the events after
  // the one it was looking for.
  xml::Reader reader(text, {.check_end_names = false});
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event) return std::move(event).take_error();
    if (event->is(xml::EventKind::Eof)) return base::ok();
    on_event(*event);
  }
}

base::Result<std::string> read_part(const zip::Archive& archive, const std::string& part) {
  return archive.read_string(part, kMaxPartBytes);
}

// A package without this part is valid and gives an empty table; a part that is there but cannot
// be read fails the whole sheet.
base::Result<SharedStrings> read_shared_strings(const zip::Archive& archive, const std::string& part) {
  if (!archive.find(part)) return SharedStrings();
  base::Result<std::string> text = read_part(archive, part);
  if (!text) return std::move(text).take_error();
  base::Result<std::vector<parser::xlsx::workbook::SharedStringItem>> items = parser::xlsx::workbook::read_shared_string_items(*text);
  if (!items) return std::move(items).take_error();
  return SharedStrings(std::move(*items));
}

base::Result<DateStyles> read_styles(const zip::Archive& archive, const std::string& part) {
  // As with the shared strings, only a part that is present can fail.
  if (!archive.find(part)) return DateStyles();
  base::Result<std::string> text = read_part(archive, part);
  if (!text) return std::move(text).take_error();
  return parser::xlsx::workbook::read_date_styles(*text);
}

// "B3" → column 1, row 2.
struct CellRef {
  // Both count from 0, unlike the reference they come from.
  std::uint32_t row;
  std::uint32_t col;
};
// For "B3" the letters give column 2 and digits_at 1, the rest parses as row 3, and the result is
// row 2, column 1. Row 0, a row past the sheet's limit and lower-case letters give none.
std::optional<CellRef> parse_ref(std::string_view ref) {
  const std::optional<ColumnLetters> letters = column_letters(ref);
  if (!letters) return std::nullopt;
  const std::optional<std::uint32_t> row = base::parse_u32(ref.substr(letters->digits_at), {.allow_plus = false});
  if (!row || *row == 0 || *row > kSheetMaxRows) return std::nullopt;
  return CellRef{*row - 1, letters->column - 1};
}

// The one-pass route in xlsx_delimited.cpp makes the same replacement, so the two must change
// together for both to show the same text.
std::string error_text(std::string text) {
  if (text == "#GETTING_DATA") return "#DATA!";
  return text;
}

// Gathers one cell between its start and end events, as the type is known at the start but the
// content comes in pieces.
struct PendingCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string type;
  std::uint32_t style = 0;
  std::string value;
  // Tells an empty v element from a missing one.
  bool has_value = false;
  // Set when a piece of the value did not decode; value still holds the pieces that did.
  bool value_unread = false;
  StringItemText inline_text;
  bool has_inline = false;
};

// Separates three cases: an empty SheetCell for no value, SheetUnread for a value that is there
// but cannot be read, and the typed value. It moves text out of the pending cell, so it can run
// only once for each.
SheetCell typed_cell(PendingCell& cell, const SharedStrings& strings, const DateStyles& styles, bool epoch_1904) {
  const XlsxCellType type = parser::xlsx::workbook::xlsx_cell_type(cell.type);
  if (type == XlsxCellType::InlineString) {
    if (!cell.has_inline) return {};
    // Asked before take() hands the text over. A text that decoded in part is kept as it is; only
    // one with nothing left counts as unread.
    const bool unread = cell.inline_text.undecoded();
    std::string text = cell.inline_text.take().text;
    if (unread && text.empty()) return SheetUnread{};
    return text;
  }
  if (!cell.has_value) return {};
  if (cell.value_unread && cell.value.empty()) return SheetUnread{};
  // An empty index or number is no value; one that is there but cannot be read is unread.
  const SheetCell unreadable = cell.value.empty() ? SheetCell() : SheetCell(SheetUnread{});
  switch (type) {
    case kestrevane::parser::xlsx::workbook::XlsxCellType::SharedString: {
      const std::optional<std::uint32_t> index = parser::xlsx::workbook::xlsx_shared_string_index(cell.value);
      if (!index) return unreadable;
      const std::string* text = strings.find(*index);
      // The index itself was readable but names no string, so this is unread and not blank.
      if (text == nullptr) return SheetUnread{};
      // Copied, not moved, because other cells may use the same shared string.
      return *text;
    }
    case kestrevane::parser::xlsx::workbook::XlsxCellType::String: return std::move(cell.value);
    case kestrevane::parser::xlsx::workbook::XlsxCellType::Boolean: return parser::xlsx::workbook::xlsx_boolean(cell.value);
    case kestrevane::parser::xlsx::workbook::XlsxCellType::Error: return SheetError{error_text(std::move(cell.value))};
    case kestrevane::parser::xlsx::workbook::XlsxCellType::IsoDate: return SheetIsoText{std::move(cell.value)};
    // Inline strings have returned above, so only numbers go on below the switch.
    case kestrevane::parser::xlsx::workbook::XlsxCellType::InlineString:
    case kestrevane::parser::xlsx::workbook::XlsxCellType::Number: break;
  }
  const std::optional<double> number = parser::xlsx::workbook::xlsx_number(cell.value);
  if (!number) return unreadable;
  // The style alone makes a number a date. The epoch goes along because the same serial lies 1,462
  // days apart in the two date systems.
  if (styles.is_date(cell.style)) return SheetDate{*number, epoch_1904};
  return *number;
}

// Follows the events of one sheet part and hands each finished cell to the sink. Flags record
// which element is open, and the row and column counters place rows and cells that carry no
// reference. The strings, styles and sink are held by reference and must outlive the parser.
class SheetParser {
 public:
  SheetParser(const SharedStrings& strings, const DateStyles& styles, bool epoch_1904, const SheetCellSink& sink)
      : strings_(strings), styles_(styles), epoch_1904_(epoch_1904), sink_(sink) {}

  base::Result<void> on(const xml::Event& e) {
    const std::string_view name = e.local_name();
    if (name == "sheetData") {
      // Only a start tag turns this on, so both the end tag and a self-closed sheetData leave it
      // off.
      in_data_ = e.is(xml::EventKind::Start);
      return base::ok();
    }
    if (!in_data_) return base::ok();
    if (name == "row" && e.opens()) return start_row(e);
    if (name == "c" && e.opens()) {
      if (auto started = start_cell(e); !started) return started;
      // A self-closed cell has no end event to wait for, so it is finished at once and reaches the
      // sink without a value.
      if (e.is(xml::EventKind::Empty)) return end_cell();
      return base::ok();
    }
    if (!cell_) return base::ok();
    if (name == "c" && e.is(xml::EventKind::End)) {
      return end_cell();
    } else if (name == "v") {
      // A self-closed v opens nothing but still marks the value as present, though empty.
      in_v_ = e.is(xml::EventKind::Start);
      if (e.opens()) cell_->has_value = true;
    } else if (name == "is") {
      in_is_ = e.is(xml::EventKind::Start);
      if (e.opens()) cell_->has_inline = true;
    } else if (in_v_ && (e.is(xml::EventKind::Text) || e.is(xml::EventKind::CData))) {
      // Text and CDATA may arrive as several events, so each is added to what came before.
      if (!append_text(e, cell_->value)) cell_->value_unread = true;
    } else if (in_is_) {
      cell_->inline_text.on(e);
    }
    return base::ok();
  }

  // A row without a number follows the one before: after r="5", row_ is 4 and next_row_ is 5, so
  // the next unnumbered row is the sheet's sixth. A number that is 0 or past the limit fails the
  // whole sheet.
  base::Result<void> start_row(const xml::Event& e) {
    const std::optional<std::uint32_t> r = parser::xlsx::workbook::read_u32_attr(e, "r");
    if (r) {
      if (*r == 0 || *r > kSheetMaxRows) return base::fail(message("Malformed row number {} in the worksheet.", *r));
      row_ = *r - 1;
    } else {
      row_ = next_row_;
    }
    next_row_ = row_ + 1;
    next_col_ = 0;
    return base::ok();
  }

  // A cell's own reference overrides the counters: after C1, a cell without one lands in column 3,
  // which is D. The row in a reference applies to that cell alone, as row_ stays what the row
  // element set.
  base::Result<void> start_cell(const xml::Event& e) {
    cell_.emplace();
    cell_->row = row_;
    cell_->col = next_col_;
    if (const std::optional<std::string> ref = parser::xlsx::workbook::read_attr_decoded(e, "r")) {
      const std::optional<CellRef> parsed = parse_ref(*ref);
      if (!parsed) return base::fail(message("Malformed cell reference '{}' in the worksheet.", *ref));
      cell_->row = parsed->row;
      cell_->col = parsed->col;
    }
    // References have passed this limit in parse_ref already; this catches a cell without one that
    // follows the last column.
    if (cell_->col >= kSheetMaxCols) return base::fail("Malformed cell reference in the worksheet.");
    next_col_ = cell_->col + 1;
    // A cell without a type is a number, and one without a style uses style 0.
    cell_->type = parser::xlsx::workbook::read_attr_decoded(e, "t").value_or("n");
    cell_->style = parser::xlsx::workbook::read_u32_attr(e, "s").value_or(0);
    in_v_ = in_is_ = false;
    return base::ok();
  }

  // The cell is cleared even when the sink fails, so the parser never hands over the same cell
  // twice.
  base::Result<void> end_cell() {
    base::Result<void> taken = sink_(cell_->row, cell_->col, typed_cell(*cell_, strings_, styles_, epoch_1904_));
    cell_.reset();
    in_v_ = in_is_ = false;
    return taken;
  }

  const SharedStrings& strings_;
  const DateStyles& styles_;
  bool epoch_1904_;
  const SheetCellSink& sink_;
  // Holds a value only from a cell's start to its end; v and is elements outside a cell are
  // ignored because of that.
  std::optional<PendingCell> cell_;
  bool in_data_ = false;
  bool in_v_ = false;
  bool in_is_ = false;
  std::uint32_t row_ = 0;
  // The row for the next row element that has no number of its own; next_col_ does the same for
  // cells.
  std::uint32_t next_row_ = 0;
  std::uint32_t next_col_ = 0;
};

// Gives the relationship ids in the order in which the workbook lists its sheets.
base::Result<std::vector<std::string>> sheet_ids(const zip::Archive& archive, const std::string& workbook) {
  base::Result<std::string> text = read_part(archive, workbook);
  if (!text) return std::move(text).take_error();
  std::vector<std::string> ids;
  auto walked = walk(*text, [&](const xml::Event& e) {
    if (std::optional<parser::xlsx::workbook::WorkbookSheet> sheet = parser::xlsx::workbook::read_workbook_sheet(e)) ids.push_back(std::move(sheet->rel_id));
  });
  if (!walked) return std::move(walked).take_error();
  return ids;
}

}  // namespace

// Counts columns from 1: "AB12" goes from 1 to 1 * 26 + 2 = 28, with digits_at 2. What follows the
// letters is not looked at here.
std::optional<ColumnLetters> column_letters(std::string_view ref) {
  std::uint32_t col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    col = col * 26 + static_cast<std::uint32_t>(ref[i] - 'A' + 1);
    // Tested after each letter, so a long run of letters stops early and col cannot overflow.
    if (col > kSheetMaxCols) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  return ColumnLetters{col, i};
}

base::Result<FirstSheet> open_xlsx_first_sheet(const zip::Archive& archive) {
  return open_first_sheet(archive, "xl/workbook.xml",
                          {.sheet_ids = sheet_ids, .shared_strings = read_shared_strings, .styles = read_styles});
}

base::Result<WorkbookFacts> read_xlsx_workbook_facts(const zip::Archive& archive) {
  base::Result<std::string> workbook = kestrevane::parser::xlsx::workbook::workbook_part(archive, "xl/workbook.xml");
  if (!workbook) return std::move(workbook).take_error();
  base::Result<std::string> text = read_part(archive, *workbook);
  if (!text) return std::move(text).take_error();
  WorkbookFacts facts;
  auto walked = walk(*text, [&](const xml::Event& e) {
    if (kestrevane::parser::xlsx::workbook::read_workbook_sheet(e)) ++facts.sheets;
    // Without a workbookPr element the field keeps its default.
    if (e.opens() && e.local_name() == "workbookPr") facts.epoch_1904 = kestrevane::parser::xlsx::workbook::read_bool_attr(e, "date1904");
  });
  if (!walked) return std::move(walked).take_error();
  return facts;
}

// Cells reach the sink as they are read, so it may already hold some when a later part of the
// sheet fails; a caller must then throw them away.
base::Result<void> stream_xlsx_first_sheet(const zip::Archive& archive, const SheetCellSink& sink) {
  base::Result<FirstSheet> first = open_xlsx_first_sheet(archive);
  if (!first) return std::move(first).take_error();
  base::Result<WorkbookFacts> facts = read_xlsx_workbook_facts(archive);
  if (!facts) return std::move(facts).take_error();
  base::Result<guards::SheetEventStream> stream = guards::SheetEventStream::open(archive, first->part, kMaxPartBytes);
  if (!stream) return std::move(stream).take_error();
  // Keeps references into first, which therefore has to stay in scope until the loop ends.
  SheetParser parser(first->strings, first->styles, facts->epoch_1904, sink);
  const guards::SheetEventStream::Sink on_event = [&](const xml::Event& e) { return parser.on(e); };
  for (;;) {
    base::Result<bool> more = stream->next(on_event);
    if (!more) return std::move(more).take_error();
    if (!*more) return base::ok();
  }
}

// Returns the grid only when the whole sheet was read; on a failure the cells gathered so far are
// dropped with it.
base::Result<SheetGrid> read_xlsx_first_sheet(const zip::Archive& archive) {
  SheetGrid grid;
  const SheetCellSink sink = [&](std::uint32_t row, std::uint32_t col, SheetCell cell) {
    grid.add(row, col, std::move(cell));
    return base::ok();
  };
  if (auto streamed = stream_xlsx_first_sheet(archive, sink); !streamed) return std::move(streamed).take_error();
  grid.finish();
  return grid;
}

}  // namespace qv::convert::richdoc
