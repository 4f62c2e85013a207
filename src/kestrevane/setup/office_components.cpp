/*
 * Hands the Typst generator functions and one shared parser each for Docx, Xlsx and Pptx to the
 * registries that look them up later.
 */
#include "kestrevane/setup/office_components.h"

#include <memory>
#include <mutex>

#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/pipeline/parser_table.h"
#include "kestrevane/typst_gen/generate.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::setup {

void register_office_components() {
  static std::once_flag once;
  // Concurrent callers wait here until the registration has finished, so each returns with it in
  // place. If it throws, the flag stays unset and a later call runs it again from the start.
  std::call_once(once, [] {
    markup::register_typst_generator(&typst_gen::generate_typst_document, &typst_gen::generate_typst_pages);
    pipeline::register_document_parser(Format::Docx, std::make_shared<parser::docx::DocxParser>());
    pipeline::register_document_parser(Format::Xlsx, std::make_shared<parser::xlsx::XlsxParser>());
    pipeline::register_document_parser(Format::Pptx, std::make_shared<parser::pptx::PptxParser>());
  });
}

}  // namespace kestrevane::setup
