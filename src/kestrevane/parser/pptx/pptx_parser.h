// The PPTX reader's entry: a deck in, one fixed page per selected slide out.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kestrevane/pipeline/parser_table.h"

namespace kestrevane::parser::pptx {

class PptxParser final : public pipeline::DocumentParser {
 public:
  ConvertOutcome<pipeline::ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

// The first element is a sld with show "0" or "false".
bool is_hidden_slide(std::string_view slide_xml);

// A presentation relationship's target as a package path: "/" rooted or under "ppt/".
std::string pptx_part_path(std::string_view target);

}  // namespace kestrevane::parser::pptx
