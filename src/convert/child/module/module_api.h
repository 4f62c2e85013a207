// What the converters module and the program that loads it agree on. The window loads
// the converters when the first conversion needs them, so it starts without their
// libraries; both sides are built together, from this one tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "convert/job.h"
#include "convert/common/output.h"

namespace qv::convert::module {

// The module's file, beside the program.
inline constexpr char kFileName[] = "quintavellora-converters.so";
// The program each conversion's converter step runs in, beside it too.
inline constexpr char kHelperFileName[] = "quintavellora-convert";
// Its one exported function, an EntryFn.
inline constexpr char kEntryName[] = "qv_converters_entry";

// Runs the conversion's converter step in `helper`, the child program beside the module.
using ConvertFileFn = base::Result<ConvertOutput> (*)(const std::filesystem::path& helper,
                                                      const std::filesystem::path& source,
                                                      const std::optional<std::filesystem::path>& save_dir,
                                                      std::string_view target,
                                                      const std::optional<CompressOptions>& options);

// Takes where the module's conversions send the folders they wrote to, and gives the
// module's convert_file.
using EntryFn = ConvertFileFn (*)(OutputDirSink sink);

}  // namespace qv::convert::module
