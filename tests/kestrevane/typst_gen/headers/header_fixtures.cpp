/*
 * Builds small header and footer records for tests and turns generated markup back into text to
 * check. Compiling runs in stages, from world to PDF to one pdftotext call for each page, and the
 * first stage that fails ends the run with its error.
 */
#include "tests/kestrevane/typst_gen/headers/header_fixtures.h"

#include "kestrevane/compile/office_world.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen::testing {

model::ParagraphFragment text_fragment(std::string_view text) {
  model::ParagraphFragment paragraph;
  model::Run run;
  run.text = std::string(text);
  paragraph.items.emplace_back(std::move(run));
  return paragraph;
}

model::HeaderFooter header_of(std::vector<model::ParagraphFragment> paragraphs) {
  model::HeaderFooter part;
  part.paragraphs = std::move(paragraphs);
  return part;
}

model::ParagraphFragment invisible_fragment() { return model::ParagraphFragment{}; }

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" is found
  // twice in "aaa". An empty part would match at every position, giving the length plus one.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

qv::base::Result<std::vector<std::string>> compile_page_texts(const markup::GeneratedTypst& generated) {
  auto world = compile::build_office_world(generated.markup, generated.image_files, render::bundled_fonts(), nullptr);
  if (!world) return std::move(world).take_error();
  auto pdf = render::compile_and_export_pdf(*world, {});
  if (!pdf) return std::move(pdf).take_error();
  // Declared outside the loop because every pdftotext call reads the file inside this directory.
  const render::testing::TempDir dir;
  const auto file = dir.path() / "pages.pdf";
  render::testing::write_bytes(file, pdf->pdf);
  std::vector<std::string> pages;
  for (std::uint32_t page = 1; page <= pdf->page_count; ++page) {
    const std::string n = std::to_string(page);
    const auto result =
        render::testing::run_command("pdftotext -layout -f " + n + " -l " + n + " '" + file.string() + "' -");
    if (result.exit_code != 0) return qv::base::fail("pdftotext failed");
    pages.push_back(result.out);
  }
  return pages;
}

}  // namespace kestrevane::typst_gen::testing
