// A worksheet part read in one pass with the size guard's counts made on the way, for the
// grammar real sheets use: rows, cells with their references, types, values, formulas and
// inline strings with rich runs. Anything else (comments, CDATA, processing instructions,
// prefixed elements in the sheet data, references the general readers could take another
// way, a part that fails to inflate) stops the scan as unsupported, and the caller reads
// the sheet the general way, which gives today's results and messages for such files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/sheet_guard.h"
#include "zip/entry_reader.h"

namespace qv::convert::richdoc {

// One cell as stored, its place resolved and its texts decoded; the views last for the
// call they are handed to.
struct StoredCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string_view type = "n";  // the t attribute
  bool has_value = false;       // a <v> element
  std::string_view value;
  bool has_inline = false;  // an <is> element
  std::string_view inline_text;
};

enum class SheetScanEnd {
  done,
  refused,      // the guard's limit was crossed: `error` is its message
  failed,       // the sink failed with `error`
  unsupported,  // outside this scanner's grammar, or a damaged part
};

struct SheetScanOutcome {
  SheetScanEnd end = SheetScanEnd::done;
  std::string error;
};

// Every cell other than an empty-element <c/>, in file order. True to go on; false stops
// the scan as unsupported.
using StoredCellSink = std::function<base::Result<bool>(const StoredCell&)>;

SheetScanOutcome scan_sheet_part(zip::EntryReader& entry, std::uint64_t max_bytes, const SheetLimits& limits,
                                 const StoredCellSink& sink);

}  // namespace qv::convert::richdoc
