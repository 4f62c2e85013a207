/*
 * Drives the compression of one PDF or Office file from reading to writing. compress_to reads the
 * input, picks a compressor by extension, lets search_quality run it, and has keep_smaller choose
 * between result and input before the staging file is touched. The two public functions differ in
 * whether the staging file is itself the input, which Destination tells compress_to.
 */
#include "convert/compress_output.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "convert/compress/keep_smaller.h"
#include "convert/compress/office_compress.h"
#include "convert/compress/ordered_jobs.h"
#include "convert/compress/pdf_compress.h"
#include "convert/compress/quality_search.h"
#include "convert/common/message.h"
#include "convert/common/read_file.h"
#include "convert/guards/security.h"
#include "platform/files.h"

namespace qv::convert {
namespace {

// The extension without its dot. Only ASCII letters are lowered, so "Report.PDF" gives "pdf"
// whatever the locale.
std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// The package is read and its other entries deflated on the first pass only: the
// search's later passes re-encode the pictures and nothing else. Every pass gets the
// same input.
compress::Compressor office_compressor() {
  // std::function may copy the lambda; the shared pointer lets the copies use one prepared
  // package.
  auto prepared = std::make_shared<std::optional<compress::OfficePackage>>();
  return [prepared](std::span<const std::uint8_t> input,
                    std::uint8_t quality) -> base::Result<compress::CompressedDocument> {
    // Filled on the first call and not refreshed, so a compressor must not be reused for a
    // different input. After a failed prepare it stays empty.
    if (!*prepared) {
      base::Result<compress::OfficePackage> made =
          compress::OfficePackage::prepare(input, compress::default_compress_threads());
      if (!made) return std::move(made).take_error();
      prepared->emplace(std::move(made).value());
    }
    return (*prepared)->pass(quality);
  };
}

base::Result<compress::Compressor> compressor_for(std::string_view ext) {
  if (ext == "pdf") return compress::Compressor(compress::compress_pdf);
  if (ext == "docx" || ext == "xlsx" || ext == "pptx") return office_compressor();
  return base::fail("Unsupported conversion");
}

base::Result<void> as_result(const platform::SysStatus& status) {
  if (!status) return base::fail(status.message());
  return base::ok();
}

// Where the kept bytes go: over the file that was read, or into a separate staging file.
struct Destination {
  // A reference, so the caller's path must outlive this record.
  const std::filesystem::path& staging;
  bool holds_input;  // the staging file already has the input's bytes
};

// The input read once; the staging file written once, with the result when it is
// smaller, else with the source copied by the kernel unless it is there already.
base::Result<std::optional<std::uint8_t>> compress_to(const std::filesystem::path& input_path,
                                                      const Destination& out,
                                                      const ResolvedCompression& compression) {
  // Returns without writing, which suits only a staging file that already holds the input.
  if (compression.is_none()) return std::optional<std::uint8_t>{};
  base::Result<std::uint64_t> size = platform::file_size(input_path);
  if (!size) return std::move(size).take_error();
  // Checked before the read, so an oversized file is refused without being loaded.
  if (*size > guards::kMaxSourceBytes) {
    return base::fail(message("File exceeds maximum size limit of {} MB.", guards::whole_mb(guards::kMaxSourceBytes)));
  }
  base::Result<std::vector<std::uint8_t>> input = read_whole_file_bytes(input_path);
  if (!input) return std::move(input).take_error();
  // Taken from the staging name, not the source's, so staging must carry the right extension.
  base::Result<compress::Compressor> compressor = compressor_for(lower_extension(out.staging));
  if (!compressor) return std::move(compressor).take_error();

  base::Result<compress::Candidate> candidate = compress::search_quality(*input, compression, *compressor);
  if (!candidate) return std::move(candidate).take_error();
  // Saved now, since the next line moves the bytes out of input.
  const std::size_t input_size = input->size();
  const compress::Candidate kept = compress::keep_smaller(std::move(input).value(), std::move(candidate).value());
  // Equal size counts as no gain. Nothing has been written up to here, so an earlier error leaves
  // staging as it was.
  if (kept.bytes.size() < input_size) {
    if (auto written = as_result(platform::write_existing_file(out.staging, kept.bytes)); !written) {
      return std::move(written).take_error();
    }
  } else if (!out.holds_input) {
    if (auto copied = as_result(platform::copy_into_existing_file(input_path, out.staging)); !copied) {
      return std::move(copied).take_error();
    }
  }
  return kept.quality;
}

}  // namespace

// Input and destination are the same file, so a result that is no smaller needs no write at all.
// The target argument is ignored; the extension of staging decides.
base::Result<std::optional<std::uint8_t>> compress_output_in_place(const std::filesystem::path& staging,
                                                                   std::string_view,
                                                                   const ResolvedCompression& compression) {
  return compress_to(staging, Destination{staging, true}, compression);
}

base::Result<std::optional<std::uint8_t>> compress_file_into(const std::filesystem::path& source,
                                                             const std::filesystem::path& staging,
                                                             std::string_view,
                                                             const ResolvedCompression& compression) {
  // Handled here because compress_to would return with the staging file still lacking the source's
  // bytes.
  if (compression.is_none()) {
    if (auto copied = as_result(platform::copy_into_existing_file(source, staging)); !copied) {
      return std::move(copied).take_error();
    }
    return std::optional<std::uint8_t>{};
  }
  return compress_to(source, Destination{staging, false}, compression);
}

}  // namespace qv::convert
