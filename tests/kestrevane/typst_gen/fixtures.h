// Small documents and the compile step shared by the generator tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "kestrevane/model/document.h"
#include "kestrevane/markup/typst_generator.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen::testing {

model::Paragraph paragraph(std::string_view text);
model::Block paragraph_block(std::string_view text);
// An A4 section with 72 pt margins.
model::FlowPage a4_section(std::vector<model::Block> blocks);
model::Document flow_document(std::vector<model::FlowPage> sections);

// The generated markup; fails the test when the generator refuses the document.
markup::GeneratedTypst generate(const model::Document& document);

struct CompiledText {
  std::uint32_t pages = 0;
  std::vector<std::string> words;  // in reading order
};
// Compiles with the bundled fonts and reads the words back from the PDF.
qv::base::Result<CompiledText> compile_words(const markup::GeneratedTypst& generated);
// The words with their boxes in pt from the page's top-left corner.
qv::base::Result<std::vector<render::testing::Word>> compile_word_boxes(const markup::GeneratedTypst& generated,
                                                                       std::uint32_t* pages = nullptr);

// The markup without its "#let NAME = VALUE" lines whose NAME starts with `prefix`, and
// those bindings (name, value) in the order written: for writing bound values back.
struct SplitBindings {
  std::string rest;
  std::vector<std::pair<std::string, std::string>> bound;
};
SplitBindings split_bindings(const std::string& markup, std::string_view prefix);
// `markup` with the calls bound under `stem` ("zvk-" for "zvk-text-N" and "zvk-cell-N")
// written out in full and their bindings removed: "NAME(own)[" as "callee(ARGS, own)[",
// "NAME[" as "callee(ARGS)[".
std::string written_out(std::string markup, std::string_view stem);
// `text` with every `from` replaced by `to`, left to right.
std::string replaced_all(std::string text, std::string_view from, std::string_view to);

// The same words in the same order at the same boxes, within 0.01 pt.
void expect_same_words(const std::vector<render::testing::Word>& got, const std::vector<render::testing::Word>& want);

}  // namespace kestrevane::typst_gen::testing
