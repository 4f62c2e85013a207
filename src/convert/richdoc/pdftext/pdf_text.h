// The text a PDF's pages show, page after page, without any layout: what the PDF
// converters fall back to when the layout conversion fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace qv::convert::richdoc {

inline constexpr std::size_t kMaxTextPages = 300;
// Over all content streams of one page, decoded.
inline constexpr std::uint64_t kMaxPageContentBytes = 33'554'432;

// UTF-8 text, empty when no page shows any; or the failure to read the file or a page.
base::Result<std::string> extract_pdf_text(std::span<const std::uint8_t> pdf);

}  // namespace qv::convert::richdoc
