// The first table of an OpenDocument spreadsheet (content.xml).
#include <optional>

#include "base/number_parse.h"
#include "convert/common/message.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/guards/sheet_guard.h"
#include "kestrevane/xml/reader.h"

namespace qv::convert::richdoc {
namespace {

namespace xml = kestrevane::xml;

// Elements are matched by namespace URI and local name, so the prefixes a document chooses do not
// matter.
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExtNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
// Repeats expand into real cells only for cells with a value; this many at most, so that
// a small file cannot ask for an unbounded number of them.
constexpr std::uint64_t kMaxExpandedCells = 5'000'000;

// What the start tag of a cell says, held until its end tag, when the paragraph text is known too.
// The optionals keep a missing attribute apart from an empty one.
struct CellAttributes {
  std::string value_type;
  std::string calc_type;
  std::optional<std::string> value, date_value, time_value, boolean_value, string_value;
  std::uint64_t repeat = 1;
  bool unread = false;  // an office value that does not decode
};

// Builds the grid from a stream of XML events: cells collect in row_cells_ until their row ends,
// and only then go to the grid, because a row may repeat. An instance serves one parse, since its
// counters are not reset and the grid is moved out.
class ContentParser {
 public:
  base::Result<SheetGrid> parse(std::string_view text) {
    xml::Reader reader(text, {.check_end_names = false, .resolve_namespaces = true});
    for (;;) {
      base::Result<xml::Event> event = reader.next();
      if (!event) return base::fail(guards::kOdsUnreadable);
      // done_ is set when the first table closes, so parsing ends one event later and further
      // sheets are not read.
      if (event->is(xml::EventKind::Eof) || done_) break;
      if (auto handled = on(reader, *event); !handled) return std::move(handled).take_error();
    }
    if (!seen_table_) return base::fail("Workbook has no sheets");
    grid_.finish();
    return std::move(grid_);
  }

 private:
  static bool in(const xml::Reader& reader, const xml::Event& e, std::string_view ns, std::string_view local) {
    return e.local_name() == local && reader.resolve_element(e).is(ns);
  }

  // Tables are handled first because the depth they set decides whether other elements count. An
  // empty element both opens and closes in one event, so each branch tests the two separately.
  base::Result<void> on(const xml::Reader& reader, const xml::Event& e) {
    const bool opens = e.opens();
    const bool closes = e.is(xml::EventKind::End) || e.is(xml::EventKind::Empty);
    if (in(reader, e, kTableNs, "table")) {
      if (opens) {
        if (!seen_table_) {
          seen_table_ = true;
          table_depth_ = 1;
        } else if (table_depth_ > 0) {
          ++table_depth_;  // a table inside a cell
        }
      }
      // With a nested table the depth goes 1, 2, 1, 0, and only the last step ends the sheet.
      if (closes && table_depth_ > 0 && --table_depth_ == 0) done_ = true;
      return base::ok();
    }
    // Rows, cells and text of a nested table stop here, so they cannot disturb the row and column
    // counters of the sheet.
    if (table_depth_ != 1) return base::ok();
    if (in(reader, e, kTableNs, "table-row")) {
      if (opens) start_row(reader, e);
      if (closes) return end_row();
      return base::ok();
    }
    // Covered cells take up columns like ordinary ones; leaving them out would shift the cells to
    // their right.
    if (in(reader, e, kTableNs, "table-cell") || in(reader, e, kTableNs, "covered-table-cell")) {
      if (opens) start_cell(reader, e);
      if (closes) return end_cell();
      return base::ok();
    }
    if (!cell_) return base::ok();
    if (in(reader, e, kOfficeNs, "annotation")) {
      // An annotation holds paragraphs of its own, which must not join the cell's text. An empty
      // annotation has no end event, so only a real start raises the count.
      if (e.is(xml::EventKind::Start)) ++skip_;
      if (e.is(xml::EventKind::End) && skip_ > 0) --skip_;
      return base::ok();
    }
    if (skip_ > 0) return base::ok();
    on_text(reader, e);
    return base::ok();
  }

  // Collects the displayed text of the open cell. Elements nested in a paragraph need no case of
  // their own: their text arrives while in_paragraph_ is still above zero.
  void on_text(const xml::Reader& reader, const xml::Event& e) {
    const bool text_ns = reader.resolve_element(e).is(kTextNs);
    const std::string_view name = e.local_name();
    if (text_ns && name == "p") {
      if (e.opens()) {
        // The line break goes before each paragraph but the first, so "a" and "b" give "a\nb" with
        // none at the end.
        if (paragraphs_ > 0) text_ += '\n';
        ++paragraphs_;
      }
      if (e.is(xml::EventKind::Start)) ++in_paragraph_;
      if (e.is(xml::EventKind::End) && in_paragraph_ > 0) --in_paragraph_;
    } else if (in_paragraph_ == 0) {
      return;  // white space between the cell's paragraphs
    } else if (text_ns && name == "s" && e.opens()) {
      std::uint64_t count = 1;
      for (const xml::Attribute& a : e.attributes()) {
        if (a.local_name() == "c") {
          if (const auto v = a.value()) count = base::parse_u64(v->view()).value_or(1);
        }
      }
      // The count comes from the document, so one element adds at most 1,000 spaces. A missing or
      // malformed count gives one.
      text_.append(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1'000)), ' ');
    } else if (text_ns && name == "tab" && e.opens()) {
      text_ += '\t';
    } else if (text_ns && name == "line-break" && e.opens()) {
      text_ += '\n';
    } else if (e.is(xml::EventKind::Text) || e.is(xml::EventKind::CData)) {
      if (const auto decoded = e.text()) {
        text_ += decoded->view();
      } else {
        // Remembered rather than failing the file; typed() consults it only where the cell's
        // result is its text.
        text_unread_ = true;
      }
    }
  }

  // A missing, malformed or zero repeat counts as 1, so a row always moves the position forward.
  static std::uint64_t repeat_of(const xml::Event& e, std::string_view local) {
    for (const xml::Attribute& a : e.attributes()) {
      if (a.local_name() == local) {
        if (const auto v = a.value()) return std::max<std::uint64_t>(1, base::parse_u64(v->view()).value_or(1));
      }
    }
    return 1;
  }

  void start_row(const xml::Reader&, const xml::Event& e) {
    row_repeat_ = repeat_of(e, "number-rows-repeated");
    col_ = 0;
    row_cells_.clear();
  }

  // Writes the buffered cells once per repeat. At row_ 4 with a repeat of 3 they land in rows 4, 5
  // and 6, and row_ becomes 7. A row without cells only advances row_, so a long blank run costs
  // nothing and is not held to the row limit.
  base::Result<void> end_row() {
    if (!row_cells_.empty()) {
      for (std::uint64_t r = 0; r < row_repeat_; ++r) {
        const std::uint64_t row = row_ + r;
        if (row >= kSheetMaxRows) return base::fail(message("Spreadsheet row {} is outside the sheet.", row + 1));
        for (const auto& [col, cell] : row_cells_) {
          // Counted over the whole table, not per row, so many modest repeats reach the limit as
          // surely as one large one.
          if (++expanded_ > kMaxExpandedCells) {
            return base::fail(message("Spreadsheet contains more than {} cells, exceeding the safety limit of {} cells.",
                                      kMaxExpandedCells, kMaxExpandedCells));
          }
          grid_.add(static_cast<std::uint32_t>(row), col, cell);
        }
      }
    }
    row_ += row_repeat_;
    row_repeat_ = 1;
    row_cells_.clear();
    return base::ok();
  }

  void start_cell(const xml::Reader& reader, const xml::Event& e) {
    CellAttributes cell;
    for (const xml::Attribute& a : e.attributes()) {
      const xml::Resolved ns = reader.resolve_attribute(a);
      const std::optional<xml::Decoded> decoded = a.value();
      if (!decoded) {
        // The suffix covers value, date-value, string-value and the like, but not value-type.
        if (ns.is(kOfficeNs) && a.local_name().ends_with("value")) cell.unread = true;
        continue;
      }
      std::string value = decoded->str();
      const std::string_view local = a.local_name();
      if (ns.is(kTableNs) && local == "number-columns-repeated") {
        cell.repeat = std::max<std::uint64_t>(1, base::parse_u64(value).value_or(1));
      } else if (ns.is(kCalcExtNs) && local == "value-type") {
        cell.calc_type = std::move(value);
      } else if (!ns.is(kOfficeNs)) {
        continue;
      } else if (local == "value-type") {
        cell.value_type = std::move(value);
      } else if (local == "value") {
        cell.value = std::move(value);
      } else if (local == "date-value") {
        cell.date_value = std::move(value);
      } else if (local == "time-value") {
        cell.time_value = std::move(value);
      } else if (local == "boolean-value") {
        cell.boolean_value = std::move(value);
      } else if (local == "string-value") {
        cell.string_value = std::move(value);
      }
    }
    // The text state starts afresh with the cell; leftovers from the previous one would leak into
    // its text or keep it skipped.
    cell_ = std::move(cell);
    text_.clear();
    text_unread_ = false;
    paragraphs_ = 0;
    in_paragraph_ = 0;
    skip_ = 0;
  }

  // Turns the attributes and text into one cell value; cell_ must be set. The order matters: an
  // undecodable value outranks everything, and an error marked by the extension attribute outranks
  // the office value type.
  SheetCell typed() {
    CellAttributes& c = *cell_;
    if (c.unread) return SheetUnread{};
    if (c.calc_type == "error") return text_unread_ ? SheetCell(SheetUnread{}) : SheetError{text_};
    const std::string& t = c.value_type;
    if (t == "float" || t == "percentage" || t == "currency") {
      const std::optional<double> x =
          base::parse_f64(c.value.value_or(""), {.allow_words = false, .trim = base::Trim::ascii});
      if (x) return *x;
      // A value that is present but no number is marked unread, while a missing or empty one gives
      // a default cell.
      return c.value && !c.value->empty() ? SheetCell(SheetUnread{}) : SheetCell();
    }
    // Dates and times pass on as the attribute's text, without being parsed here.
    if (t == "date") return c.date_value ? SheetCell(SheetIsoText{*c.date_value}) : SheetCell();
    if (t == "time") return c.time_value ? SheetCell(SheetIsoText{*c.time_value}) : SheetCell();
    if (t == "boolean") return c.boolean_value.value_or("") == "true";
    if (t == "string") {
      // The attribute takes precedence over the paragraphs, so undecodable paragraph text does not
      // matter when it is present.
      if (c.string_value) return *c.string_value;
      return text_unread_ ? SheetCell(SheetUnread{}) : SheetCell(text_);
    }
    // Without a known value type the cell stays default, even if it has paragraphs.
    return {};
  }

  base::Result<void> end_cell() {
    if (!cell_) return base::ok();
    const std::uint64_t repeat = cell_->repeat;
    SheetCell value = typed();
    // Must follow typed(), which reads cell_. From here until the next cell starts, on() ignores
    // text.
    cell_.reset();
    // Noted once per cell element, whatever its repeat.
    if (std::holds_alternative<SheetUnread>(value)) grid_.note_unread();
    // Only cells with a value are copied out: a repeat of 3 at column 2 fills columns 2, 3 and 4,
    // and col_ becomes 5. Blank repeats just move col_, so filler running past the last column is
    // no error.
    if (!is_blank(value)) {
      for (std::uint64_t i = 0; i < repeat; ++i) {
        const std::uint64_t col = col_ + i;
        if (col >= kSheetMaxCols) return base::fail(message("Spreadsheet column {} is outside the sheet.", col + 1));
        row_cells_.emplace_back(static_cast<std::uint32_t>(col), value);
      }
    }
    col_ += repeat;
    return base::ok();
  }

  SheetGrid grid_;
  bool seen_table_ = false;
  bool done_ = false;
  // 0 outside the first table, 1 directly in it, higher inside nested tables.
  int table_depth_ = 0;
  // The zero-based row where the next table-row starts, with earlier repeats already added.
  std::uint64_t row_ = 0;
  std::uint64_t row_repeat_ = 1;
  std::uint64_t col_ = 0;
  std::uint64_t expanded_ = 0;
  std::vector<std::pair<std::uint32_t, SheetCell>> row_cells_;
  std::optional<CellAttributes> cell_;
  std::string text_;
  bool text_unread_ = false;
  int paragraphs_ = 0;
  int in_paragraph_ = 0;
  int skip_ = 0;
};

}  // namespace

// The tables at the top of the spreadsheet body; a table inside a cell is no sheet.
base::Result<std::size_t> count_ods_sheets(const zip::Archive& archive) {
  base::Result<std::string> content = archive.read_string("content.xml", kMaxPartBytes);
  if (!content) return std::move(content).take_error();
  xml::Reader reader(*content, {.check_end_names = false, .resolve_namespaces = true});
  std::size_t sheets = 0;
  int depth = 0;
  for (;;) {
    base::Result<xml::Event> e = reader.next();
    if (!e) return base::fail(guards::kOdsUnreadable);
    // Unlike the parser above, this has to read to the end, since tables may follow one another
    // anywhere in the body.
    if (e->is(xml::EventKind::Eof)) return sheets;
    if (e->local_name() != "table" || !reader.resolve_element(*e).is(kTableNs)) continue;
    // The depth is tested before it is raised, so only an outermost table counts; an empty one is
    // counted and closed in the same pass.
    if (e->opens() && depth++ == 0) ++sheets;
    if ((e->is(xml::EventKind::End) || e->is(xml::EventKind::Empty)) && depth > 0) --depth;
  }
}

base::Result<SheetGrid> read_ods_first_sheet(const zip::Archive& archive) {
  base::Result<std::string> content = archive.read_string("content.xml", kMaxPartBytes);
  if (!content) return std::move(content).take_error();
  return ContentParser().parse(*content);
}

}  // namespace qv::convert::richdoc
