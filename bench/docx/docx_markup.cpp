// A Word document's markup and stage times; see common/office_markup.h.
#include "common/office_markup.h"
#include "kestrevane/parser/docx/docx_parser.h"

int main(int argc, char** argv) {
  return bench::write_markup_and_time<kestrevane::parser::docx::DocxParser>(
      argc, argv, "docx_markup IN.docx OUT.typ", "sections", kestrevane::Format::Docx);
}
