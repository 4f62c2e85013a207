/*
 * Builds small documents, turns them into Typst markup and compiles that to a PDF whose words can
 * be checked. Text becomes a paragraph, a block, a section and then a document, which generate
 * turns into markup for compile_word_boxes or compile_words. A refused document is recorded as a
 * test failure, while compile errors come back in the Result for the caller to assert on. A
 * separate set of string helpers takes bound calls out of the markup again.
 */
#include "tests/kestrevane/typst_gen/fixtures.h"

#include <gtest/gtest.h>

#include "kestrevane/compile/office_world.h"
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

// The margins leave a text area of 451.28 by 697.89 pt, numbers that tests rely on for full-width
// tables and positions.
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

markup::GeneratedTypst generate(const model::Document& document) {
  auto generated = generate_typst_document(document, {});
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. The
  // caller carries on with empty markup.
  EXPECT_TRUE(generated.ok()) << (generated.ok() ? "" : generated.error().display());
  return generated.ok() ? std::move(generated).value() : markup::GeneratedTypst{};
}

qv::base::Result<std::vector<render::testing::Word>> compile_word_boxes(const markup::GeneratedTypst& generated,
                                                                       std::uint32_t* pages) {
  auto world = compile::build_office_world(generated.markup, generated.image_files, render::bundled_fonts(), nullptr);
  if (!world) return std::move(world).take_error();
  auto pdf = render::compile_and_export_pdf(*world, {});
  if (!pdf) return std::move(pdf).take_error();
  // Set as soon as the PDF exists, so the count is filled in even if reading the words then fails.
  if (pages) *pages = pdf->page_count;
  auto words = render::testing::pdf_words(pdf->pdf);
  if (!words) return qv::base::fail("pdftotext failed");
  return std::move(*words);
}

qv::base::Result<CompiledText> compile_words(const markup::GeneratedTypst& generated) {
  CompiledText out;
  auto words = compile_word_boxes(generated, &out.pages);
  if (!words) return std::move(words).take_error();
  // The word joiner that holds a shading box to its text is invisible; the words are
  // compared without it.
  static constexpr std::string_view kWordJoiner = "\u2060";
  for (const auto& word : *words) {
    std::string text = word.text;
    // Repeats until no joiner is left. A word made up of joiners alone stays in the list as an
    // empty string.
    for (std::size_t at; (at = text.find(kWordJoiner)) != std::string::npos;) text.erase(at, kWordJoiner.size());
    out.words.push_back(std::move(text));
  }
  return out;
}

// Works line by line, so a binding has to fit on one line to be recognised whole.
SplitBindings split_bindings(const std::string& markup, std::string_view prefix) {
  SplitBindings split;
  const std::string head = "#let " + std::string(prefix);
  std::size_t at = 0;
  while (at < markup.size()) {
    std::size_t end = markup.find('\n', at);
    if (end == std::string::npos) end = markup.size();
    const std::string_view line(markup.data() + at, end - at);
    const std::size_t eq = line.find(" = ");
    if (line.starts_with(head) && eq != std::string_view::npos) {
      // Offset 5 skips "#let ". From "#let zvk-text-1 = text.with(size: 11pt)" come the name
      // "zvk-text-1" and the value "text.with(size: 11pt)".
      split.bound.emplace_back(std::string(line.substr(5, eq - 5)), std::string(line.substr(eq + 3)));
    } else {
      split.rest.append(line);
      // A last line without a newline stays without one.
      if (end < markup.size()) split.rest += '\n';
    }
    at = end + 1;
  }
  return split;
}

std::string written_out(std::string markup, std::string_view stem) {
  // The cell pass works on the result of the text pass, so text calls are written out before cell
  // bindings are removed.
  for (const char* word : {"text-", "cell-"}) {
    SplitBindings split = split_bindings(markup, std::string(stem) + word);
    markup = std::move(split.rest);
    for (const auto& [name, value] : split.bound) {
      // "callee.with(ARGS)"
      const std::size_t with = value.find(".with(");
      const std::string callee = value.substr(0, with);
      // Skips the six characters of ".with(" and drops the closing parenthesis. For
      // "text.with(size: 11pt)" that is 21 - 4 - 7 = 10 characters, "size: 11pt".
      const std::string args = value.substr(with + 6, value.size() - with - 7);
      // The name is matched with its following "(" or "[", so "zvk-text-1" never matches inside
      // "zvk-text-10". The comma is left out when nothing was bound.
      markup = replaced_all(std::move(markup), name + "(", callee + "(" + args + (args.empty() ? "" : ", "));
      markup = replaced_all(std::move(markup), name + "[", callee + "(" + args + ")[");
    }
  }
  return markup;
}

std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, as it would match without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void expect_same_words(const std::vector<render::testing::Word>& got, const std::vector<render::testing::Word>& want) {
  // Leaves the function on a mismatch, so the loop can index both lists by the same count.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_NEAR(got[i].x_min, want[i].x_min, 0.01) << want[i].text;
    EXPECT_NEAR(got[i].y_min, want[i].y_min, 0.01) << want[i].text;
    EXPECT_NEAR(got[i].x_max, want[i].x_max, 0.01) << want[i].text;
  }
}

}  // namespace kestrevane::typst_gen::testing
