// Reading one page through the interpreter into its text runs, images, fills and shapes.
#pragma once

#include <span>

#include "convert/pdf_word/page_content.h"
#include "convert/pdf_word/pdf_document.h"

namespace qv::convert::pdf_word {

// The page's own content and then its visible annotations' appearances. `index` from 0.
// Images count against `budget` by their stated sizes; `decoded_pixels` gets this page's
// share. With `defer`, images are only noted, to be decoded by `encode_deferred_images`.
PageContent read_page_content(const PdfDocument& document, int index, const ImageBudget& budget,
                              std::uint64_t& decoded_pixels, bool defer = false);

// Decodes and encodes the deferred images of page `index`, read again for them; an image
// that can't be decoded or encoded keeps an empty PNG.
void encode_deferred_images(const PdfDocument& document, int index, std::span<PlacedImage> images);

}  // namespace qv::convert::pdf_word
