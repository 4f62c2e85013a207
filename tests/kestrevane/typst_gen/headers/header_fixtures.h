// Header and footer records for the header tests, and page text read back per page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::typst_gen::testing {

model::ParagraphFragment text_fragment(std::string_view text);
model::HeaderFooter header_of(std::vector<model::ParagraphFragment> paragraphs);
// A paragraph of a header that shows nothing: no items, no borders, no frame.
model::ParagraphFragment invisible_fragment();
std::size_t count_of(const std::string& text, std::string_view part);

// The text of every page, through pdftotext one page at a time.
qv::base::Result<std::vector<std::string>> compile_page_texts(const markup::GeneratedTypst& generated);

}  // namespace kestrevane::typst_gen::testing
