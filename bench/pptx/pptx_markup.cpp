// A deck's markup and stage times; see common/office_markup.h.
#include "common/office_markup.h"
#include "kestrevane/parser/pptx/pptx_parser.h"

int main(int argc, char** argv) {
  return bench::write_markup_and_time<kestrevane::parser::pptx::PptxParser>(
      argc, argv, "pptx_markup IN.pptx OUT.typ", "slides", kestrevane::Format::Pptx);
}
