/*
 * Builds small flow documents, turns them into plain Typst markup, and puts a test's own parser
 * and generator in place for as long as a StandIns object lives. It also loads font files for
 * tests that need real faces.
 */
#include "tests/kestrevane/pipeline/stand_ins.h"

#include <fstream>
#include <iterator>

#include "kestrevane/markup/escape.h"

namespace kestrevane::testing {

model::Document text_document(const std::vector<std::string>& texts, const std::string& family) {
  model::FlowPage section;
  for (const std::string& t : texts) {
    model::Run run;
    run.text = t;
    // With no family given, the run's style is left as it was constructed.
    if (!family.empty()) run.style.font_family = family;
    model::Paragraph paragraph;
    paragraph.runs.push_back(std::move(run));
    section.blocks.push_back(model::Block{std::move(paragraph)});
  }
  model::Document document;
  document.pages.push_back(model::Page{model::page::Flow{std::move(section)}});
  return document;
}

// Pages other than flow pages, and blocks other than paragraphs, are skipped silently. Runs are
// joined directly; the blank line after them ends the paragraph in Typst.
ConvertOutcome<markup::GeneratedTypst> write_paragraphs(const model::Document& document, const ConvertOptions&) {
  markup::GeneratedTypst out;
  for (const model::Page& page : document.pages) {
    const auto* flow = std::get_if<model::page::Flow>(&page.kind);
    if (flow == nullptr) continue;
    for (const model::Block& block : flow->section.blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (paragraph == nullptr) continue;
      for (const model::Run& run : paragraph->runs) out.markup += markup::escape_typst_text(run.text);
      out.markup += "\n\n";
    }
  }
  return out;
}

StandIns::StandIns(StandInParser::Body parse, markup::TypstGenerator generate, Format format) : format_(format) {
  pipeline::register_document_parser(format, std::make_shared<StandInParser>(std::move(parse)));
  markup::register_typst_generator(std::move(generate));
}

// Clears both entries instead of restoring earlier ones, so objects whose lifetimes overlap would
// remove each other's generator.
StandIns::~StandIns() {
  pipeline::register_document_parser(format_, nullptr);
  markup::register_typst_generator(nullptr);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> fixture_font(const char* name) {
  std::ifstream in(std::string(QV_FIXTURES) + "/../../assets/fonts/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrevane::testing
