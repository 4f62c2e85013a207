/*
 * Accepts docx, pptx, xlsx and xlsm to PDF, matched in exact lower case, with no compression or
 * image source.
 */
#include "convert/child/office_request.h"

namespace qv::convert::child {

bool is_office_pdf_request(const DispatchRequest& request) {
  const bool office = request.ext == "docx" || request.ext == "pptx" || request.ext == "xlsx" || request.ext == "xlsm";
  return office && request.target == "pdf" && !request.compress_row && !request.image_source &&
         request.compression.is_none();
}

}  // namespace qv::convert::child
