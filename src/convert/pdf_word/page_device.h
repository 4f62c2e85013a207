// Reading one page through the interpreter into its text runs, images, fills and shapes.
#pragma once

#include "convert/pdf_word/page_content.h"
#include "convert/pdf_word/pdf_document.h"

namespace qv::convert::pdf_word {

// The page's own content and then its visible annotations' appearances. `index` from 0.
// Images decoded count against `budget`; `decoded_pixels` gets this page's share. Up to
// `deferred_pixels` of them stay decoded rather than encoded (see `encode_placed_image`).
PageContent read_page_content(const PdfDocument& document, int index, const ImageBudget& budget,
                              std::uint64_t& decoded_pixels, std::uint64_t deferred_pixels = 0);

// The PNG of a deferred image, its pixels released; false when it can't be encoded.
bool encode_placed_image(PlacedImage& image);

}  // namespace qv::convert::pdf_word
