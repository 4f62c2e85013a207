// A minimal Word document of plain text: one paragraph per line, tabs as Word tabs.
#pragma once

#include <string_view>

#include "base/result.h"
#include "convert/pdf_word/docx_package.h"

namespace qv::convert::pdf_word {

base::Result<Bytes> text_to_docx(std::string_view text);

}  // namespace qv::convert::pdf_word
