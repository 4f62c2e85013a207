// The rich-text model as one standalone HTML page. All document text is escaped, the
// title included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/richdoc/docs/rich_text.h"

namespace qv::convert::richdoc {

// Runs as inline markup: breaks as <br>, tabs as &emsp;, u inside em inside strong.
std::string richdoc_inline_html(const std::vector<RichRun>& runs);

// `title` is plain text.
std::string richdoc_to_html(const std::vector<RichBlock>& blocks, std::string_view title);

}  // namespace qv::convert::richdoc
