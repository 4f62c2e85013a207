// The XLSX reader's entry: a workbook in, a Document of sheet pages out.
#pragma once

#include <cstdint>
#include <span>

#include "kestrevane/parser_table.h"

namespace kestrevane::parser::xlsx {

ConvertOutcome<ParsedDocument> parse_xlsx(std::span<const std::uint8_t> input, const ConvertOptions& options);

class XlsxParser final : public DocumentParser {
 public:
  ConvertOutcome<ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

}  // namespace kestrevane::parser::xlsx
