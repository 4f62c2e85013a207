/*
 * Turns a spreadsheet cell variant into either a typed table value or display text. Each function
 * visits the variant with one handler per kind of cell, and both share the same date conversion,
 * so a date reads alike in either form.
 */
#include "convert/richdoc/tables/sheet_cells.h"

#include <cmath>

#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/sheet_dates.h"

namespace qv::convert::richdoc {
namespace {

// Merges the lambdas into one callable. The using declaration puts their call operators in one
// overload set; without it, calls would be ambiguous between the bases.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};


}  // namespace

// Unread cells become the same default value as empty ones. Non-negative integers are stored
// unsigned: 5 becomes an unsigned 64-bit value, while -5 stays signed.
CellValue sheet_cell_value(const SheetCell& cell) {
  return std::visit(Overload{
                        [](std::monostate) { return CellValue(); },
                        [](SheetUnread) { return CellValue(); },
                        [](std::int64_t n) { return n < 0 ? CellValue(n) : CellValue(static_cast<std::uint64_t>(n)); },
                        [](double x) { return number_value(x); },
                        [](bool b) { return CellValue(b); },
                        [](const std::string& s) { return CellValue(s); },
                        [](const SheetDate& d) { return CellValue(iso_date_text(d.serial, d.epoch_1904)); },
                        [](const SheetIsoText& t) { return CellValue(t.text); },
                        [](const SheetError& e) { return CellValue(e.text); },
                    },
                    cell);
}

// Infinities and NaN give empty text, just as empty and unread cells do.
std::string sheet_display_text(const SheetCell& cell) {
  return std::visit(Overload{
                        [](std::monostate) { return std::string(); },
                        [](SheetUnread) { return std::string(); },
                        [](std::int64_t n) { return std::to_string(n); },
                        [](double x) { return std::isfinite(x) ? plain_number(x) : std::string(); },
                        [](bool b) { return std::string(b ? "true" : "false"); },
                        [](const std::string& s) { return s; },
                        [](const SheetDate& d) { return iso_date_text(d.serial, d.epoch_1904); },
                        [](const SheetIsoText& t) { return t.text; },
                        [](const SheetError& e) { return e.text; },
                    },
                    cell);
}

}  // namespace qv::convert::richdoc
