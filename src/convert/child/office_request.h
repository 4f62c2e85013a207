// Which requests the office helper takes: known without loading any converter.
#pragma once

#include "convert/dispatch.h"

namespace qv::convert::child {

// A Word, PowerPoint or Excel document to PDF with nothing to compress afterwards.
bool is_office_pdf_request(const DispatchRequest& request);

}  // namespace qv::convert::child
