// Every header and footer part of the package converted once, before the body's walk
// takes them by relationship id.
#pragma once

#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline stories {

// In relationship-id byte order, so that their picture warnings keep one order from run to
// run; each part with the pictures of its own relationships.
void collect_headers_footers(const OpenedPackage& package, const ConversionTables& tables, HeaderFooterMap& headers,
                             HeaderFooterMap& footers, std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::docx::stories
