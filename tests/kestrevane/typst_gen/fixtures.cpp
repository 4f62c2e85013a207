#include "tests/kestrevane/typst_gen/fixtures.h"

#include <gtest/gtest.h>

#include "kestrevane/office_world.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/typst_gen/generate.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen::testing {

model::Paragraph paragraph(std::string_view text) {
  model::Paragraph p;
  model::Run run;
  run.text = std::string(text);
  p.runs.push_back(std::move(run));
  return p;
}

model::Block paragraph_block(std::string_view text) { return model::Block{paragraph(text)}; }

model::FlowPage a4_section(std::vector<model::Block> blocks) {
  model::FlowPage section;
  section.width = 595.28;
  section.height = 841.89;
  section.margin_top = section.margin_bottom = section.margin_left = section.margin_right = 72;
  section.blocks = std::move(blocks);
  return section;
}

model::Document flow_document(std::vector<model::FlowPage> sections) {
  model::Document document;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    document.pages.push_back(model::Page{model::page::Flow{std::move(sections[i])}});
  }
  return document;
}

GeneratedTypst generate(const model::Document& document) {
  auto generated = generate_typst_document(document, {});
  EXPECT_TRUE(generated.ok()) << (generated.ok() ? "" : generated.error().display());
  return generated.ok() ? std::move(generated).value() : GeneratedTypst{};
}

qv::base::Result<std::vector<render::testing::Word>> compile_word_boxes(const GeneratedTypst& generated,
                                                                       std::uint32_t* pages) {
  auto world = build_office_world(generated.markup, generated.image_files, render::bundled_fonts(), nullptr);
  if (!world) return std::move(world).take_error();
  auto pdf = render::compile_and_export_pdf(*world, {});
  if (!pdf) return std::move(pdf).take_error();
  if (pages) *pages = pdf->page_count;
  auto words = render::testing::pdf_words(pdf->pdf);
  if (!words) return qv::base::fail("pdftotext failed");
  return std::move(*words);
}

qv::base::Result<CompiledText> compile_words(const GeneratedTypst& generated) {
  CompiledText out;
  auto words = compile_word_boxes(generated, &out.pages);
  if (!words) return std::move(words).take_error();
  // The word joiner that holds a shading box to its text is invisible; the words are
  // compared without it.
  static constexpr std::string_view kWordJoiner = "\u2060";
  for (const auto& word : *words) {
    std::string text = word.text;
    for (std::size_t at; (at = text.find(kWordJoiner)) != std::string::npos;) text.erase(at, kWordJoiner.size());
    out.words.push_back(std::move(text));
  }
  return out;
}

}  // namespace kestrevane::typst_gen::testing
