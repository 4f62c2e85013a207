#include "convert/guards/content_kind.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <utility>

#include "kestrevane/xml/reader.h"
#include "zip/archive.h"

namespace qv::convert::guards {
namespace {

using namespace std::string_view_literals;
namespace xml = kestrevane::xml;

constexpr std::size_t kSniffBytes = 64 * 1024;
// Office writes a few kilobytes; a megabyte leaves room for any package's list of parts.
constexpr std::uint64_t kMaxContentTypesBytes = 1 << 20;

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

struct PictureMagic {
  std::string_view magic;
  PictureFormat format;
};
constexpr std::array kPictureMagic = {
    PictureMagic{"\x89PNG\r\n\x1a\n"sv, {"PNG", "png"}}, PictureMagic{"\xff\xd8\xff"sv, {"JPEG", "jpg"}},
    PictureMagic{"GIF87a"sv, {"GIF", "gif"}},            PictureMagic{"GIF89a"sv, {"GIF", "gif"}},
    PictureMagic{"II*\0"sv, {"TIFF", "tiff"}},           PictureMagic{"MM\0*"sv, {"TIFF", "tiff"}},
};

std::optional<PictureFormat> picture_format(std::string_view b) {
  for (const PictureMagic& entry : kPictureMagic) {
    if (starts_with(b, entry.magic)) return entry.format;
  }
  if (starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return PictureFormat{"WebP", "webp"};
  return std::nullopt;
}

bool is_picture(std::string_view b) { return picture_format(b).has_value(); }

std::string read_head(const std::filesystem::path& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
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

// A read-only map of the source: the checks below read a ZIP's central directory and one
// small part, wherever they lie in a large package, and nothing else of it.
class MappedSource {
 public:
  static std::optional<MappedSource> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<MappedSource> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      const auto size = static_cast<std::size_t>(st.st_size);
      void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) out.emplace(MappedSource(static_cast<const std::uint8_t*>(data), size));
    }
    ::close(fd);
    return out;
  }
  MappedSource(MappedSource&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedSource& operator=(MappedSource&&) = delete;
  MappedSource(const MappedSource&) = delete;
  MappedSource& operator=(const MappedSource&) = delete;
  ~MappedSource() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct MainPart {
  std::string_view name;
  ContentKind kind;
};
// The part each reader opens by name.
constexpr std::array kMainParts = {
    MainPart{"word/document.xml", ContentKind::word},
    MainPart{"xl/workbook.xml", ContentKind::excel},
    MainPart{"xl/workbook.bin", ContentKind::excel},
    MainPart{"ppt/presentation.xml", ContentKind::powerpoint},
};

// The kind a main part's declared content type names: documents, templates, macro-enabled
// and binary forms alike.
std::optional<ContentKind> declared_main_kind(std::string_view type) {
  if (!type.ends_with(".main+xml") && !type.ends_with(".main")) return std::nullopt;
  if (type.starts_with("application/vnd.openxmlformats-officedocument.wordprocessingml.") ||
      type.starts_with("application/vnd.ms-word.")) {
    return ContentKind::word;
  }
  if (type.starts_with("application/vnd.openxmlformats-officedocument.spreadsheetml.") ||
      type.starts_with("application/vnd.ms-excel.")) {
    return ContentKind::excel;
  }
  if (type.starts_with("application/vnd.openxmlformats-officedocument.presentationml.") ||
      type.starts_with("application/vnd.ms-powerpoint.")) {
    return ContentKind::powerpoint;
  }
  return std::nullopt;
}

// The one kind of main part "[Content_Types].xml" declares; none when it declares none,
// several, or cannot be read.
std::optional<ContentKind> declared_kind(const zip::Archive& archive) {
  base::Result<std::string> text = archive.read_string("[Content_Types].xml", kMaxContentTypesBytes);
  if (!text) return std::nullopt;
  std::optional<ContentKind> found;
  xml::Reader reader(*text);
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Override") continue;
    const std::optional<xml::Attribute> type = event->attributes().find("ContentType");
    const std::optional<xml::Decoded> value = type ? type->value() : std::nullopt;
    const std::optional<ContentKind> kind = value ? declared_main_kind(value->view()) : std::nullopt;
    if (!kind) continue;
    if (found && *found != kind) return std::nullopt;
    found = kind;
  }
  return found;
}

// By the package's own parts: the main part a reader opens, and where the names leave it
// open, the main part's declared type. Bytes inside the parts never count: a deck keeps
// its charts' workbooks, stored, with their own part names in them.
std::optional<ContentKind> zip_kind(std::span<const std::uint8_t> bytes) {
  base::Result<zip::Archive> archive = zip::Archive::open(bytes);
  if (!archive) return ContentKind::damaged_zip;
  std::optional<ContentKind> named;
  bool several = false;
  for (const MainPart& part : kMainParts) {
    if (!archive->find(part.name)) continue;
    several = several || (named && *named != part.kind);
    named = part.kind;
  }
  if (named && !several) return named;
  if (const std::optional<ContentKind> declared = declared_kind(*archive)) return declared;
  // Main parts of two kinds and no word on which is meant: for the route to try.
  if (several) return std::nullopt;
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
    const std::optional<MappedSource> mapped = MappedSource::open(path);
    if (!mapped) return std::nullopt;
    return zip_kind(mapped->bytes());
  }
  if (starts_with(head, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) return ContentKind::old_office;
  if (is_picture(head)) return ContentKind::picture;
  // UTF-16 text holds NUL bytes; its byte-order mark says it is text.
  if (starts_with(head, "\xff\xfe") || starts_with(head, "\xfe\xff")) return ContentKind::text;
  return has_binary_bytes(head) ? ContentKind::binary : ContentKind::text;
}

std::optional<PictureFormat> sniff_picture_format(const std::filesystem::path& path) {
  return picture_format(read_head(path, 16));
}

bool holds_xml_workbook(const std::filesystem::path& path) {
  const std::optional<MappedSource> mapped = MappedSource::open(path);
  if (!mapped) return false;
  base::Result<zip::Archive> archive = zip::Archive::open(mapped->bytes());
  return archive && archive->find("xl/workbook.xml") && !archive->find("xl/workbook.bin");
}

std::string_view content_phrase(ContentKind kind) {
  switch (kind) {
    case ContentKind::text: return "text";
    case ContentKind::pdf: return "a PDF document";
    case ContentKind::word: return "a Word document";
    case ContentKind::excel: return "an Excel workbook";
    case ContentKind::powerpoint: return "a PowerPoint presentation";
    case ContentKind::zip: return "a ZIP archive";
    case ContentKind::damaged_zip: return "a damaged ZIP archive";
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

}  // namespace qv::convert::guards
