/*
 * Accepts plain office-to-PDF requests and passes each to its converter. A request that also asks
 * for compression, or has a compress row or image source, is refused.
 */
#include "convert/office_dispatch.h"

#include "convert/converters.h"
#include "convert/message.h"

namespace qv::convert {

bool is_office_pdf_request(const DispatchRequest& request) {
  const bool office = request.ext == "docx" || request.ext == "pptx" || request.ext == "xlsx" || request.ext == "xlsm";
  return office && request.target == "pdf" && !request.compress_row && !request.image_source &&
         request.compression.is_none();
}

base::Result<void> dispatch_office_pdf(const DispatchRequest& request, DispatchSlots& slots) {
  if (!is_office_pdf_request(request)) return base::fail(kTooComplexMessage);
  // Cleared only once the request is accepted, so a refusal leaves the caller's slots as they
  // were.
  slots = DispatchSlots{};
  if (request.ext == "docx") return docx_to_pdf(request.source, request.staging);
  return convert_office_to_pdf(request.source, request.staging,
                               request.ext == "pptx" ? "PowerPoint to PDF" : "Excel to PDF");
}

}  // namespace qv::convert
