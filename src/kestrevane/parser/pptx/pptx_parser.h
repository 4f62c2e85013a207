// The PPTX reader's entry: a deck in, one fixed page per selected slide out.
#pragma once

#include <span>

#include "kestrevane/parser_table.h"

namespace kestrevane::parser::pptx {

class PptxParser final : public DocumentParser {
 public:
  ConvertOutcome<ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

}  // namespace kestrevane::parser::pptx
