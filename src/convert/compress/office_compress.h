// Shrinking a DOCX, XLSX or PPTX package: its media pictures re-encoded at a quality,
// every entry deflated at level 9 with a fixed date, folder entries left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "convert/compress/document.h"

namespace qv::convert::compress {

// A package read once, its other entries deflated once, for passes at several
// qualities: each pass re-encodes only the pictures.
class OfficePackage {
 public:
  // Refuses what is not a sound Office package, as a pass would.
  static base::Result<OfficePackage> prepare(std::span<const std::uint8_t> package, std::size_t threads);

  OfficePackage(OfficePackage&&) noexcept;
  OfficePackage& operator=(OfficePackage&&) noexcept;
  ~OfficePackage();

  // The package with its media pictures re-encoded at quality 1..100 on the threads;
  // the same bytes as compress_office_file_on_threads at that quality.
  base::Result<CompressedDocument> pass(std::uint8_t quality) const;

  struct Deflated;

 private:
  struct Entry;
  explicit OfficePackage(std::size_t threads);

  std::size_t threads_;
  std::uint64_t images_ = 0;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// One pass at quality 1..100. `images` counts the PNG and JPEG entries under a media
// folder, whether or not they were replaced.
base::Result<CompressedDocument> compress_office_file(std::span<const std::uint8_t> package, std::uint8_t quality);

// The same with the pictures re-encoded on `threads` threads; the bytes do not depend on it.
base::Result<CompressedDocument> compress_office_file_on_threads(std::span<const std::uint8_t> package,
                                                                 std::uint8_t quality, std::size_t threads);

}  // namespace qv::convert::compress
