/*
 * Works out an image format from a file name or from leading bytes, and passes encoded bytes to
 * the back end for that format, for the size alone or for the whole picture. A file goes from
 * format_from_path through read_file_bytes to decode_image, so its extension alone picks the
 * decoder; sniff_format is a separate entry for callers that hold only bytes. No state is kept
 * between calls, and failures travel back as base::Result. The dimension check that back ends
 * share is here too.
 */
#include "image/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include "image/codecs.h"
#include "image/limits.h"

namespace qv::image {

namespace detail {

base::Result<void> check_header_size(std::uint64_t width, std::uint64_t height) {
  // An empty picture gets its own message, such as "the image has no pixels (0x600)", before the
  // general limits are applied.
  if (width == 0 || height == 0) return base::fail("the image has no pixels (" + std::to_string(width) + "x" +
                                                   std::to_string(height) + ")");
  return check_image_dimensions(width, height);
}

}  // namespace detail

namespace {

// Changes A to Z only and ignores the locale, so an extension matches the same way everywhere and
// other bytes, UTF-8 included, pass through.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Expects the extension without its dot, in any case: "JPG" matches, ".jpg" doesn't.
std::optional<ImageFormat> format_from_extension(std::string_view ext) {
  const std::string e = ascii_lower(ext);
  if (e == "png") return ImageFormat::Png;
  if (e == "jpg" || e == "jpeg" || e == "jfif") return ImageFormat::Jpeg;
  if (e == "webp") return ImageFormat::Webp;
  if (e == "gif") return ImageFormat::Gif;
  if (e == "bmp") return ImageFormat::Bmp;
  if (e == "tif" || e == "tiff") return ImageFormat::Tiff;
  if (e == "ico") return ImageFormat::Ico;
  return std::nullopt;
}

std::optional<ImageFormat> format_from_path(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  // The extension comes with its dot, so "photo.JPG" gives ".JPG" and "JPG" is looked up. A name
  // without one gives an empty string and "photo." just the dot; both stop here.
  if (ext.size() < 2) return std::nullopt;
  return format_from_extension(std::string_view(ext).substr(1));
}

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> b) {
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    // The length is compared first, so input shorter than a signature is simply no match.
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
  if (starts({'G', 'I', 'F', '8'})) return ImageFormat::Gif;
  // RIFF also holds other kinds of files, so the name at byte 8 decides; the four bytes between
  // are the chunk's length and vary. The size test keeps the comparison inside the data.
  if (b.size() >= 12 && starts({'R', 'I', 'F', 'F'}) && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return ImageFormat::Webp;
  }
  if (starts({'B', 'M'})) return ImageFormat::Bmp;
  // The number 42 in either byte order: low byte first after "II", high byte first after "MM".
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return ImageFormat::Tiff;
  // Type 1 is an icon and type 2 a cursor, which has the same structure.
  if (starts({0, 0, 1, 0}) || starts({0, 0, 2, 0})) return ImageFormat::Ico;
  return std::nullopt;
}

base::Result<ImageSize> read_image_size(std::span<const std::uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return detail::png_size(bytes);
    case ImageFormat::Jpeg: return detail::jpeg_size(bytes);
    case ImageFormat::Webp: return detail::webp_size(bytes);
    case ImageFormat::Gif: return detail::gif_size(bytes);
    case ImageFormat::Bmp: return detail::bmp_size(bytes);
    case ImageFormat::Tiff: return detail::tiff_size(bytes);
    case ImageFormat::Ico: return detail::ico_size(bytes);
  }
  // Reached only by a value that is none of the enumerators.
  return base::fail("The image format could not be determined");
}

// The bytes aren't sniffed here: the back end named by `format` has to accept or refuse them.
base::Result<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return detail::png_decode(bytes);
    case ImageFormat::Jpeg: return detail::jpeg_decode(bytes);
    case ImageFormat::Webp: return detail::webp_decode(bytes);
    case ImageFormat::Gif: return detail::gif_decode(bytes);
    case ImageFormat::Bmp: return detail::bmp_decode(bytes);
    case ImageFormat::Tiff: return detail::tiff_decode(bytes);
    case ImageFormat::Ico: return detail::ico_decode(bytes);
  }
  return base::fail("The image format could not be determined");
}

base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(std::strerror(errno));
  // Closes the descriptor on every return. The error text is made before this runs, so the close
  // can't change the errno it reports.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::fail(std::strerror(errno));
  // Opening a directory for reading succeeds, so it has to be turned away here, with the system's
  // own wording.
  if (S_ISDIR(st.st_mode)) return base::fail(std::strerror(EISDIR));
  std::vector<std::uint8_t> out;
  // Only a hint that saves regrowing: a pipe may report 0 and a file can grow meanwhile, so the
  // loop reads until the end whatever the size said.
  out.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      return base::fail(std::strerror(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

base::Result<Picture> decode_image_file(const std::filesystem::path& path) {
  const auto format = format_from_path(path);
  // Settled before the file is opened, so an unknown extension costs no reading.
  if (!format) return base::fail("The image format could not be determined");
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::move(bytes).take_error();
  return decode_image(*bytes, *format);
}

}  // namespace qv::image
