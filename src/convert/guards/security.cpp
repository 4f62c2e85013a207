#include "convert/guards/security.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <exception>
#include <limits>

#include "base/numeric_cast.h"
#include "convert/common/message.h"

namespace qv::convert::guards {
namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

// An indirect value is followed: the picture is as large as what the reference names.
std::uint64_t dimension(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  if (!value.isInteger()) return 0;
  const long long n = value.getIntValue();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

// Width × height of an image stream; anything but a stream with /Subtype /Image gives 0.
std::uint64_t image_pixels(QPDFObjectHandle object) {
  if (!object.isStream()) return 0;
  QPDFObjectHandle dict = object.getDict();
  QPDFObjectHandle subtype = dict.getKey("/Subtype");
  if (!subtype.isName() || subtype.getName() != "/Image") return 0;
  return saturating_mul(dimension(dict, "/Width"), dimension(dict, "/Height"));
}

base::Result<void> scan_images(QPDF& pdf) {
  // getAllObjects lists the objects in ascending object-number order.
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    std::uint64_t pixels = 0;
    try {
      pixels = image_pixels(object);
    } catch (const std::exception&) {
      continue;  // a damaged object is the opening step's to report
    }
    if (pixels > kMaxPdfImagePixels) {
      return base::fail(message(
          "This PDF contains an image of {} megapixels, exceeding the safety limit of {} megapixels.",
          pixels / 1'000'000, kMaxPdfImagePixels / 1'000'000));
    }
  }
  return base::ok();
}

}  // namespace

base::Result<void> check_pdf_image_sizes(std::span<const std::uint8_t> pdf) {
  QPDF doc;
  doc.setSuppressWarnings(true);
  try {
    doc.processMemoryFile("input.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  } catch (const std::exception&) {
    return base::ok();
  }
  try {
    return scan_images(doc);
  } catch (const std::exception&) {
    return base::ok();  // no object table to walk: the opening step reports it
  }
}

base::Result<std::uint64_t> check_page_render_size(float width, float height, float scale, std::uint64_t page) {
  if (!std::isfinite(width) || !(width > 0.0F) || !std::isfinite(height) || !(height > 0.0F)) {
    return base::fail(message("Page {} has invalid dimensions.", page));
  }
  const double px_width = std::ceil(static_cast<double>(width) * static_cast<double>(scale));
  const double px_height = std::ceil(static_cast<double>(height) * static_cast<double>(scale));
  constexpr auto side = static_cast<double>(kMaxPageSide);
  if (px_width > side || px_height > side) {
    return base::fail(message(
        "Page {} is too large to convert ({} x {} px when rendered; the limit is {} px per side).", page,
        base::saturating_cast<std::uint64_t>(px_width), base::saturating_cast<std::uint64_t>(px_height),
        kMaxPageSide));
  }
  // Both sides are at most 16,384 here, so the product cannot overflow.
  const std::uint64_t pixels =
      base::saturating_cast<std::uint64_t>(px_width) * base::saturating_cast<std::uint64_t>(px_height);
  if (pixels > kMaxPagePixels) {
    return base::fail(message(
        "Page {} is too large to convert ({} megapixels when rendered; the limit is {} megapixels per page).", page,
        pixels / 1'000'000, kMaxPagePixels / 1'000'000));
  }
  return pixels;
}

}  // namespace qv::convert::guards
