// Delimited text to Markdown, HTML or JSON a run of records at a time: the runs are typed
// and written out side by side and go to the staging file in order, so the table is
// never held whole. The output is the same as that of the table writers over the whole
// table, whatever the cuts and the thread count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace qv::convert::richdoc {

struct StreamChunking {
  std::size_t chunk_bytes = 256 * 1024;  // a run holds whole records of at least this much
  std::size_t threads = 1;
  std::size_t read_bytes = 4 * 1024 * 1024;
};

struct StreamedTable {
  bool lone_row = false;  // a JSON whose single row became its one record
};

// `target` is "md", "html" or "json". A refused or empty source leaves the staging file
// empty; the first refusal in record order gives the message.
base::Result<StreamedTable> stream_delimited_table(const std::filesystem::path& source,
                                                   const std::filesystem::path& staging, char delimiter,
                                                   std::string_view target, const StreamChunking& chunking = {});

}  // namespace qv::convert::richdoc
