// A workbook's markup and stage times; see common/office_markup.h.
#include "common/office_markup.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"

int main(int argc, char** argv) {
  return bench::write_markup_and_time<kestrevane::parser::xlsx::XlsxParser>(
      argc, argv, "xlsx_markup IN.xlsx OUT.typ", "sheet pages", kestrevane::Format::Xlsx);
}
