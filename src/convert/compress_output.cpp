#include "convert/compress_output.h"

#include <string>
#include <utility>

#include "convert/compress/keep_smaller.h"
#include "convert/compress/office_compress.h"
#include "convert/compress/pdf_compress.h"
#include "convert/compress/quality_search.h"
#include "convert/message.h"
#include "convert/read_file.h"
#include "convert/security.h"
#include "platform/files.h"

namespace qv::convert {
namespace {

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

base::Result<compress::Compressor> compressor_for(std::string_view ext) {
  if (ext == "pdf") return compress::Compressor(compress::compress_pdf);
  if (ext == "docx" || ext == "xlsx" || ext == "pptx") return compress::Compressor(compress::compress_office_file);
  return base::fail("Unsupported conversion");
}

}  // namespace

base::Result<std::optional<std::uint8_t>> compress_output_in_place(const std::filesystem::path& staging,
                                                                   std::string_view,
                                                                   const ResolvedCompression& compression) {
  if (compression.is_none()) return std::optional<std::uint8_t>{};
  base::Result<std::uint64_t> size = platform::file_size(staging);
  if (!size) return std::move(size).take_error();
  if (*size > kMaxSourceBytes) {
    return base::fail(message("File exceeds maximum size limit of {} MB.", whole_mb(kMaxSourceBytes)));
  }
  base::Result<std::vector<std::uint8_t>> input = read_whole_file_bytes(staging);
  if (!input) return std::move(input).take_error();
  base::Result<compress::Compressor> compressor = compressor_for(lower_extension(staging));
  if (!compressor) return std::move(compressor).take_error();

  base::Result<compress::Candidate> candidate = compress::search_quality(*input, compression, *compressor);
  if (!candidate) return std::move(candidate).take_error();
  compress::Candidate kept = compress::keep_smaller(*input, std::move(candidate).value());
  if (kept.bytes.size() < input->size()) {
    if (const platform::SysStatus written = platform::write_existing_file(staging, kept.bytes); !written) {
      return base::fail(written.message());
    }
  }
  return kept.quality;
}

}  // namespace qv::convert
