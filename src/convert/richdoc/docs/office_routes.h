// The routes from Word, PowerPoint, Excel and in-memory packages to PDF through the
// office package. The package is reached through an OfficeEngine, so that the routes'
// guards and messages can be exercised without it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/convert.h"

namespace qv::convert::richdoc {

using OfficeConvertFn = std::function<kestrevane::ConvertOutcome<kestrevane::ConversionResult>(
    std::span<const std::uint8_t>, kestrevane::Format, const kestrevane::ConvertOptions&)>;

struct OfficeEngine {
  // A format without a reader answers "… isn't available in this build yet." rather than
  // failing as a parse error.
  std::function<bool(kestrevane::Format)> has_reader;
  OfficeConvertFn convert;
};

// The office package's own entry and reader table.
OfficeEngine installed_office_engine();

// "docx", "pptx", "xlsx" and "xlsm" in any letter case.
kestrevane::ConvertOutcome<kestrevane::Format> office_format(const std::filesystem::path& source);

// Reads the file whole and converts it with the default options.
kestrevane::ConvertOutcome<kestrevane::ConversionResult> convert_office_path(const OfficeEngine& engine,
                                                                             const std::filesystem::path& source);

// `label` names the conversion in messages ("Excel to PDF", "PowerPoint to PDF").
base::Result<void> convert_office_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                                         const std::filesystem::path& staging, std::string_view label);
base::Result<void> docx_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                               const std::filesystem::path& staging);

// A package already in memory, such as one built from a text file, to PDF bytes.
base::Result<std::vector<std::uint8_t>> office_bytes_to_pdf(const OfficeEngine& engine,
                                                            std::span<const std::uint8_t> bytes,
                                                            kestrevane::Format format, std::string_view label);
base::Result<std::vector<std::uint8_t>> office_bytes_to_pdf(std::span<const std::uint8_t> bytes,
                                                            kestrevane::Format format, std::string_view label);

}  // namespace qv::convert::richdoc
