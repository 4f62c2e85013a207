// The job with its converter step passed in, so that tests can make that step fail.
#pragma once

#include <functional>

#include "convert/dispatch.h"
#include "convert/job.h"

namespace qv::convert::detail {

using DispatchFn = std::function<base::Result<void>(const DispatchRequest&, DispatchSlots&)>;
// The pages of a PDF as pictures.
using PageImagesFn = std::function<base::Result<ConvertOutput>(
    const std::filesystem::path&, const std::optional<std::filesystem::path>&, std::string_view,
    const ResolvedCompression&)>;

// The pages of a PDF as pictures in this process. Defined beside convert_file, so that
// a program that runs its converters in a helper links none of them.
PageImagesFn page_images_here();

base::Result<ConvertOutput> run_job(const std::filesystem::path& source,
                                    const std::optional<std::filesystem::path>& save_dir, std::string_view target,
                                    const std::optional<CompressOptions>& options, const DispatchFn& dispatch,
                                    const PageImagesFn& page_images = page_images_here());

}  // namespace qv::convert::detail
