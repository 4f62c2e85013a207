/*
 * Turns an office file or in-memory package into PDF through an OfficeEngine. The file routes run
 * a guard on the source first, then share convert_and_write, which checks for a reader, converts
 * and writes the staging file only after success. The in-memory route takes the format from its
 * caller and returns the bytes instead. Failures come in two layers, an outer Result for escaped
 * exceptions and an inner ConvertOutcome for conversion errors, and both end as one message for
 * the user. The qv::convert functions at the end bind these routes to the installed engine.
 */
#include "convert/richdoc/docs/office_routes.h"

#include <string>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "convert/guards/archive_guard.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/common/output.h"
#include "convert/common/read_file.h"
#include "convert/guards/sheet_guard.h"
#include "convert/targets.h"
#include "kestrevane/pipeline/parser_table.h"

namespace qv::convert::richdoc {
namespace {

using kestrevane::ConversionResult;
using kestrevane::ConvertError;
using kestrevane::ConvertOutcome;
using kestrevane::Format;

base::Error not_available(std::string_view label) {
  return base::fail(message("{} isn't available in this build yet.", label));
}

base::Error unexpected_failure(std::string_view label) {
  return base::fail(message("{} failed: this file uses features the built-in converter can't handle yet", label));
}

base::Error labelled(std::string_view label, const ConvertError& error) {
  // Running out of resources gets the shared message, which carries neither the label nor the
  // engine's own detail.
  if (error.kind() == ConvertError::Kind::OutOfResources) return base::fail(kTooComplexMessage);
  return base::fail(message("{} failed: {}", label, error.display()));
}

// The office package may fail in ways that are not conversion errors; one bad file must
// not stop the program, so whatever escapes is caught here and only the label is kept.
template <class Call>
auto guarded(std::string_view label, Call&& call) -> base::Result<decltype(call())> {
  try {
    // A ConvertOutcome that holds an error is still a successful return here, so callers have to
    // test the Result first and then the outcome inside it.
    return call();
  } catch (...) {
    return unexpected_failure(label);
  }
}

// Converts the file at `source` and writes the PDF bytes to `staging`.
base::Result<void> convert_and_write(const OfficeEngine& engine, const std::filesystem::path& source,
                                     const std::filesystem::path& staging, std::string_view label) {
  // An unknown extension passes this test on purpose: convert_office_path works out the format
  // again and returns the unsupported-format error, which then gets the label. Only a known format
  // without a reader stops here, before the file is read.
  if (const ConvertOutcome<Format> format = office_format(source); format && !engine.has_reader(format.value())) {
    return not_available(label);
  }
  base::Result<ConvertOutcome<ConversionResult>> outcome =
      guarded(label, [&] { return convert_office_path(engine, source); });
  if (!outcome) return std::move(outcome).take_error();
  if (!outcome->ok()) return labelled(label, outcome->error());
  return write_staging_bytes(staging, outcome->value().pdf);
}

}  // namespace

OfficeEngine installed_office_engine() {
  // A format counts as readable when the package's parser table has a non-null entry for it.
  return OfficeEngine{
      [](Format format) { return kestrevane::pipeline::document_parser(format) != nullptr; },
      [](std::span<const std::uint8_t> bytes, Format format, const kestrevane::ConvertOptions& options) {
        return kestrevane::convert_office_bytes(bytes, format, options);
      },
  };
}

ConvertOutcome<Format> office_format(const std::filesystem::path& source) {
  // The standard library treats a leading dot as part of the stem, so a file named just ".docx"
  // has no extension, while "report." gives "." and fails the size test below.
  const std::string dotted = source.filename().extension().string();
  if (dotted.size() < 2 || !base::is_valid_utf8(dotted)) return ConvertError::unsupported_format("no file extension");
  const std::string ext = base::to_lower(std::string_view(dotted).substr(1));
  if (ext == "docx") return Format::Docx;
  if (ext == "pptx") return Format::Pptx;
  // Both spreadsheet extensions share one format, so the engine is not told which of them the file
  // had.
  if (ext == "xlsx" || ext == "xlsm") return Format::Xlsx;
  return ConvertError::unsupported_format(ext);
}

ConvertOutcome<ConversionResult> convert_office_path(const OfficeEngine& engine, const std::filesystem::path& source) {
  // The format is settled first, so an unsupported extension fails without any file access.
  const ConvertOutcome<Format> format = office_format(source);
  if (!format) return format.error();
  base::Result<std::vector<std::uint8_t>> bytes = read_whole_file_bytes(source);
  // A read failure is wrapped as a conversion error, so that it leaves by the same path as the
  // engine's errors and is labelled with them.
  if (!bytes) return ConvertError::io(bytes.error());
  return engine.convert(*bytes, format.value(), kestrevane::ConvertOptions{});
}

base::Result<void> convert_office_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                                         const std::filesystem::path& staging, std::string_view label) {
  const std::string ext = normalize_extension(source);
  // Spreadsheets are held to the limits on their printed size. Every other extension, known or
  // not, goes through the archive guard.
  if (ext == "xlsx" || ext == "xlsm") {
    if (auto limits = guards::check_printed_spreadsheet_limits(source); !limits) return limits;
  } else {
    // The archive is opened only for the guard's verdict and closed at the end of this branch; the
    // conversion reads the file again from its path.
    base::Result<zip::Archive> archive = guards::open_zip_guarded(source, "Office document");
    if (!archive) return std::move(archive).take_error();
  }
  return convert_and_write(engine, source, staging, label);
}

base::Result<void> docx_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                               const std::filesystem::path& staging) {
  base::Result<zip::Archive> archive = guards::open_zip_guarded(source, "Word document");
  // Past the guard, the format still comes from the file's extension, not from the choice of this
  // route.
  if (!archive) return std::move(archive).take_error();
  return convert_and_write(engine, source, staging, "Word to PDF");
}

base::Result<std::vector<std::uint8_t>> office_bytes_to_pdf(const OfficeEngine& engine,
                                                            std::span<const std::uint8_t> bytes, Format format,
                                                            std::string_view label) {
  if (!engine.has_reader(format)) return not_available(label);
  base::Result<ConvertOutcome<ConversionResult>> outcome =
      guarded(label, [&] { return engine.convert(bytes, format, kestrevane::ConvertOptions{}); });
  if (!outcome) return std::move(outcome).take_error();
  if (!outcome->ok()) return labelled(label, outcome->error());
  return std::move(outcome->value().pdf);
}

base::Result<std::vector<std::uint8_t>> office_bytes_to_pdf(std::span<const std::uint8_t> bytes, Format format,
                                                            std::string_view label) {
  return office_bytes_to_pdf(installed_office_engine(), bytes, format, label);
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> convert_office_to_pdf(const path& source, const path& staging, std::string_view label) {
  return richdoc::convert_office_to_pdf(richdoc::installed_office_engine(), source, staging, label);
}

base::Result<void> docx_to_pdf(const path& source, const path& staging) {
  return richdoc::docx_to_pdf(richdoc::installed_office_engine(), source, staging);
}

}  // namespace qv::convert
