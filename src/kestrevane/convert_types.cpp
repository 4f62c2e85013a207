/*
 * Turns the package's format tags, errors and warnings into the text a caller sees. The warning
 * factories pack their arguments into `first` and `second` according to the kind, and `display`
 * reads them back by that same kind, so a change to one side needs the same change in the other.
 */
#include "kestrevane/convert.h"

namespace kestrevane {

const char* format_tag(Format format) {
  switch (format) {
    case Format::Docx:
      return "DOCX";
    case Format::Pptx:
      return "PPTX";
    case Format::Xlsx:
      return "XLSX";
  }
  // Reached only by a value outside the enumerators.
  return "DOCX";
}

std::string ConvertError::display() const {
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
      // This kind and the next leave out `detail_`, which their factories leave empty.
      return "file is encrypted/password-protected and cannot be converted";
    case Kind::OutOfResources:
      return "the file needs more memory than there is";
  }
  return detail_;
}

ConversionWarning ConversionWarning::unsupported_element(std::string format, std::string element) {
  return {Kind::UnsupportedElement, std::move(format), std::move(element), {}};
}

ConversionWarning ConversionWarning::partial_rendering(std::string format, std::string element, std::string detail) {
  return {Kind::PartialRendering, std::move(format), std::move(element), std::move(detail)};
}

ConversionWarning ConversionWarning::fallback(std::string format, std::string from, std::string to) {
  // Fallback from "A" to "B" in "XLSX" displays as "[XLSX] fallback: A rendered as B".
  return {Kind::Fallback, std::move(format), std::move(from), std::move(to)};
}

ConversionWarning ConversionWarning::skipped(std::string format, std::string detail) {
  // The detail goes into `first`, the one field `display` prints for this kind.
  return {Kind::Skipped, std::move(format), std::move(detail), {}};
}

std::string ConversionWarning::display() const {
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
