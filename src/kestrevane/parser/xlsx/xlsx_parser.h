// The XLSX reader's entry: a workbook in, a Document of sheet pages out.
#pragma once

#include <cstdint>
#include <span>

#include "kestrevane/pipeline/parser_table.h"

namespace kestrevane::parser::xlsx {

ConvertOutcome<pipeline::ParsedDocument> parse_xlsx(std::span<const std::uint8_t> input, const ConvertOptions& options);

class XlsxParser final : public pipeline::DocumentParser {
 public:
  ConvertOutcome<pipeline::ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

}  // namespace kestrevane::parser::xlsx
