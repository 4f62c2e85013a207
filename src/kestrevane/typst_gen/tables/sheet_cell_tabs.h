// Tabs in the text of a sheet cell. A cell has no tab stops of its own, so each tab goes
// to the next multiple of the tab interval; the text's widths are known from its own
// advances, so the pen is followed here and every tab is written as a fixed space rather
// than measured piece by piece when the engine lays the cell out.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Writes `runs`, which hold a tab, with each tab as its fixed advance; none, and nothing
// written, when their widths are not known before the engine.
std::optional<ConvertOutcome<void>> write_sheet_cell_tabs(std::string& out, std::span<const model::Run> runs,
                                                          double interval, TypstGenContext& context);

}  // namespace kestrevane::typst_gen
