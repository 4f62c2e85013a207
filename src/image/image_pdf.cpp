/*
 * Wraps one JPEG in a minimal PDF held in memory. The picture is flattened and compressed first,
 * since its final size and dimensions go into the image object; then five objects are written in
 * number order: catalog, page tree, page, image and page content. PdfWriter notes where each
 * object starts, and finish turns those offsets into the cross-reference table that ends the file.
 */
#include "image/image_pdf.h"

#include <cstdio>
#include <string>

#include "base/fmt_number.h"

namespace qv::image {

namespace {

// Room kept for the PDF's own objects when a byte target applies to the whole file.
constexpr std::uint64_t kPdfOverhead = 1'200;
constexpr double kPointsPerPixel = 0.75;  // 72 points per inch, 96 pixels per inch

// The cross-reference table takes an object's number from its position in offsets_, not from the
// number passed in, so objects must be written as 1, 2, 3 and so on without gaps.
class PdfWriter {
 public:
  PdfWriter() { text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

  void begin_object(int number) {
    offsets_.push_back(out_.size());
    text(std::to_string(number) + " 0 obj\n");
  }
  void dictionary_object(int number, const std::string& dict) {
    begin_object(number);
    text(dict + "\nendobj\n");
  }
  void stream_object(int number, const std::string& dict, const std::uint8_t* data, std::size_t size) {
    begin_object(number);
    // The length counts the data alone; the newline before endstream is not part of it.
    text("<< " + dict + " /Length " + std::to_string(size) + " >>\nstream\n");
    out_.insert(out_.end(), data, data + size);
    text("\nendstream\nendobj\n");
  }

  Bytes finish(int root) {
    const std::size_t xref = out_.size();
    // One more than the objects written, because entry 0 is the head of the free list.
    text("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
    for (const std::size_t offset : offsets_) {
      char entry[32];
      // The PDF format fixes an entry at 20 bytes, so the space before the newline is needed.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      text(entry);
    }
    text("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
         " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return std::move(out_);
  }

 private:
  void text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }

  Bytes out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

base::Result<ImagePdf> image_to_pdf(const Picture& picture, std::uint8_t jpeg_quality,
                                    std::optional<std::uint64_t> target_bytes) {
  const Picture opaque = has_alpha(picture.layout) ? to_rgb_over_white(picture) : picture;
  std::optional<std::uint64_t> jpeg_target;
  // A target of 51,200 leaves 50,000 for the JPEG. At 1,200 or less the subtraction would reach
  // zero or wrap, so 1 asks for the smallest the search can make.
  if (target_bytes) jpeg_target = *target_bytes > kPdfOverhead ? *target_bytes - kPdfOverhead : 1;
  auto jpeg = compress_image_to_target(opaque, "jpg", jpeg_quality, jpeg_target);
  if (!jpeg) return std::move(jpeg).take_error();

  // The page is measured from the original picture, so a JPEG scaled down to meet the target still
  // fills the same page: 800 x 600 pixels give 600 x 450 points.
  const std::string page_w = base::fmt_number(picture.width * kPointsPerPixel);
  const std::string page_h = base::fmt_number(picture.height * kPointsPerPixel);
  // PDF draws an image in a unit square, which this matrix stretches over the page.
  const std::string content = "q " + page_w + " 0 0 " + page_h + " 0 0 cm /Im0 Do Q";

  PdfWriter pdf;
  pdf.dictionary_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.dictionary_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.dictionary_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + page_w + " " + page_h +
                               "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
  pdf.stream_object(4,
                    "/Type /XObject /Subtype /Image /Width " + std::to_string(jpeg->width) + " /Height " +
                        std::to_string(jpeg->height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                    jpeg->bytes.data(), jpeg->bytes.size());
  pdf.stream_object(5, "", reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  return ImagePdf{pdf.finish(1), jpeg->quality};
}

}  // namespace qv::image
