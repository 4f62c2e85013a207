// Delimited text to Markdown, HTML or JSON a row at a time: the rows go from the reader
// to the staging file as they are typed, so the table is never held whole. The output
// is the same as that of the table writers over the whole table.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace qv::convert::richdoc {

// `target` is "md", "html" or "json". A refused or empty source leaves the staging file
// empty.
base::Result<void> stream_delimited_table(const std::filesystem::path& source, const std::filesystem::path& staging,
                                          char delimiter, std::string_view target);

}  // namespace qv::convert::richdoc
