// A worksheet part read in one pass with the size guard's counts made on the way, for the
// grammar real sheets use: rows, cells with their references, types, values, formulas and
// inline strings with rich runs. Anything else (comments, CDATA, processing instructions,
// prefixed elements in the sheet data, references the general readers could take another
// way, a part that fails to inflate) stops the scan as unsupported, and the caller reads
// the sheet the general way, which gives today's results and messages for such files.
//
// The sheet data comes in runs of whole rows, each cut just after a "</row>": in this
// grammar that text only ever ends a row of the sheet data, so a run can be scanned on
// its own, and whatever a cut could split (a comment, CDATA) is unsupported in the run
// that holds its start.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/guards/sheet_guard.h"
#include "zip/entry_reader.h"

namespace qv::convert::richdoc {

// One cell as stored, its place resolved and its texts decoded; the views last for the
// call they are handed to.
struct StoredCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string_view type = "n";  // the t attribute
  std::string_view style;       // the s attribute, empty when there is none
  bool has_value = false;       // a <v> element
  std::string_view value;
  bool value_undecoded = false;  // text dropped from it for not decoding
  bool has_inline = false;       // an <is> element
  std::string_view inline_text;
  bool inline_undecoded = false;
};

enum class SheetScanEnd {
  done,
  refused,      // the guard's limit was crossed: `error` is its message
  failed,       // the sink failed with `error`
  unsupported,  // outside this scanner's grammar, or a damaged part
  undecided,    // a row without a number where the run does not know the row before it
};

struct SheetScanOutcome {
  SheetScanEnd end = SheetScanEnd::done;
  std::string error;
};

// Every cell other than an empty-element <c/>, in file order. True to go on; false stops
// the scan as unsupported.
using StoredCellSink = std::function<base::Result<bool>(const StoredCell&)>;

// What one run leaves for the next: the guard's box and the number a row without one takes.
struct RowsState {
  guards::SheetExtent extent;
  std::optional<std::uint32_t> next_row;  // none: not known yet
};

// The rows of one run, scanned from `state` and leaving it as the next run starts. A
// run stopped early leaves the box with every cell checked so far.
SheetScanOutcome scan_sheet_rows(std::string_view run, RowsState& state, const StoredCellSink& sink);

// The part read up to its sheet data, then cut into runs, then its rest.
class SheetDataRuns {
 public:
  SheetDataRuns(zip::EntryReader& entry, std::uint64_t max_bytes) : entry_(entry), max_bytes_(max_bytes) {}
  SheetDataRuns(const SheetDataRuns&) = delete;
  SheetDataRuns& operator=(const SheetDataRuns&) = delete;
  ~SheetDataRuns();

  // Reads up to <sheetData>; false when that is outside the grammar or the part fails.
  bool open();
  // The next run of at least `min_bytes` unless the part ends first. Empty once only the
  // rest of the part is left; none when the part fails to inflate or grows too large.
  std::optional<std::string> next_run(std::size_t min_bytes);
  // The rest: its rows from `state`, then the end of the sheet data and what follows it.
  SheetScanOutcome finish(RowsState& state, const StoredCellSink& sink);
  // A run's buffer once it is scanned, to be filled with a later one.
  void recycle(std::string bytes);
  // After a refusal: the part read to its end; false when it fails on the way.
  bool drain();

 private:
  struct Piece {
    std::string bytes;
    bool ok = true;
    bool end = false;
  };
  void read_ahead(std::string bytes, std::size_t want);
  bool take(std::string& bytes);
  bool read_more(std::string& bytes, std::size_t more);

  zip::EntryReader& entry_;
  std::uint64_t max_bytes_;
  // More of the part, inflated on another thread while the last run is scanned.
  std::future<Piece> next_;
  bool at_end_ = false;
  std::string carry_;  // read past the last cut, from carry_at_ on; empty while a read holds it
  std::size_t carry_at_ = 0;
  std::vector<std::string> open_;  // elements open around the sheet data
  std::vector<std::string> spare_;
};

}  // namespace qv::convert::richdoc
