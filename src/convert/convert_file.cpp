// The job with every converter in this process: the tests' and the fallback's road.
#include <exception>

#include "convert/dispatch.h"
#include "convert/job.h"
#include "convert/job_detail.h"
#include "convert/common/message.h"
#include "convert/pdf/pdf_pages.h"

namespace qv::convert {

detail::PageImagesFn detail::page_images_here() {
  return [](const std::filesystem::path& source, const std::optional<std::filesystem::path>& save_dir,
            std::string_view target, const ResolvedCompression& compression) {
    return pdf::convert_pdf_to_images(source, save_dir, target, compression);
  };
}

base::Result<ConvertOutput> convert_file(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& save_dir,
                                         std::string_view target, const std::optional<CompressOptions>& options) {
  try {
    return detail::run_job(source, save_dir, target, options, dispatch_conversion);
  } catch (const std::exception& e) {
    // Staging files are owned by RAII records, so nothing is left behind here.
    return base::fail(message("The conversion stopped unexpectedly: {}", e.what()));
  }
}

}  // namespace qv::convert
