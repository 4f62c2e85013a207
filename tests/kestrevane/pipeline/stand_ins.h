// A stand-in reader and generator for whole conversions: the pipeline on its own, without the real ones.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrevane/pipeline/parser_table.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::testing {

// A document of one section with one paragraph per text, each in `family` when given.
model::Document text_document(const std::vector<std::string>& texts, const std::string& family = {});

// Calls `parse` for every conversion.
class StandInParser : public pipeline::DocumentParser {
 public:
  using Body = std::function<ConvertOutcome<pipeline::ParsedDocument>(std::span<const std::uint8_t>)>;
  explicit StandInParser(Body body) : body_(std::move(body)) {}
  ConvertOutcome<pipeline::ParsedDocument> parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions&) const override {
    return body_(input);
  }

 private:
  Body body_;
};

// Writes each paragraph of the flow pages as one line of escaped text.
ConvertOutcome<markup::GeneratedTypst> write_paragraphs(const model::Document& document, const ConvertOptions&);

// Registers a parser and a generator for the test's lifetime.
class StandIns {
 public:
  StandIns(StandInParser::Body parse, markup::TypstGenerator generate = write_paragraphs, Format format = Format::Docx);
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;
  ~StandIns();

 private:
  Format format_;
};

std::vector<std::uint8_t> fixture_font(const char* name);  // from assets/fonts

}  // namespace kestrevane::testing
