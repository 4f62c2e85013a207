// The DOCX reader's entry: a package in, a Document of one flow page per section out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/parser/opened_package.h"
#include "kestrevane/pipeline/parser_table.h"

namespace kestrevane::parser::docx {

struct LoadedDocxPackage {
  std::span<const std::uint8_t> bytes;  // the caller's input, or `owned`
  std::shared_ptr<const std::vector<std::uint8_t>> owned;  // on the heap: `package` borrows it as this moves
  std::vector<ConversionWarning> warnings;
  // The document part as the package now holds it, when it could be read as text: the
  // later steps take it from here instead of reading it again.
  std::optional<std::string> document_xml;
  // `bytes` opened, the one archive every later step reads; the archive's error when they
  // are not a package.
  qv::base::Result<OpenedPackage> package = qv::base::fail("not opened");
};

// The package every later step reads. Without the text "altChunk" in the document part
// the input comes back as it is, uncopied.
ConvertOutcome<LoadedDocxPackage> load_docx_package(std::span<const std::uint8_t> input);

ConvertOutcome<pipeline::ParsedDocument> parse_docx(std::span<const std::uint8_t> input);

class DocxParser final : public pipeline::DocumentParser {
 public:
  ConvertOutcome<pipeline::ParsedDocument> parse(std::span<const std::uint8_t> input,
                                       const ConvertOptions& options) const override;
};

}  // namespace kestrevane::parser::docx
