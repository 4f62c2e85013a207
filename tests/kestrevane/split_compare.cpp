/*
 * Prints one model document to PDF by three routes and reads the words back, so that tests can
 * compare the layouts. Each route works out the font substitution first, compiles, and hands the
 * PDF to read(), which pairs the words with the page and piece counts. A step that fails is
 * reported to the running test and ends the route with nullopt. expect_same_words then compares
 * two such results.
 */
#include "tests/kestrevane/split_compare.h"

#include <gtest/gtest.h>

#include "kestrevane/fonts/font_substitution.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/compile/office_world.h"
#include "kestrevane/compile/split_compile.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/typst_gen/generate.h"

namespace kestrevane::testing {
namespace {

// ASSERT macros work only in functions returning void, so here and in the print functions an
// EXPECT is followed by a return of nullopt.
std::optional<PrintedWords> read(const std::vector<std::uint8_t>& pdf, std::size_t pages, std::size_t pieces) {
  auto words = render::testing::pdf_words(pdf);
  EXPECT_TRUE(words.has_value());
  if (!words) return std::nullopt;
  return PrintedWords{std::move(*words), pages, pieces};
}

// Without a substitution context the system's fonts are used.
fonts::SharedFontCollection collection_of(const std::optional<fonts::FontSubstContext>& context) {
  return context ? context->collection : fonts::system_font_collection();
}

}  // namespace

std::optional<PrintedWords> print_whole(const model::Document& document, const ConvertOptions& options) {
  const auto context = fonts::substitute_document_fonts(document.pages, options, nullptr, {});
  // These three locals are not passed on: they stay alive until the function returns, through
  // generation and compile. The context is declared before them because FontSubstScope is given a
  // pointer to it.
  const fonts::GenericClassScope classes(document.style_map);
  const fonts::FontSubstScope fonts(context ? &*context : nullptr);
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  auto generated = typst_gen::generate_typst_document(document, options);
  EXPECT_TRUE(generated.ok());
  if (!generated.ok()) return std::nullopt;
  auto world = compile::build_office_world(generated->markup, generated->image_files, {}, collection_of(context));
  EXPECT_TRUE(world.ok());
  if (!world.ok()) return std::nullopt;
  auto pdf = render::compile_and_export_pdf(*world, {});
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error());
  if (!pdf.ok()) return std::nullopt;
  return read(pdf->pdf, pdf->page_count, 0);
}

std::optional<PrintedWords> print_in_pieces(const model::Document& document, const ConvertOptions& options,
                                            std::size_t workers, std::optional<std::size_t> pages_per_export) {
  const auto context = fonts::substitute_document_fonts(document.pages, options, nullptr, {});
  auto windows = compile::plan_page_pieces(document.pages, workers);
  EXPECT_TRUE(windows.has_value()) << "the document is not one that compiles in pieces";
  if (!windows) return std::nullopt;
  // Taken now, because the windows are moved away below.
  const std::size_t pieces = windows->size();
  // Left empty; settings keeps its address, so it has to outlive the compile.
  const std::vector<render::Font> faces;
  compile::PieceSettings settings{context ? &*context : nullptr, &faces, collection_of(context), {}, workers};
  if (pages_per_export) settings.pages_per_export = *pages_per_export;
  auto pdf = compile::compile_in_pieces(model::Document(document), options, std::move(*windows),
                                        &typst_gen::generate_typst_pages, settings);
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error().display());
  if (!pdf.ok()) return std::nullopt;
  return read(pdf->pdf, pdf->page_count, pieces);
}

std::optional<PrintedWords> print_in_flow_pieces(const model::Document& document, const ConvertOptions& options,
                                                 compile::FlowPieceSettings settings) {
  const auto context = fonts::substitute_document_fonts(document.pages, options, nullptr, {});
  const std::vector<render::Font> faces;
  // The settings came by value, so the caller's object keeps its own fonts and only the sizes are
  // taken from it.
  settings.font_context = context ? &*context : nullptr;
  settings.own_faces = &faces;
  settings.collection = collection_of(context);
  const bool takes_the_route = compile::lays_out_in_flow_pieces(document, settings);
  EXPECT_TRUE(takes_the_route) << "the document is not one that lays out in pieces";
  if (!takes_the_route) return std::nullopt;
  // The compile gets a mutable copy, and the original serves afterwards to check that the copy is
  // whole again.
  model::Document copy = document;
  auto pdf = compile::compile_flow_pieces(copy, options, &typst_gen::generate_typst_pages, settings);
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error().display());
  if (!pdf.ok()) return std::nullopt;
  // Success has two levels: an ok result may still be empty, which means no pieces were printed.
  EXPECT_TRUE(pdf.value().has_value()) << "the pieces fell back to one layout";
  if (!pdf.value()) return std::nullopt;
  EXPECT_EQ(copy, document) << "the document's blocks are not back in place";
  // The 1 is a fixed mark for this route, not a count of pieces.
  return read(pdf.value()->pdf, pdf.value()->page_count, 1);
}

void expect_same_words(const PrintedWords& a, const PrintedWords& b) {
  EXPECT_EQ(a.pages, b.pages);
  // Fatal, since the loop indexes b by the length of a. The pieces fields are not compared, as
  // they differ between routes by design.
  ASSERT_EQ(a.words.size(), b.words.size());
  for (std::size_t k = 0; k < a.words.size(); ++k) {
    const render::testing::Word& x = a.words[k];
    const render::testing::Word& y = b.words[k];
    EXPECT_EQ(x.text, y.text) << k;
    EXPECT_EQ(x.page, y.page) << x.text;
    EXPECT_NEAR(x.x_min, y.x_min, 0.01) << x.text;
    EXPECT_NEAR(x.y_min, y.y_min, 0.01) << x.text;
    EXPECT_NEAR(x.x_max, y.x_max, 0.01) << x.text;
    EXPECT_NEAR(x.y_max, y.y_max, 0.01) << x.text;
  }
}

}  // namespace kestrevane::testing
