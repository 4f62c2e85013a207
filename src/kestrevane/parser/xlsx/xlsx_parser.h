// The XLSX reader's entry: a workbook in, a Document of sheet pages out.
#pragma once

#include <cstdint>
#include <span>

#include "kestrevane/pipeline/parser_table.h"

namespace kestrevane::parser::xlsx {

// With `hold_cell_text` the sheets' cells of one plain run hold their text and a shared look
// (`model::HeldText`), for a caller that makes their paragraphs as it writes them.
ConvertOutcome<pipeline::ParsedDocument> parse_xlsx(std::span<const std::uint8_t> input, const ConvertOptions& options,
                                                    bool hold_cell_text = false);

class XlsxParser final : public pipeline::DocumentParser {
 public:
  ConvertOutcome<pipeline::ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

}  // namespace kestrevane::parser::xlsx
