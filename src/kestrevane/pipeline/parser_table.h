// The readers behind the convert entry, one per format, registered at start-up
// (setup/); a format without one fails its conversions as a parse error.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"

namespace kestrevane::pipeline {

struct ParsedDocument {
  model::Document document;
  std::vector<ConversionWarning> warnings;
};

// State-free and read-only: one object serves every conversion on every thread.
class DocumentParser {
 public:
  virtual ~DocumentParser() = default;
  virtual ConvertOutcome<ParsedDocument> parse(std::span<const std::uint8_t> input,
                                               const ConvertOptions& options) const = 0;
};

// Replaces the format's parser; none removes it.
void register_document_parser(Format format, std::shared_ptr<const DocumentParser> parser);
std::shared_ptr<const DocumentParser> document_parser(Format format);

}  // namespace kestrevane::pipeline
