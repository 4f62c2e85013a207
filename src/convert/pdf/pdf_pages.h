// PDF pages to image files: every page rendered at two pixels per point over white,
// encoded, and committed as one set or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/picture.h"
#include "convert/common/conversion.h"
#include "convert/common/output.h"
#include "platform/sys_error.h"

class PDFDoc;

namespace qv::convert::pdf {

inline constexpr std::uint64_t PDF_PAGES_MAX_FILE_BYTES = 262'144'000;
inline constexpr std::size_t PDF_PAGES_MAX_PAGES = 300;
inline constexpr std::uint64_t PDF_PAGES_MAX_TOTAL_PIXELS = 1'000'000'000;
inline constexpr float PDF_PAGES_SCALE = 2.0F;

// The branch of convert_file for a PDF source with an image target ("png", "jpg",
// "bmp", "webp", "tiff").
base::Result<ConvertOutput> convert_pdf_to_images(const std::filesystem::path& source,
                                                  const std::optional<std::filesystem::path>& save_dir,
                                                  std::string_view target,
                                                  const ResolvedCompression& compression);

// "report.png" for one page; "report-p3.png" for several; "report (2)-p3.png" at
// attempt 2. `page_index` is 0-based.
std::filesystem::path page_image_name(const std::filesystem::path& out_dir, std::string_view stem,
                                      std::string_view target, std::size_t page_count,
                                      std::uint32_t attempt, std::size_t page_index);

// Sets up the PDF renderer's process-wide state once; every user of the renderer calls
// it before opening a document.
void init_pdf_renderer();

// One page (1-based) rendered at `scale` pixels per point over white, /Rotate applied.
base::Result<image::Picture> render_pdf_page(PDFDoc& doc, int page, float scale);

namespace detail {
using PageMoveFn = std::function<platform::SysStatus(const std::filesystem::path&, const std::filesystem::path&)>;

// Moves every staged page to its name under the first attempt k whose names are all
// free, in page order; when one move fails, the pages moved so far go back. Returns the
// final names.
base::Result<std::vector<std::filesystem::path>> commit_page_set(std::vector<StagingFile>& pages,
                                                                 const std::filesystem::path& out_dir,
                                                                 std::string_view stem, std::string_view target,
                                                                 const PageMoveFn& move);
}  // namespace detail

}  // namespace qv::convert::pdf
