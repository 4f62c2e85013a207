// What a file's first bytes say it is, whatever its name says: a route told a PDF named
// .md, or a Word document named .xlsx, then says what the file is instead of failing in
// the words of a reader that was handed the wrong thing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv::convert::guards {

enum class ContentKind {
  text,       // no byte a text file does not hold
  pdf,
  word,       // an Office package by its main part
  excel,
  powerpoint,
  zip,        // another ZIP archive
  damaged_zip,  // a ZIP signature, but no central directory that reads
  old_office, // an OLE compound file (XLS, DOC, PPT, or an encrypted package)
  picture,
  binary,     // none of these, with bytes no text holds
};

// From the first few kilobytes; a ZIP archive by its central directory. None when the file
// cannot be read, or when a package holds the main parts of two kinds without declaring
// which it is.
std::optional<ContentKind> sniff_content(const std::filesystem::path& path);

// A picture's format as a message names it ("JPEG") and the extension it takes ("jpg").
struct PictureFormat {
  std::string_view name;
  std::string_view ext;
};

// By the first bytes; none when they are not a picture's the sniffing above knows.
std::optional<PictureFormat> sniff_picture_format(const std::filesystem::path& path);

// An Excel package whose workbook is the XML of an .xlsx rather than the binary of an
// .xlsb; false when the file is neither or cannot be read.
bool holds_xml_workbook(const std::filesystem::path& path);

// "a PDF document", "a Word document", ... for a message.
std::string_view content_phrase(ContentKind kind);

// The extension that fits the content, for the advice to rename; empty when none does.
std::string_view content_extension(ContentKind kind);

}  // namespace qv::convert::guards
