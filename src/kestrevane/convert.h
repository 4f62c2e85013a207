// The office package's one entry: a DOCX, PPTX or XLSX file held in memory becomes PDF
// bytes, with the warnings and measurements of the run, or one conversion error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrevane/fonts/font_collection.h"

namespace kestrevane {

// Indexes the parser table.
enum class Format : std::uint8_t { Docx = 0, Pptx = 1, Xlsx = 2 };

// "DOCX", "PPTX" or "XLSX".
const char* format_tag(Format format);

namespace page_size {
struct A4 {};      // 595.28 × 841.89 pt
struct Letter {};  // 612 × 792 pt
struct Legal {};   // 612 × 1008 pt
struct Custom {
  double width = 0;  // pt
  double height = 0;
};
}  // namespace page_size

using PageSizePreset = std::variant<page_size::A4, page_size::Letter, page_size::Legal, page_size::Custom>;

enum class PageOrientation : std::uint8_t { Portrait = 0, Landscape = 1, AsDocument = 2 };

// Read-only during a conversion; the program's callers pass the defaults.
struct ConvertOptions {
  std::optional<PageSizePreset> page_size;
  PageOrientation orientation = PageOrientation::AsDocument;
  std::vector<fonts::FontSource> font_dirs;
  std::vector<std::vector<std::uint8_t>> font_data;  // font files, seen before any discovered font
  std::optional<std::string> default_font;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> slide_range;  // first, last; from 1
  bool include_hidden_slides = false;
  std::optional<std::vector<std::string>> sheet_names;
  bool theme_latin_fonts = true;  // a workbook's theme fonts: Latin, else East Asian
  bool pdf_a = false;   // PDF/A-2b
  bool tagged = false;
  bool pdf_ua = false;  // PDF/UA-1; implies tagging
  // Sheet tables hold every cell and paint its fills and lines even where the pagination
  // fixed every row and column (there these go on a layer under the table, and plain
  // one-line cells are placed over it): both print the same pages.
  bool sheet_lines_in_cells = false;
};

class ConvertError {
 public:
  enum class Kind : std::uint8_t {
    UnsupportedFormat = 0,
    Io = 1,
    Parse = 2,
    Render = 3,
    Encrypted = 4,
    OutOfResources = 5,
  };

  static ConvertError unsupported_format(std::string text) { return {Kind::UnsupportedFormat, std::move(text)}; }
  // `text` is the system error's own text.
  static ConvertError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static ConvertError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
  static ConvertError render(std::string text) { return {Kind::Render, std::move(text)}; }
  static ConvertError encrypted() { return {Kind::Encrypted, {}}; }
  // Memory or a thread could not be had: the file asks more than the machine gives.
  static ConvertError out_of_resources() { return {Kind::OutOfResources, {}}; }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // "parse error: ...", "render error: ...", and so on.
  std::string display() const;
  bool operator==(const ConvertError&) const = default;

 private:
  ConvertError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// A value or the conversion error that stopped it.
template <class T>
class [[nodiscard]] ConvertOutcome {
 public:
  ConvertOutcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  ConvertOutcome(ConvertError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const ConvertError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ConvertError> state_;
};

// Success, or the conversion error that stopped it.
template <>
class [[nodiscard]] ConvertOutcome<void> {
 public:
  ConvertOutcome() = default;
  ConvertOutcome(ConvertError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const ConvertError& error() const { return *error_; }

 private:
  std::optional<ConvertError> error_;
};

struct ConversionWarning {
  enum class Kind : std::uint8_t { UnsupportedElement = 0, PartialRendering = 1, Fallback = 2, Skipped = 3 };

  static ConversionWarning unsupported_element(std::string format, std::string element);
  static ConversionWarning partial_rendering(std::string format, std::string element, std::string detail);
  static ConversionWarning fallback(std::string format, std::string from, std::string to);
  static ConversionWarning skipped(std::string format, std::string detail);

  Kind kind = Kind::Skipped;
  std::string format;  // "DOCX", "PPTX" or "XLSX": the reader or step that raised it
  // By kind: element; element and detail; from and to; detail.
  std::string first;
  std::string second;

  std::string display() const;
  bool operator==(const ConversionWarning&) const = default;
};

struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

struct ConversionMetrics {
  Duration parse_time;
  Duration codegen_time;
  Duration compile_time;
  Duration total_time;
  std::uint64_t input_bytes = 0;
  std::uint64_t pdf_bytes = 0;
  std::uint32_t page_count = 0;
};

struct ConversionResult {
  std::vector<std::uint8_t> pdf;  // exactly as the exporter wrote it
  std::vector<ConversionWarning> warnings;  // in the order raised, repeated texts removed
  ConversionMetrics metrics;
};

// Runs on the caller's thread and keeps nothing of the input after it returns.
ConvertOutcome<ConversionResult> convert_office_bytes(std::span<const std::uint8_t> input, Format format,
                                                      const ConvertOptions& options);

inline const char* format_tag(Format format) {
  switch (format) {
    case Format::Docx:
      return "DOCX";
    case Format::Pptx:
      return "PPTX";
    case Format::Xlsx:
      return "XLSX";
  }
  return "DOCX";
}

inline std::string ConvertError::display() const {
  switch (kind_) {
    case Kind::UnsupportedFormat:
      return "unsupported file format: " + detail_;
    case Kind::Io:
      return "I/O error: " + detail_;
    case Kind::Parse:
      return "parse error: " + detail_;
    case Kind::Render:
      return "render error: " + detail_;
    case Kind::Encrypted:
      return "file is encrypted/password-protected and cannot be converted";
    case Kind::OutOfResources:
      return "the file needs more memory than there is";
  }
  return detail_;
}

inline ConversionWarning ConversionWarning::unsupported_element(std::string format, std::string element) {
  return {Kind::UnsupportedElement, std::move(format), std::move(element), {}};
}

inline ConversionWarning ConversionWarning::partial_rendering(std::string format, std::string element,
                                                            std::string detail) {
  return {Kind::PartialRendering, std::move(format), std::move(element), std::move(detail)};
}

inline ConversionWarning ConversionWarning::fallback(std::string format, std::string from, std::string to) {
  return {Kind::Fallback, std::move(format), std::move(from), std::move(to)};
}

inline ConversionWarning ConversionWarning::skipped(std::string format, std::string detail) {
  return {Kind::Skipped, std::move(format), std::move(detail), {}};
}

inline std::string ConversionWarning::display() const {
  const std::string tag = "[" + format + "] ";
  switch (kind) {
    case Kind::UnsupportedElement:
      return tag + "unsupported element: " + first;
    case Kind::PartialRendering:
      return tag + "partial rendering of " + first + ": " + second;
    case Kind::Fallback:
      return tag + "fallback: " + first + " rendered as " + second;
    case Kind::Skipped:
      return tag + "skipped: " + first;
  }
  return tag + first;
}

}  // namespace kestrevane
