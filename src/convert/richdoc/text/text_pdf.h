// Plain text, Markdown and log files to PDF: a compact Courier PDF written here when
// compression was asked for, or the text has more lines or longer lines than the engine
// sets in bounded time, and its characters allow it; else a Word document of the text
// that the office package typesets.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "convert/richdoc/docs/office_routes.h"

namespace qv::convert::richdoc {

// True when the compact PDF was written (its page contents are deflated already).
base::Result<bool> text_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                               const std::filesystem::path& staging, bool compress);

}  // namespace qv::convert::richdoc
