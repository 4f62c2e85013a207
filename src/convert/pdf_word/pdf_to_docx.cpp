/*
 * Converts PDF bytes to a Word document page by page. Limits are checked before page content is
 * read; then each page's text is laid out, and it gets either one picture of the whole page or its
 * separate images, plus crops for what text can't carry. Finished pages wait as HeldPage until
 * enough text has been counted, then go through place_page in document order, which adds to the
 * media list and to BodyWriter. BodyWriter itself lags one page behind, so its finish has to run
 * before its text is taken.
 */
#include "convert/pdf_word/pdf_to_docx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "image/encode.h"
#include "convert/common/message.h"
#include "convert/pdf/pdf_page_work.h"
#include "convert/pdf/pdf_pages.h"
#include "convert/pdf_word/page_device.h"
#include "convert/pdf_word/path_shape.h"
#include "convert/pdf_word/pdf_document.h"
#include "convert/pdf_word/text_free_copy.h"
#include "convert/pdf_word/text_layout.h"
#include "convert/pdf_word/turned_text.h"
#include "convert/pdf_word/word_units.h"
#include "convert/guards/security.h"

namespace qv::convert::pdf_word {
namespace {

constexpr int kMaxPages = 300;
// Summed over all pages at kCheckScale, not at the scale page pictures use.
constexpr std::uint64_t kMaxTotalPixels = 1'000'000'000;
constexpr float kCheckScale = 3.0F;
constexpr float kPictureScale = 2.0F;
constexpr double kCropScale = 3.0;
constexpr std::size_t kMaxCrops = 400;

// Stops at the largest value instead of wrapping, so a huge total can't come out small and slip
// under a limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The cheap page count comes first, which also bounds the loop over page sizes. The image and page
// work checks then read the raw bytes.
base::Result<void> check_limits(const PdfDocument& document, std::span<const std::uint8_t> pdf) {
  const int pages = document.page_count();
  if (pages <= 0) return base::fail("This PDF has no pages.");
  if (pages > kMaxPages) {
    return base::fail(message("This PDF has {} pages, exceeding the limit of {} pages for document conversion. Please "
                              "convert a smaller document or split it first.",
                              pages, kMaxPages));
  }
  std::uint64_t total = 0;
  for (int i = 0; i < pages; ++i) {
    const PageSize size = document.page_size(i);
    auto pixels = guards::check_page_render_size(static_cast<float>(size.width), static_cast<float>(size.height), kCheckScale,
                                         static_cast<std::uint64_t>(i + 1));
    if (!pixels) return std::move(pixels).take_error();
    total = saturating_add(total, *pixels);
    if (total > kMaxTotalPixels) {
      return base::fail(message("This PDF is too large to convert: its pages total more than {} megapixels when rendered.",
                                kMaxTotalPixels / 1'000'000));
    }
  }
  if (auto images = guards::check_pdf_image_sizes(pdf); !images) return images;
  return pdf::check_pdf_page_work(pdf);
}

// A page becomes a picture when the reader forces it, when filled rectangles cover more than a
// fifth of it, or when it has 26 or more graphic boxes. A rectangle counts if any channel is below
// 246, so near-white fills are ignored, and overlapping ones are counted twice. On a 600 by 800
// page the bound is 96,000, so a filled band of 600 by 200 is enough.
bool wants_picture(const PageContent& content, const PageSize& size) {
  double dark = 0;
  for (const FilledRect& rect : content.rects) {
    if (rect.r < 246 || rect.g < 246 || rect.b < 246) dark += (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
  }
  return content.force_picture || dark > 0.2 * size.width * size.height || content.boxes.size() >= 26;
}

// The second reading that page pictures come from: made once, on first need.
class TextFreeCopy {
 public:
  explicit TextFreeCopy(std::span<const std::uint8_t> pdf) : pdf_(pdf) {}

  const PdfDocument* get() {
    if (!tried_) {
      // Set before the attempt, so a copy that can't be made isn't tried again for every later
      // page.
      tried_ = true;
      copy_ = make_text_free_copy(pdf_);
    }
    return copy_ ? &*copy_ : nullptr;
  }

 private:
  std::span<const std::uint8_t> pdf_;
  bool tried_ = false;
  std::optional<PdfDocument> copy_;
};

// Every failure gives no picture, and the caller then falls back to the page's own rectangles,
// images and graphic boxes.
std::optional<Bytes> page_picture(TextFreeCopy& copy, int index) {
  const PdfDocument* document = copy.get();
  if (document == nullptr || index >= document->page_count()) return std::nullopt;
  auto picture = pdf::render_pdf_page(document->doc(), index + 1, kPictureScale);
  if (!picture) return std::nullopt;
  // JPEG has no transparency, so the picture is laid over white first.
  auto jpeg = image::encode_jpeg(image::to_rgb_over_white(*picture), 75);
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

// Each side is held at zero before multiplying; otherwise two boxes apart in both directions would
// give two negative sides and a positive area.
double overlap(const Box& a, const Box& b) {
  return std::max(0.0, std::min(a.x1, b.x1) - std::max(a.x0, b.x0)) *
         std::max(0.0, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
}

Box make_box(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1, false}; }

// Boxes count as near when they overlap or lie at most 2 units apart in both directions.
bool near(const Box& current, const Box& c) {
  return current.x1 >= c.x0 - 2 && c.x1 + 2 >= current.x0 && current.y1 >= c.y0 - 2 && c.y1 + 2 >= current.y0;
}

// Gathers the areas to cut from the rendered page, and joins neighbours so that one drawing
// doesn't end up as many small pictures. Runs with unmapped characters are candidates whether or
// not the page has a picture; graphic boxes only when it has none.
std::vector<Box> crop_clusters(const PageContent& content, bool has_picture) {
  std::vector<Box> candidates;
  std::vector<Box> text_boxes;
  for (const TextRun& run : content.runs) {
    if (run.unmapped != 0) {
      // The box is built around the baseline: a run of size 10 at y = 100 spans 90.5 to 102.5. A
      // run with no advance still gets a width of 0.6 of its size, here 6, so there is something
      // to cut.
      candidates.push_back(make_box(run.x, run.y - 0.95 * run.size, run.x + std::max(run.advance, 0.6 * run.size),
                                    run.y + 0.25 * run.size));
    } else if (!base::trim_white_space(run.text).empty()) {
      text_boxes.push_back(make_box(run.x, run.y - 0.8 * run.size, run.x + run.advance, run.y + 0.2 * run.size));
    }
  }
  if (!has_picture) {
    for (const GraphicBox& g : content.boxes) {
      const Box box = make_box(g.x0, g.y0, g.x1, g.y1);
      const double area = (box.x1 - box.x0) * (box.y1 - box.y0);
      // A graphic is left out when a single text box overlaps more than a fifth of it, as the crop
      // would repeat text already laid out. Text boxes are judged one by one, not added up.
      const bool covered = std::any_of(text_boxes.begin(), text_boxes.end(),
                                       [&](const Box& t) { return overlap(t, box) > 0.2 * area; });
      if (!covered) candidates.push_back(box);
    }
  }
  std::vector<Box> clusters;
  for (Box current : candidates) {
    for (auto it = clusters.begin(); it != clusters.end();) {
      if (near(current, *it)) {
        current.add({it->x0, it->y0});
        current.add({it->x1, it->y1});
        clusters.erase(it);
        // The joined box covers ground neither part did, so clusters already passed over may now
        // be near and the scan starts again. Each restart removes a cluster, so the loop ends, and
        // the finished clusters are never near one another.
        it = clusters.begin();
      } else {
        ++it;
      }
    }
    clusters.push_back(current);
  }
  return clusters;
}

std::uint32_t pixel_edge(double value) {
  return base::saturating_cast<std::uint32_t>(value);  // NaN gives 0
}

std::vector<PictureItem> crops(const PdfDocument& document, int index, const PageContent& content, bool has_picture) {
  const std::vector<Box> clusters = crop_clusters(content, has_picture);
  if (clusters.empty()) return {};
  // The page is rendered once for all its crops, and from the original document, because the crops
  // have to show the characters that the text lacks.
  auto rendered = pdf::render_pdf_page(document.doc(), index + 1, static_cast<float>(kCropScale));
  if (!rendered) return {};
  const image::Picture page = image::to_rgba(*rendered);
  std::vector<PictureItem> items;
  for (std::size_t c = 0; c < clusters.size() && c < kMaxCrops; ++c) {
    // One unit of margin on each side; the same padded box places the crop in Word.
    const Box padded = make_box(clusters[c].x0 - 1, clusters[c].y0 - 1, clusters[c].x1 + 1, clusters[c].y1 + 1);
    // Low edges round down and high edges round up, so no partly covered pixel is lost. A padded
    // box from 10.2 to 20.5 takes pixels 30 to 62.
    const std::uint32_t px0 = pixel_edge(std::floor(kCropScale * padded.x0));
    const std::uint32_t py0 = pixel_edge(std::floor(kCropScale * padded.y0));
    const std::uint32_t px1 = std::min(pixel_edge(std::ceil(kCropScale * padded.x1)), page.width);
    const std::uint32_t py1 = std::min(pixel_edge(std::ceil(kCropScale * padded.y1)), page.height);
    // A crop wholly off the page has nothing to cut, and the unsigned subtraction below would
    // wrap.
    if (px1 <= px0 || py1 <= py0) continue;
    image::Picture cut = image::blank_picture(px1 - px0, py1 - py0, image::Layout::Rgba);
    for (std::uint32_t y = 0; y < cut.height; ++y) {
      const auto* from = &page.pixels[(std::size_t{py0 + y} * page.width + px0) * 4];
      std::copy(from, from + cut.row_bytes(), &cut.pixels[std::size_t{y} * cut.row_bytes()]);
    }
    auto png = image::encode_png(cut);
    if (!png) continue;
    items.push_back({std::move(*png), padded.x0, padded.y0, padded.x1, padded.y1, false});
  }
  return items;
}

// Page paragraphs are written one page late, so that a page can close its section when
// the next page has another size.
class BodyWriter {
 public:
  // Writes the page before this one, now that it is known whether the size changes, and keeps this
  // one back.
  void add_page(std::vector<TextLine> lines, std::string drawings, PageSize size, bool first) {
    bool page_break = !first;
    if (pending_) {
      const bool new_section = !same_size(pending_->size, size);
      flush(new_section);
      // A section break already starts the page.
      if (new_section) page_break = false;
    }
    pending_ = Pending{std::move(lines), std::move(drawings), size, page_break};
  }

  // The body and the last section's properties.
  std::pair<std::string, std::string> finish() {
    // Read before flush, which clears the pending page that holds the size.
    std::string section;
    if (pending_) {
      section = section_properties(pending_->size.width, pending_->size.height);
      flush(false);
    }
    return {std::move(body_), std::move(section)};
  }

  const std::string& text() const { return text_; }

 private:
  struct Pending {
    std::vector<TextLine> lines;
    std::string drawings;
    PageSize size;
    bool page_break = false;
  };

  // Sizes are compared in twips, so a difference too small to show in the document doesn't open a
  // new section.
  static bool same_size(const PageSize& a, const PageSize& b) {
    return twips(a.width) == twips(b.width) && twips(a.height) == twips(b.height);
  }

  void flush(bool ends_section) {
    const std::string section =
        ends_section ? section_properties(pending_->size.width, pending_->size.height) : std::string();
    body_ += write_page_paragraphs(pending_->lines, pending_->page_break, pending_->drawings, section);
    // A page without lines still leaves a line break in the text.
    if (pending_->lines.empty()) text_ += '\n';
    for (const TextLine& line : pending_->lines) {
      for (const TextPiece& piece : line.pieces) text_ += xml_safe(piece.text);
      text_ += '\n';
    }
    pending_.reset();
  }

  std::string body_;
  std::string text_;
  std::optional<Pending> pending_;
};

// A page read but not yet written; its images are noted, not yet decoded.
struct HeldPage {
  int index = 0;
  std::vector<TextLine> lines;
  std::optional<PictureItem> page_picture;
  std::vector<PlacedImage> images;
  std::vector<PictureItem> crops;
  PageSize size;
  bool first = false;
};

// Puts the pictures in a fixed order: page picture, images, crops. The line and image data are
// moved out, so a page can be placed only once.
void place_page(const PdfDocument& document, HeldPage& page, BodyWriter& body, std::vector<MediaEntry>& media) {
  std::string drawings;
  auto place = [&](PictureItem& item) {
    // The entry goes in first because the anchor is numbered by the list's new size, which makes
    // the numbers start at 1.
    media.push_back(make_media_entry(std::move(item.bytes)));
    drawings += write_picture_anchor(item, static_cast<std::uint32_t>(media.size()));
  };
  if (page.page_picture) place(*page.page_picture);
  encode_deferred_images(document, page.index, page.images);
  for (PlacedImage& placed : page.images) {
    // An image left without PNG bytes after encoding is skipped, so it takes no media number.
    if (placed.png.empty()) continue;
    PictureItem item{std::move(placed.png), placed.x0, placed.y0, placed.x1, placed.y1, true};
    place(item);
  }
  for (PictureItem& crop : page.crops) place(crop);
  body.add_page(std::move(page.lines), std::move(drawings), page.size, page.first);
}

}  // namespace

// Number categories are tested as well as letters, so "a½ -" counts as 2.
std::uint64_t alphanumeric_count(std::string_view text) {
  std::uint64_t count = 0;
  for (const char32_t c : base::utf8_code_points(text)) {
    const base::GeneralCategory category = base::general_category(c);
    if (base::is_alphabetic(c) || category == base::GeneralCategory::decimal_number ||
        category == base::GeneralCategory::letter_number || category == base::GeneralCategory::other_number) {
      ++count;
    }
  }
  return count;
}

base::Result<WordDocument> pdf_to_word_document(std::span<const std::uint8_t> pdf, WithoutText without_text) {
  const std::optional<PdfDocument> document = PdfDocument::open_borrowed(pdf);
  if (!document) return base::fail("Couldn't open this PDF (it may be damaged or password-protected).");
  if (auto limits = check_limits(*document, pdf); !limits) return std::move(limits).take_error();

  TextFreeCopy copy(pdf);
  BodyWriter body;
  std::vector<MediaEntry> media;
  std::uint64_t alphanumerics = 0;
  ImageBudget budget;
  // Pages wait here, their images not yet decoded, until the document is known to have
  // text: a scan read for its text alone never has its pictures decoded.
  std::vector<HeldPage> held;
  for (int i = 0; i < document->page_count(); ++i) {
    const PageSize size = document->page_size(i);
    std::uint64_t decoded = 0;
    PageContent content = read_page_content(*document, i, budget, decoded, true);
    if (content.limit_error) return base::fail(*content.limit_error);
    // Added after each page, so the next page is read against what the document has used so far.
    budget.document_used = saturating_add(budget.document_used, decoded);

    std::optional<Bytes> picture;
    if (wants_picture(content, size)) picture = page_picture(copy, i);
    const bool has_picture = picture.has_value();

    // With a page picture the layout gets no filled rectangles.
    HeldPage page{i,
                  add_turned_lines(layout_page_text(content.runs, has_picture ? std::span<const FilledRect>()
                                                                              : std::span<const FilledRect>(content.rects)),
                                   content.turned),
                  std::nullopt, {}, {}, size, i == 0};
    for (const TextLine& line : page.lines) {
      for (const TextPiece& piece : line.pieces) alphanumerics += alphanumeric_count(piece.text);
    }
    page.crops = crops(*document, i, content, has_picture);
    if (has_picture) {
      page.page_picture = PictureItem{std::move(*picture), 0, 0, size.width, size.height, true};
    } else {
      // Images are kept only without a page picture; next to one they are dropped undecoded.
      page.images = std::move(content.images);
    }
    held.push_back(std::move(page));
    // More than two letters or numerals settle that there is text. With 0, 2 and 5 on the first
    // three pages, two pages wait and all three are written at the third; later pages go out as
    // they are read.
    if (alphanumerics > 2) {
      for (HeldPage& waiting : held) place_page(*document, waiting, body, media);
      held.clear();
    }
  }
  const bool text_found = alphanumerics > 2;
  if (!text_found) {
    if (without_text == WithoutText::fail) return base::fail(std::string(kNoText));
    // Nothing was placed in the loop in this case, so every page is still waiting here.
    for (HeldPage& waiting : held) place_page(*document, waiting, body, media);
  }
  auto [xml_body, section] = body.finish();
  // Taken after finish, which adds the last page's text.
  std::string text = body.text();
  auto docx = write_docx_package(xml_body, section, media);
  if (!docx) return std::move(docx).take_error();
  return WordDocument{std::move(*docx), std::move(text), text_found, !media.empty()};
}

// Uses the default for PDFs without text, so a scan gives the kNoText error here and not a
// document of pictures.
base::Result<Bytes> pdf_to_docx(std::span<const std::uint8_t> pdf) {
  auto document = pdf_to_word_document(pdf);
  if (!document) return std::move(document).take_error();
  return std::move(document->docx);
}

}  // namespace qv::convert::pdf_word
