// Office documents to PDF as the office helper converts them: the program that carries
// only the office package, and so starts in a fraction of the general helper's time
// (it loads no PDF reader and none of their libraries).
#pragma once

#include "base/result.h"
#include "convert/dispatch.h"
#include "convert/child/office_request.h"

namespace qv::convert::child {

// dispatch_conversion for such a request; any other request fails.
base::Result<void> dispatch_office_pdf(const DispatchRequest& request, DispatchSlots& slots);

}  // namespace qv::convert::child
