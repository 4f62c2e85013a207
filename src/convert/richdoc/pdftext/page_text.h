// The text one page's content shows, by its text operators in content order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/pdf/pdf_page_work.h"
#include "convert/richdoc/pdftext/font_decoder.h"

namespace qv::convert::richdoc {

// The font a page's resources give for a name (without its slash): null when the page
// defines none by that name, or the failure to read its maps.
using FontLookup = std::function<base::Result<const FontDecoder*>(const std::string& name)>;

// `content` is the decoded content of page `page_number` (1-based). Fails on a Tf without a
// font name, when a font cannot be read and past `max_operations`; the text is not layout
// but the shown strings with line feeds at line ends and spaces after arrays and wide gaps.
base::Result<std::string> content_text(std::string content, const FontLookup& fonts, std::size_t page_number,
                                       std::uint64_t max_operations = pdf::kMaxPageOperators);

}  // namespace qv::convert::richdoc
