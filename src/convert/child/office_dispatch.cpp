/*
 * Refuses whatever is not a plain office-to-PDF request, then sends docx to its own converter and
 * the other formats to a shared one.
 */
#include "convert/child/office_dispatch.h"

#include "convert/converters.h"
#include "convert/common/message.h"

namespace qv::convert::child {

base::Result<void> dispatch_office_pdf(const DispatchRequest& request, DispatchSlots& slots) {
  if (!is_office_pdf_request(request)) return base::fail(kTooComplexMessage);
  slots = DispatchSlots{};
  if (request.ext == "docx") return docx_to_pdf(request.source, request.staging);
  // Just pptx, xlsx and xlsm get this far, so what is not pptx is Excel.
  return convert_office_to_pdf(request.source, request.staging,
                               request.ext == "pptx" ? "PowerPoint to PDF" : "Excel to PDF");
}

}  // namespace qv::convert::child
