/*
 * Turns the bytes of a PDF into one image file per page. convert_pdf_to_images runs the size and
 * work checks, then render_and_stage has several threads render, encode and write pages to staging
 * files, and commit_page_set gives them their final names. The threads share the PDF bytes, which
 * must stay unchanged while a document is open on them, but each has its own PDFDoc. A failure
 * before the commit step leaves no page under a final name.
 */
#include "convert/pdf/pdf_pages.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>
#include <Error.h>
#include <goo/gmem.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

#include "base/usable_cpus.h"
#include "base/utf8.h"
#include "image/encode.h"
#include "convert/common/message.h"
#include "convert/common/output.h"
#include "convert/pdf/pdf_nested_streams.h"
#include "convert/pdf/pdf_page_work.h"
#include "convert/common/read_file.h"
#include "convert/guards/security.h"
#include "platform/files.h"

namespace qv::convert::pdf {

namespace {

// The message for an exception during conversion, and for a thread that couldn't open its copy of
// the document.
constexpr std::string_view kUnexpected =
    "PDF to image failed: this file uses features the built-in converter can't handle yet";
// Bounds the search for free names: attempts 0 to 99,999 are tried before commit_page_set gives
// up.
constexpr std::uint32_t kMaxAttempts = 100'000;

// Installed as the renderer's error callback so its messages are dropped; failures here are
// reported through return values instead.
void quiet_errors(ErrorCategory, Goffset, const char*) {}

std::unique_ptr<PDFDoc> open_document(std::span<const std::uint8_t> bytes) {
  // The renderer's global parameters must exist before a PDFDoc is built, and the worker threads
  // come through here too.
  init_pdf_renderer();
  // The stream only reads the buffer, which outlives the document.
  auto* stream = new MemStream(reinterpret_cast<const char*>(bytes.data()), 0,  // NOLINT: owned by PDFDoc
                               static_cast<Goffset>(bytes.size()), Object(objNull));
  auto doc = std::make_unique<PDFDoc>(stream);
  // A document that doesn't open becomes null, so callers have one test for every such cause.
  if (!doc->isOk()) return nullptr;
  return doc;
}

struct PageSettings {
  std::uint8_t quality = 100;
  // When set, each page is encoded with a search for a size near this; when empty, `quality` alone
  // decides.
  std::optional<std::uint64_t> target_bytes;
};

PageSettings page_settings(std::string_view target, const ResolvedCompression& compression) {
  // With no compression chosen, jpg is encoded at 90 and the other targets at 100, with no size to
  // aim for.
  if (compression.is_none()) return {static_cast<std::uint8_t>(target == "jpg" ? 90 : 100), std::nullopt};
  return {compression.quality(), compression.target_bytes()};
}

std::string stem_of(const std::filesystem::path& source) {
  std::string stem = source.stem().string();
  // The stem becomes part of every output name, so an empty or non-UTF-8 one is replaced: a
  // three-page file then gives page-p1 to page-p3.
  if (stem.empty() || !base::is_valid_utf8(stem)) return "page";
  return stem;
}

// Sizes in points as the page will be shown, before any rendering.
base::Result<std::size_t> check_pages(PDFDoc& doc) {
  const int count = doc.getNumPages();
  if (count <= 0) return base::fail("This PDF has no pages.");
  const auto n = static_cast<std::size_t>(count);
  // Tested before the loop, so a huge page count costs no per-page work.
  if (n > PDF_PAGES_MAX_PAGES) {
    return base::fail(message(
        "This PDF has {} pages, exceeding the limit of {} pages for image conversion. Please split it first.", n,
        PDF_PAGES_MAX_PAGES));
  }
  std::uint64_t total = 0;
  for (int page = 1; page <= count; ++page) {
    double w = doc.getPageCropWidth(page), h = doc.getPageCropHeight(page);
    // A quarter turn swaps the sides: a 612 by 792 page with /Rotate 90 is checked as 792 by 612.
    // A half turn keeps them.
    if (doc.getPageRotate(page) % 180 != 0) std::swap(w, h);
    auto pixels = guards::check_page_render_size(static_cast<float>(w), static_cast<float>(h), PDF_PAGES_SCALE,
                                         static_cast<std::uint64_t>(page));
    if (!pixels) return std::move(pixels).take_error();
    // The sum stops at the largest value instead of wrapping round to a small one that would pass
    // the test below.
    total = *pixels > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                        : total + *pixels;
    // At two pixels per point a 612 by 792 page renders as 1224 by 1584, about 1.9 million pixels,
    // so 300 of them come to about 582 million and pass.
    if (total > PDF_PAGES_MAX_TOTAL_PIXELS) {
      return base::fail(message("This PDF is too large to convert: its pages total more than {} megapixels when rendered.",
                                PDF_PAGES_MAX_TOTAL_PIXELS / 1'000'000));
    }
  }
  return n;
}

// One rendered, encoded and staged page.
struct StagedPage {
  // Empty until stage_page has encoded the page; set for every page once render_and_stage
  // succeeds.
  std::optional<StagingFile> staging;
  std::uint64_t bytes = 0;
  std::uint8_t quality = 100;
  // Set only when the page failed, and written only by the thread that claimed the page.
  std::optional<std::string> error;
};

// A rendered page as the renderer left it: RGB rows, each `row_size` bytes apart.
struct RenderedPage {
  // The buffer comes from the renderer's own allocator, so it has to go back through gfree, not
  // delete.
  struct GFree {
    void operator()(unsigned char* p) const { gfree(p); }
  };
  std::unique_ptr<unsigned char, GFree> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t row_size = 0;

  // The view borrows `data`, so it must not be used after the page is destroyed or its buffer
  // reset.
  image::PictureView view() const {
    return {width, height, image::Layout::Rgb, row_size, {data.get(), row_size * height}};
  }
};

// The renderer, stopped once the page has cost more than its budget.
class BudgetedRenderer final : public SplashOutputDev {
 public:
  BudgetedRenderer(DrawBudget& budget, SplashColorPtr paper)
      : SplashOutputDev(splashModeRGB8, 1, false, paper), budget_(budget) {}

  // A pattern with a tiny step asks for billions of tiles within one operator.
  bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* pattern, const double* matrix,
                         int x0, int y0, int x1, int y1, double x_step, double y_step) override {
    // Charged before drawing, so an oversized fill never starts. Returning true tells the
    // interpreter the fill is done; false would make it draw the tiles one by one itself. The page
    // is then refused by render_page_rows.
    if (budget_.charge_tiles(pattern_tiles(x0, y0, x1, y1))) return true;
    return SplashOutputDev::tilingPatternFill(state, gfx, catalog, pattern, matrix, x0, y0, x1, y1, x_step, y_step);
  }

 private:
  // Only a reference: the budget has to outlive the renderer.
  DrawBudget& budget_;
};

base::Result<RenderedPage> render_page_rows(PDFDoc& doc, int page, float scale) {
  RenderedPage out;
  bool rgb = false;
  int width = 0, height = 0;
  std::ptrdiff_t row_size = 0;
  {
    SplashColor white = {255, 255, 255, 255};
    // A fresh budget for each page, declared before the device so that it is destroyed after it.
    DrawBudget budget;
    BudgetedRenderer device(budget, white);
    device.setFontAntialias(true);
    device.setVectorAntialias(true);
    device.startDoc(&doc);
    // A point is 1/72 inch, so scale 2 gives 144 dpi.
    const double dpi = 72.0 * scale;
    // The 0 adds no rotation to the page's own /Rotate. The flags after it choose the crop box
    // over the media box, matching the sizes measured in check_pages, and screen rather than print
    // output.
    doc.displayPage(&device, page, dpi, dpi, 0, false, true, false, DrawBudget::abort_check, &budget);
    // Tested before the bitmap is looked at: a page stopped halfway still has one, and it would
    // pass for a finished picture.
    if (budget.exceeded()) return base::fail(page_work_exceeded(static_cast<std::uint64_t>(page)));
    SplashBitmap* bitmap = device.getBitmap();
    if (bitmap != nullptr) {
      rgb = bitmap->getMode() == splashModeRGB8;
      width = bitmap->getWidth();
      height = bitmap->getHeight();
      row_size = bitmap->getRowSize();
      // Taken out so the renderer, with its alpha plane, is gone before the page is encoded.
      out.data.reset(bitmap->takeData());
    }
  }
  // The row test keeps readers of the view inside each row, as it promises three bytes per pixel.
  // Widening to ptrdiff_t first keeps the product from overflowing an int.
  if (!rgb || width <= 0 || height <= 0 || row_size < std::ptrdiff_t{width} * 3 || out.data == nullptr) {
    return base::fail("Couldn't render a page: the renderer produced no image");
  }
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.row_size = static_cast<std::size_t>(row_size);
  return out;
}

// Encoded from the renderer's rows when the page keeps its full size, which is every
// page of a plain conversion; a quality that scales or a size search works on a packed
// copy instead, with the renderer's buffer already freed.
base::Result<image::CompressedImage> encode_page(RenderedPage page, std::string_view target,
                                                 const PageSettings& settings) {
  if (!settings.target_bytes && image::scale_for_quality(target, settings.quality) >= 1.0F) {
    return image::compress_image_to_target(page.view(), target, settings.quality, std::nullopt);
  }
  const image::Picture picture = image::to_picture(page.view());
  // The view given to to_picture points into this buffer, so it can be freed only after the copy
  // is made, and before the encoder needs its own memory.
  page.data.reset();
  return image::compress_image_to_target(picture, target, settings.quality, settings.target_bytes);
}

// Renders and encodes before asking for a staging path, so a page that fails in either step has
// created no file.
base::Result<void> stage_page(PDFDoc& doc, int page, std::string_view target, const PageSettings& settings,
                              const std::filesystem::path& out_dir, StagedPage& out) {
  auto rendered = render_page_rows(doc, page, PDF_PAGES_SCALE);
  if (!rendered) return std::move(rendered).take_error();
  auto encoded = encode_page(std::move(rendered).value(), target, settings);
  if (!encoded) return std::move(encoded).take_error();
  out.bytes = encoded->bytes.size();
  out.quality = encoded->quality;
  auto staging = allocate_staging_path(out_dir, target);
  if (!staging) return base::fail(message("Couldn't create the output file in {}: {}", out_dir.string(), staging.error()));
  // Handed to `out` before the write, so the staged page holds the file even when writing it
  // fails.
  out.staging.emplace(std::move(staging).value());
  return write_staging_bytes(out.staging->path(), encoded->bytes);
}

// Pages render in parallel, one document per thread; each thread takes the next page
// number. After a failure no new page starts, and the failure of the lowest page wins,
// as if the pages had run in order.
base::Result<std::vector<StagedPage>> render_and_stage(std::span<const std::uint8_t> bytes, std::size_t n,
                                                       std::string_view target, const PageSettings& settings,
                                                       const std::filesystem::path& out_dir) {
  // Sized once and never resized, so each thread can fill the element it claimed without a lock.
  std::vector<StagedPage> pages(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    std::unique_ptr<PDFDoc> doc;
    try {
      // An exception must not leave a thread's function, as that would end the process. It leaves
      // `doc` null instead, and the next page this thread claims reports the failure.
      doc = open_document(bytes);
    } catch (...) {
    }
    for (;;) {
      if (failed.load()) return;
      // Numbers are handed out in rising order and a claimed page is always worked to its end. So
      // when page 7 fails, pages 1 to 6 have been claimed too and will record their own failures,
      // which makes the lowest one certain.
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      StagedPage& page = pages[i];
      try {
        if (!doc) {
          page.error = std::string(kUnexpected);
        } else if (auto staged = stage_page(*doc, static_cast<int>(i + 1), target, settings, out_dir, page); !staged) {
          page.error = staged.error();
        }
      } catch (...) {
        page.error = std::string(kUnexpected);
      }
      if (page.error) failed.store(true);
    }
  };
  // At least one thread and no more than there are pages: 8 CPUs and 3 pages give 3. The clamp
  // needs n to be at least 1, which check_pages ensures.
  const std::size_t threads = std::clamp<std::size_t>(base::usable_cpus(), 1, n);
  {
    // The threads are joined when this block ends, so the loop after it reads pages nobody is
    // still writing.
    std::vector<std::jthread> pool;
    // Counts from 1 because the calling thread runs the worker as well.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
  }
  for (StagedPage& page : pages) {
    if (page.error) return base::fail(*page.error);
  }
  return pages;
}

}  // namespace

void init_pdf_renderer() {
  // Worker threads may arrive here together; call_once lets one do the setup while the others wait
  // for it.
  static std::once_flag once;
  std::call_once(once, [] {
    // Parameters that are already set are kept.
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(quiet_errors);
  });
}

base::Result<image::Picture> render_pdf_page(PDFDoc& doc, int page, float scale) {
  auto rendered = render_page_rows(doc, page, scale);
  if (!rendered) return std::move(rendered).take_error();
  // Copied into a Picture because the renderer's rows are freed when `rendered` goes out of scope.
  return image::to_picture(rendered->view());
}

std::filesystem::path page_image_name(const std::filesystem::path& out_dir, std::string_view stem,
                                      std::string_view target, std::size_t page_count, std::uint32_t attempt,
                                      std::size_t page_index) {
  std::string name(stem);
  if (attempt != 0) name += " (" + std::to_string(attempt) + ")";
  if (page_count != 1) name += "-p" + std::to_string(page_index + 1);
  name += ".";
  name += target;
  return out_dir / name;
}

namespace detail {

// Tries one number for the whole set at a time, so its pages never carry different ones. If only
// report-p2.png exists, attempt 0 is skipped and all pages become "report (1)-p1.png" and so on.
base::Result<std::vector<std::filesystem::path>> commit_page_set(std::vector<StagingFile>& pages,
                                                                 const std::filesystem::path& out_dir,
                                                                 std::string_view stem, std::string_view target,
                                                                 const PageMoveFn& move) {
  const std::size_t n = pages.size();
  for (std::uint32_t k = 0; k < kMaxAttempts; ++k) {
    std::vector<std::filesystem::path> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(page_image_name(out_dir, stem, target, n, k, i));
    // Saves moves that would fail. A file that appears after this test is still caught, by the
    // move reporting that the name exists.
    if (std::any_of(names.begin(), names.end(), [](const auto& p) { return platform::path_entry_exists(p); })) {
      continue;
    }
    std::size_t done = 0;
    platform::SysStatus status;
    // `done` counts the pages already moved; after a break it is also the index of the page whose
    // move failed.
    for (; done < n; ++done) {
      status = move(pages[done].path(), names[done]);
      if (!status) break;
      pages[done].mark_committed();
    }
    if (done == n) return names;
    // Undone from the last moved page backwards: a failure at index 2 puts back 1, then 0. Each
    // mark changes only after its move back succeeded, so it keeps matching where the file is.
    while (done > 0) {
      --done;
      if (!move(names[done], pages[done].path())) {
        return base::fail("couldn't complete the page set and couldn't roll it back; some pages were saved");
      }
      pages[done].mark_not_committed();
    }
    // Only a taken name is worth another attempt; any other error ends the search.
    if (!status.already_exists()) return base::fail(status.message());
  }
  return base::fail("no free output names");
}

}  // namespace detail

base::Result<ConvertOutput> convert_pdf_to_images(const std::filesystem::path& source,
                                                  const std::optional<std::filesystem::path>& save_dir,
                                                  std::string_view target, const ResolvedCompression& compression) {
  const std::filesystem::path out_dir = resolve_output_dir(source, save_dir);
  // Checked before reading, so an oversized file is not loaded into memory.
  if (auto size = guards::check_file_size(source, PDF_PAGES_MAX_FILE_BYTES, "PDF"); !size) return std::move(size).take_error();
  auto bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  const std::string stem = stem_of(source);
  const PageSettings settings = page_settings(target, compression);
  remember_output_dir(out_dir);

  std::vector<StagingFile> staged;
  std::uint64_t total_bytes = 0;
  std::optional<std::uint8_t> lowest_quality;
  try {
    if (auto images = guards::check_pdf_image_sizes(*bytes); !images) return std::move(images).take_error();
    // From here on the rewritten bytes replace the originals for the page count, the work check
    // and the rendering. No document is open yet, so nothing points into the old buffer.
    if (std::optional<std::vector<std::uint8_t>> lifted = lift_nested_object_streams(*bytes)) bytes = std::move(*lifted);
    std::size_t n = 0;
    {
      // This document serves only to count and measure the pages; it is closed before the threads
      // open theirs.
      const std::unique_ptr<PDFDoc> doc = open_document(*bytes);
      if (!doc) return base::fail("Couldn't open this PDF (it may be damaged or password-protected).");
      auto count = check_pages(*doc);
      if (!count) return std::move(count).take_error();
      n = *count;
    }
    if (auto work = check_pdf_page_work(*bytes); !work) return std::move(work).take_error();
    auto pages = render_and_stage(*bytes, n, target, settings, out_dir);
    if (!pages) return std::move(pages).take_error();
    for (StagedPage& page : *pages) {
      total_bytes += page.bytes;
      // The first page seeds the minimum: qualities 80, 65 and 90 give 65.
      lowest_quality = std::min(lowest_quality.value_or(page.quality), page.quality);
      staged.push_back(std::move(*page.staging));
    }
  } catch (...) {
    return base::fail(std::string(kUnexpected));
  }

  // Every file is finished before the first one is moved, so a failure here leaves no page under
  // its final name.
  for (StagingFile& page : staged) {
    if (auto finished = finish_staging_file(page); !finished) {
      return base::fail(message("Couldn't save the converted pages in {}: {}", out_dir.string(), finished.error()));
    }
  }
  auto committed = detail::commit_page_set(staged, out_dir, stem, target, commit_staged_file);
  if (!committed) {
    return base::fail(message("Couldn't save the converted pages in {}: {}", out_dir.string(), committed.error()));
  }

  std::vector<std::string> notes;
  if (staged.size() >= 2) notes.push_back(message("{} pages saved as separate images", staged.size()));
  if (settings.target_bytes) {
    const bool over = std::any_of(committed->begin(), committed->end(), [&](const std::filesystem::path& p) {
      // A size that can't be read counts as 0 and so raises no note.
      return platform::file_size(p).value_or(0) > *settings.target_bytes;
    });
    if (over) notes.push_back(message("some pages couldn't get below {} KB", *settings.target_bytes / 1024));
  }
  ConvertOutput out;
  // The result names only the first page, though its byte count covers them all; n is at least 1,
  // so there is a first.
  out.path = committed->front();
  if (!notes.empty()) {
    std::string joined = notes.front();
    for (std::size_t i = 1; i < notes.size(); ++i) joined += "; " + notes[i];
    out.note = std::move(joined);
  }
  out.bytes = total_bytes;
  out.quality = lowest_quality;
  return out;
}

}  // namespace qv::convert::pdf
