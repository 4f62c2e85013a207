/*
 * Gives the loading program a pointer to the office package's PDF joiner.
 */
#include "convert/child/module/pdf_join_api.h"
#include "kestrevane/render/pdf_join.h"

extern "C" __attribute__((visibility("default"))) qv::convert::module::PdfJoinFn qv_pdf_join_entry() {
  return &kestrevane::render::join_pdf_parts;
}
