/*
 * Runs one conversion job: it refuses sources and targets it cannot handle, has the passed-in
 * converter write to a staging file, and then commits that file under a free name. The checks go
 * from cheap to costly and come before anything is created, so a refused job leaves no output
 * behind. Once the staging file exists, each failure passes through with_removal, which deletes
 * it. A PDF turned into pictures leaves early through page_images and skips staging. The
 * compression settings are resolved once and used both for the conversion and for the note that
 * tells the user how it went.
 */
#include "convert/job.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "base/utf8.h"
#include "convert/failure_text.h"
#include "convert/job_detail.h"
#include "convert/common/message.h"
#include "convert/naming.h"
#include "convert/common/output.h"
#include "convert/guards/security.h"
#include "convert/targets.h"
#include "platform/files.h"

namespace qv::convert {
namespace {

using namespace std::string_view_literals;

constexpr std::uint64_t kTenMiB = 10 * 1024 * 1024;
constexpr std::array kPageImageTargets = {"png"sv, "jpg"sv, "bmp"sv, "webp"sv, "tiff"sv};
constexpr std::array kTextHeavyTargets = {"docx"sv, "xlsx"sv, "pptx"sv, "pdf"sv};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

std::string file_stem_or(const std::filesystem::path& source, std::string_view fallback) {
  std::string stem = source.stem().string();
  // A name that is not valid UTF-8 is replaced as a whole, because the stem goes into the output's
  // name as text.
  if (stem.empty() || !base::is_valid_utf8(stem)) return std::string(fallback);
  return stem;
}

std::string one_decimal_mb(std::uint64_t bytes) {
  char buffer[48] = {};
  std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1'048'576.0);
  return buffer;
}

// A size that can't be read counts as 0 rather than failing a job whose file is already saved.
std::uint64_t size_or_zero(const std::filesystem::path& path) { return platform::file_size(path).value_or(0); }

// The message, with the removal failure in parentheses when the staging file would not go.
std::string with_removal(StagingFile& staging, std::string text) {
  // The conversion's own error stays in front; a failed removal is only added to it.
  base::Result<void> removed = remove_temp_file(staging);
  if (!removed) return message("{} ({})", text, removed.error());
  return text;
}

base::Result<std::filesystem::path> finish_and_commit(StagingFile& staging, const std::filesystem::path& out_dir,
                                                      std::string_view stem, std::string_view target) {
  // The staging file must be finished before it gets its final name, so a failure here leaves
  // nothing under that name.
  if (base::Result<void> finished = finish_staging_file(staging); !finished) return std::move(finished).take_error();
  return commit_under_free_name(staging, out_dir, stem, target);
}

std::optional<std::string> job_note(const std::optional<CompressOptions>& options,
                                    const ResolvedCompression& compression, bool compress_row, std::string_view target,
                                    std::uint64_t bytes, std::uint64_t source_bytes,
                                    const std::optional<std::uint8_t>& quality) {
  // resolve_compression sets a limit only from options->max_kb, so options is present whenever
  // this branch runs.
  if (const std::optional<std::uint64_t> limit = compression.target_bytes()) {
    if (bytes <= *limit) return std::nullopt;
    // With no quality recorded by the converter, these document formats get the extra explanation
    // of why a lower quality did not help.
    const bool text_heavy = !quality && contains(kTextHeavyTargets, target);
    return message("Couldn't get below {} KB; smallest possible is {}{}", options->max_kb.value_or(0),
                       format_kb(bytes),
                       text_heavy ? " (nothing in it gets smaller at a lower quality: only JPEG pictures do)" : "");
  }
  const bool no_size_target = !options || !options->max_kb;
  // Only the Compress row compares with the source; a conversion to another format may well grow.
  if (compress_row && no_size_target && bytes >= source_bytes) return "Already as small as it can get";
  return std::nullopt;
}

}  // namespace

ResolvedCompression resolve_compression(bool compress_row, const std::optional<CompressOptions>& options) {
  // Without options the Compress row still compresses, at quality 75, while other rows are left
  // alone.
  if (!options) return compress_row ? ResolvedCompression::quality_only(75) : ResolvedCompression::none();
  const std::uint8_t q = std::clamp<std::uint8_t>(options->quality, 1, 100);
  if (options->max_kb && *options->max_kb != 0) {
    std::uint64_t target = 0;
    // Saturates instead of wrapping: a huge KB value would otherwise turn into a small limit. An
    // ordinary 500 becomes 512000 bytes.
    if (__builtin_mul_overflow(*options->max_kb, std::uint64_t{1024}, &target)) {
      target = std::numeric_limits<std::uint64_t>::max();
    }
    return ResolvedCompression::with_target(q, target);
  }
  return ResolvedCompression::quality_only(q);
}

std::string format_kb(std::uint64_t bytes) {
  // Rounding up keeps a file just over a limit from being shown as equal to it: 512001 bytes reads
  // "501 KB". The last size shown this way is "10240 KB"; one byte more reads "10.0 MB".
  if (bytes < kTenMiB) return message("{} KB", bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
  return one_decimal_mb(bytes);
}

base::Result<ConvertOutput> detail::run_job(const std::filesystem::path& source,
                                            const std::optional<std::filesystem::path>& save_dir,
                                            std::string_view target, const std::optional<CompressOptions>& options,
                                            const DispatchFn& dispatch, const PageImagesFn& page_images) {
  // A folder has no type to look up, and one named like a file ("a.docx") is no file either.
  if (const std::optional<std::string> folder = folder_source(source)) return base::fail(*folder);
  // Before anything opens it: the open of a pipe waits for a writer, a device never ends.
  if (const std::optional<std::string> irregular = irregular_source(source)) return base::fail(*irregular);
  const std::string ext = normalize_extension(source);
  const std::vector<Target> rows = targets_for_extension(ext);
  // The target must be one of the rows offered for this extension, and the row found also decides
  // the category and the label used below.
  const auto row = std::find_if(rows.begin(), rows.end(), [target](const Target& t) { return t.ext == target; });
  if (row == rows.end()) return base::fail(unsupported_target(source, ext, target));
  if (!row->available) return base::fail(message("{} to {} is planned but not implemented yet", ext, target));

  const bool compress_row = row->category == "compress";
  const ResolvedCompression compression = resolve_compression(compress_row, options);
  const bool image_source = is_image_extension(ext);
  const std::string route = route_label(ext, row->label, compress_row);
  // Wraps a cause with the route and the source. It can only be used from here on, since route
  // needs the row found above.
  const auto failed = [&](std::string_view cause) { return base::fail(failure_text(route, source, cause)); };

  // Every route holds to the same input limit, and reads only what its name says it is.
  if (const std::optional<std::string> gone = missing_source(source)) return failed(*gone);
  // The size comes from the file system, so an oversized file is refused before the later checks
  // look into it.
  if (base::Result<void> sized = guards::check_file_size(source, guards::kMaxSourceBytes, "File"); !sized) return failed(sized.error());
  if (const std::optional<std::string> unreadable = unreadable_source(source)) return failed(*unreadable);
  if (const std::optional<std::string> empty = empty_source(source, ext, target)) return failed(*empty);
  if (const std::optional<std::string> mismatch = content_mismatch(source, ext)) return failed(*mismatch);

  // page_images gets the save folder and returns a complete ConvertOutput, so the staging, commit
  // and note steps below do not apply to it.
  if (ext == "pdf" && contains(kPageImageTargets, target)) {
    base::Result<ConvertOutput> pages = page_images(source, save_dir, target, compression);
    if (!pages) return failed(pages.error());
    return pages;
  }

  const std::filesystem::path out_dir = resolve_output_dir(source, save_dir);
  const std::string stem = file_stem_or(source, "converted");
  // Reached only after all checks on the source have passed, so a refused file does not change the
  // remembered folder.
  remember_output_dir(out_dir);

  // Allocated in the output folder itself, so a folder that can't be written to shows up before
  // the conversion's work is done.
  base::Result<StagingFile> allocated = allocate_staging_path(out_dir, target);
  if (!allocated) return failed(message("Couldn't create the output file in {}: {}", out_dir.string(), allocated.error()));
  StagingFile staging = std::move(allocated).value();

  // Filled in by the converter: the quality it used and a note of its own, both read after the
  // commit.
  DispatchSlots slots;
  const DispatchRequest request{compress_row,     compression, image_source, source, ext, std::string(target),
                                staging.path()};
  // The converter is given only the staging path, never the final name, so a half-written result
  // can't pass for a finished one.
  if (base::Result<void> converted = dispatch(request, slots); !converted) {
    return base::fail(with_removal(staging, failure_text(route, source, converted.error())));
  }

  base::Result<std::filesystem::path> committed = finish_and_commit(staging, out_dir, stem, target);
  if (!committed) {
    return base::fail(with_removal(staging, failure_text(route, source,
                                                         message("Couldn't save the converted file in {}: {}",
                                                                 out_dir.string(), committed.error()))));
  }

  ConvertOutput output;
  output.path = std::move(committed).value();
  // Measured on the committed file, so the note judges the size the user will see.
  output.bytes = size_or_zero(output.path);
  output.quality = slots.quality_used;
  output.note = job_note(options, compression, compress_row, target, output.bytes,
                         compress_row ? size_or_zero(source) : 0, slots.quality_used);
  // The converter's note comes first and the size note follows after a semicolon; either one may
  // be absent.
  if (slots.note) output.note = output.note ? message("{}; {}", *slots.note, *output.note) : *slots.note;
  return output;
}

}  // namespace qv::convert
