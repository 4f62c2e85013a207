#include "convert/content_kind.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

namespace qv::convert {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kSniffBytes = 64 * 1024;

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

bool is_picture(std::string_view b) {
  static constexpr std::array kMagic = {"\x89PNG\r\n\x1a\n"sv, "\xff\xd8\xff"sv, "GIF87a"sv, "GIF89a"sv,
                                        "II*\0"sv,            "MM\0*"sv};
  for (const std::string_view magic : kMagic) {
    if (starts_with(b, magic)) return true;
  }
  return starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP";
}

// Bytes no text file holds: a NUL, or control characters other than the usual spacing
// ones in more than a tenth of the bytes (a stray one, a DOS end-of-file mark, is text).
bool has_binary_bytes(std::string_view b) {
  std::size_t controls = 0;
  for (const char ch : b) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) ++controls;
  }
  return controls * 10 > b.size();
}

// The package's main part names its kind; the central directory at the end lists every
// part, the local headers at the start usually the main ones.
ContentKind zip_kind(std::string_view head, std::string_view tail) {
  const auto holds = [&](std::string_view name) {
    return head.find(name) != std::string_view::npos || tail.find(name) != std::string_view::npos;
  };
  if (holds("word/document.xml")) return ContentKind::word;
  if (holds("xl/workbook.xml") || holds("xl/workbook.bin")) return ContentKind::excel;
  if (holds("ppt/presentation.xml")) return ContentKind::powerpoint;
  return ContentKind::zip;
}

}  // namespace

std::optional<ContentKind> sniff_content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (starts_with(head, "%PDF-")) return ContentKind::pdf;
  if (starts_with(head, "PK\x03\x04")) {
    std::string tail;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > static_cast<std::streamoff>(kSniffBytes)) {
      tail.resize(kSniffBytes);
      in.seekg(size - static_cast<std::streamoff>(kSniffBytes));
      in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
      tail.resize(static_cast<std::size_t>(in.gcount()));
    }
    return zip_kind(head, tail);
  }
  if (starts_with(head, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) return ContentKind::old_office;
  if (is_picture(head)) return ContentKind::picture;
  // UTF-16 text holds NUL bytes; its byte-order mark says it is text.
  if (starts_with(head, "\xff\xfe") || starts_with(head, "\xfe\xff")) return ContentKind::text;
  return has_binary_bytes(head) ? ContentKind::binary : ContentKind::text;
}

std::string_view content_phrase(ContentKind kind) {
  switch (kind) {
    case ContentKind::text: return "text";
    case ContentKind::pdf: return "a PDF document";
    case ContentKind::word: return "a Word document";
    case ContentKind::excel: return "an Excel workbook";
    case ContentKind::powerpoint: return "a PowerPoint presentation";
    case ContentKind::zip: return "a ZIP archive";
    case ContentKind::old_office: return "an Office 97-2003 file";
    case ContentKind::picture: return "a picture";
    case ContentKind::binary: return "binary data";
  }
  return "binary data";
}

std::string_view content_extension(ContentKind kind) {
  switch (kind) {
    case ContentKind::pdf: return "pdf";
    case ContentKind::word: return "docx";
    case ContentKind::excel: return "xlsx";
    case ContentKind::powerpoint: return "pptx";
    default: return {};
  }
}

}  // namespace qv::convert
