// The post-passes on layouts the engine made from markup of the kind the generators
// write, checked in the exported PDF.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kestrevane/render/excel_fill_paint.h"
#include "kestrevane/render/layout_passes.h"
#include "kestrevane/render/layout_tree.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_frames.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::testing {
namespace {

using render::testing::pdf_words;
using render::testing::Word;

// Two PDFs of the same markup, so a word can be looked up in both and its shift measured.
struct Exports {
  std::vector<std::uint8_t> plain;      // as laid out
  std::vector<std::uint8_t> corrected;  // after the passes
};

// The bundled fonts are the only ones added here, which lets natural_pt work from the same font
// data as the layout. build() is called on an rvalue, so the builder is spent afterwards.
qv::base::Result<render::TypstWorld> bundled_world(std::string_view markup) {
  render::TypstWorld::Builder builder(markup);
  for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
  return std::move(builder).build();
}

// Both exports start from one world. The plain one compiles and exports in two separate steps, the
// corrected one goes through compile_and_export_pdf, so a difference in word positions can be put
// down to what that call adds.
Exports export_both(std::string_view markup) {
  Exports out;
  auto world = bundled_world(markup);
  EXPECT_TRUE(world.ok());
  auto laid_out = render::compile_document(*world);
  EXPECT_TRUE(laid_out.ok()) << (laid_out.ok() ? "" : laid_out.error());
  out.plain = *render::export_pdf(*laid_out, {});
  auto corrected = render::compile_and_export_pdf(*world, {});
  EXPECT_TRUE(corrected.ok()) << (corrected.ok() ? "" : corrected.error());
  out.corrected = corrected->pdf;
  return out;
}

// emplace keeps the first word with a given text and drops later ones, so look up words that occur
// once in the markup.
std::map<std::string, Word> by_text(const std::vector<Word>& words) {
  std::map<std::string, Word> out;
  for (const Word& w : words) out.emplace(w.text, w);
  return out;
}

// A default FontVariant picks the regular face among those of the family. If none matches, the
// failure is recorded and the first bundled font is returned, because a reference has to refer to
// something.
const render::Font& libertinus() {
  for (const render::Font& font : render::bundled_fonts()) {
    if (font.info().family() == "Libertinus Serif" && font.info().variant() == render::FontVariant{}) return font;
  }
  ADD_FAILURE() << "no Libertinus Serif";
  return render::bundled_fonts().front();
}

// The width of one glyph before kerning, tracking or rounding: an advance of 0.5 em at 11 pt gives
// 5.5 pt. The char is taken as a code point, so pass ASCII that the font has a glyph for.
double natural_pt(char c, double size) {
  const render::Font& font = libertinus();
  return *font.glyph_advance_em(*font.glyph_index(static_cast<char32_t>(c))) * size;
}

// Whatever the table's grid step, each advance but the last rounds to the printer's dot.
TEST(CompiledPasses, SheetTextAdvancesSnapToPrinterDots) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // One dot is 72 / 600 = 0.12 pt. An advance of 5.5 pt is 45.83 dots, so it rounds to 46 dots, or
  // 5.52 pt.
  constexpr double kSize = 11, kStep = 1, kDot = 72.0 / 600;
  const std::string text = "ab cd ef";
  // The writer's uniform spacing: the mean rounding difference of all but the last.
  double snapped = 0, natural = 0;
  // Eight characters give seven advances here. The last one is left out because nothing follows it
  // that its rounding could move.
  for (std::size_t k = 0; k + 1 < text.size(); ++k) {
    const double a = natural_pt(text[k], kSize);
    snapped += std::round(a / kDot) * kDot;
    natural += a;
  }
  // If the seven rounded advances came out 0.14 pt wider in total, the tracking would be 0.02 pt
  // per character. The text then has the right total width before the pass, which only has to move
  // the words inside it.
  const double tracking = (snapped - natural) / static_cast<double>(text.size() - 1);
  char markup[512];
  // Seventeen digits let the tracking be read back as the same double. Kerning is off because
  // natural_pt adds up single glyphs and knows nothing of pairs.
  std::snprintf(markup, sizeof markup,
                "#set text(font: \"Libertinus Serif\", size: %gpt, kerning: false)\n"
                "#table(columns: 1, fill: yellow, text(tracking: %.17gpt)[%s]) <zvk-excel-fill-1-%g>\n",
                kSize, tracking, text.c_str(), kStep);
  const Exports pdfs = export_both(markup);
  const auto plain = pdf_words(pdfs.plain);
  const auto corrected = pdf_words(pdfs.corrected);
  ASSERT_TRUE(plain && corrected);
  auto before = by_text(*plain), after = by_text(*corrected);
  // The lookups below use operator[], which would quietly insert an empty word for a missing text,
  // so presence is checked first.
  ASSERT_TRUE(after.contains("ab") && after.contains("cd") && after.contains("ef"));
  // "cd" starts where a, b and the space end, each advance rounded to whole dots.
  const auto dots = [&](char c) { return std::round(natural_pt(c, kSize) / kDot) * kDot; };
  const double expected_cd = dots('a') + dots('b') + dots(' ');
  EXPECT_NEAR(after["cd"].x_min - after["ab"].x_min, expected_cd, 0.01);
  EXPECT_GT(std::abs(before["cd"].x_min - after["cd"].x_min), 0.01);  // the pass did move it
  EXPECT_NEAR(after["ef"].x_max, before["ef"].x_max, 0.01);           // the text keeps its width
}

// Works on the layout without going through a PDF. The order matters: take a snapshot, build a
// tree from it, run the passes on the tree, write the tree back into that same snapshot, and apply
// it to get a new document. A second snapshot of that document shows what really arrived.
TEST(CompiledPasses, SheetFillsMoveByExcelsInsetInTheLaidOutPages) {
  auto world = bundled_world(
      "#table(columns: 2, fill: red, stroke: none, [a], [b], [c], [d]) <zvk-excel-fill-1-0.5>\n");
  ASSERT_TRUE(world.ok());
  auto laid_out = render::compile_document(*world);
  ASSERT_TRUE(laid_out.ok());
  auto snapshot = render::LayoutSnapshot::take(*laid_out);
  ASSERT_TRUE(snapshot.ok());
  std::vector<std::pair<double, double>> widths;  // before, after
  render::LayoutTree tree = render::layout_tree_of(*snapshot);
  render::run_layout_passes(tree);
  ASSERT_TRUE(render::write_back(tree, *snapshot).ok());
  auto applied = snapshot->apply();
  ASSERT_TRUE(applied.ok()) << applied.error();
  const auto again = render::LayoutSnapshot::take(*applied);
  ASSERT_TRUE(again.ok());
  // Collects filled shapes in the order the frames list them, because the test compares paint
  // order as well as position. Text and unfilled shapes are skipped.
  const auto fills = [](const render::LayoutSnapshot& s) {
    std::vector<render::LayoutItem> out;
    for (const render::LayoutFrame& frame : s.frames()) {
      for (std::size_t id : frame.items) {
        const auto& item = s.item(id);
        if (item.kind == render::ItemKind::Shape && item.has_fill) out.push_back(item);
      }
    }
    return out;
  };
  const auto old_fills = fills(*render::LayoutSnapshot::take(*laid_out));
  const auto new_fills = fills(*again);
  // Four cells must give four fills on both sides, or the fixed indexes below would read past the
  // end.
  ASSERT_EQ(old_fills.size(), 4u);
  ASSERT_EQ(new_fills.size(), 4u);
  // Painted row by row now: a, b, c, d.
  EXPECT_LT(new_fills[0].x, new_fills[1].x);
  // x grows from a to b and y grows from b to c, which a column-by-column order would not give.
  EXPECT_LT(new_fills[1].y, new_fills[2].y);
  // Excel's fill inset, whatever the table's step: every fill moves by it and ends a dot
  // past its next grid line. The engine listed them column by column: a, c, b, d.
  const double h = render::kExcelFillInset * render::kRawPerPoint;
  // The inset and the dot are scaled by kRawPerPoint because the snapshot's coordinates are in raw
  // units, not points.
  const double dot = render::kExcelPrinterDot * render::kRawPerPoint;
  // The index is the new paint position and the value the old one: b is painted second but was
  // listed third, so entry 1 holds 2.
  const std::size_t laid_out_as[] = {0, 2, 1, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    const render::LayoutItem& before = old_fills[laid_out_as[i]];
    EXPECT_NEAR(new_fills[i].x, before.x + h, 1e-6) << i;
    EXPECT_NEAR(new_fills[i].y, before.y + h, 1e-6) << i;
    EXPECT_NEAR(new_fills[i].width, before.width + dot, 1e-6) << i;
    EXPECT_NEAR(new_fills[i].height, before.height + dot, 1e-6) << i;
  }
}

// The mark before the no-break space tells the passes that this space is an automatic one.
// Justification stretches it along with the others; the passes must take that stretch back and
// share it among the ordinary spaces without moving the line's ends.
TEST(CompiledPasses, JustifiedLineSharesItsStretchAndKeepsItsWidth) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const std::string markup =
      "#set page(width: 300pt, height: 200pt, margin: 20pt)\n"
      "#set text(font: \"Libertinus Serif\", size: 10pt)\n"
      "#set par(justify: true, justification-limits: (spacing: (min: 100%, max: 0.0001% + 0.5em)))\n"
      "alpha beta gamma delta epsilon an be ca do el fi go hi ik ja ku li mo ne "
      "#metadata(\"kestrevane-docx-auto-space\")#text(spacing: 0% + 0.25em)[\\u{a0}]"
      "zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi psi omega\n";
  const Exports pdfs = export_both(markup);
  const auto plain = pdf_words(pdfs.plain);
  const auto corrected = pdf_words(pdfs.corrected);
  ASSERT_TRUE(plain && corrected);
  auto before = by_text(*plain), after = by_text(*corrected);
  ASSERT_TRUE(after.contains("li") && after.contains("mo") && after.contains("ne") && after.contains("zeta"));
  // The line holding the automatic space: its ends stay, the words inside move.
  const double line_y = after["li"].y_min;
  double last_x_max = 0;
  std::string last;
  // Which word ends the line depends on the engine's line breaking, so it is searched for: of the
  // words whose top lies within 0.5 pt of that of "li", the one reaching furthest right.
  for (const Word& w : *corrected) {
    if (std::abs(w.y_min - line_y) < 0.5 && w.x_max > last_x_max) {
      last_x_max = w.x_max;
      last = w.text;
    }
  }
  ASSERT_FALSE(last.empty());
  // If "zeta" ended the line, no ordinary space would follow the automatic one, and the check
  // would cover one side alone.
  ASSERT_NE(last, "zeta");
  EXPECT_NEAR(after["li"].x_min, before["li"].x_min, 0.001);
  EXPECT_NEAR(after[last].x_max, before[last].x_max, 0.01);
  // "li" stays put, so "mo" can move right only if the space between them grew. That growth is
  // paid for by the automatic space, checked next: it must lose more than 0.1 pt.
  EXPECT_GT(after["mo"].x_min - before["mo"].x_min, 0.01);  // ordinary spaces took more
  // The automatic space went back to its quarter em.
  EXPECT_LT(after["zeta"].x_min - after["ne"].x_max, before["zeta"].x_min - before["ne"].x_max - 0.1);
}

// One parameter of the suite: the markup to lay out, and a name that ends up in the test's name.
struct MarkedMarkup {
  const char* name;
  const char* markup;
};

class PassesChosenFromTheMarkup : public ::testing::TestWithParam<MarkedMarkup> {};

// The passes the marks call for, on a snapshot holding only what they read, make the same
// pages as every pass on a whole snapshot; and those pages are not the plain layout's.
TEST_P(PassesChosenFromTheMarkup, GiveThePagesOfEveryPassOnAWholeSnapshot) {
  const std::string_view markup = GetParam().markup;
  auto world = bundled_world(markup);
  ASSERT_TRUE(world.ok());
  auto laid_out = render::compile_document(*world);
  ASSERT_TRUE(laid_out.ok()) << laid_out.error();
  // The choice is made from the markup text alone, before any snapshot exists. An empty set would
  // mean that the mark in this markup was not recognised.
  const render::LayoutPassSet chosen = render::layout_passes_for(markup);
  ASSERT_TRUE(chosen.any());
  // Both calls start from the same layout, which is exported further down as the plain one, so
  // they must leave it unchanged.
  auto lean = render::apply_layout_passes(*laid_out, chosen);
  auto whole = render::apply_layout_passes(*laid_out);
  ASSERT_TRUE(lean.ok()) << lean.error();
  ASSERT_TRUE(whole.ok()) << whole.error();
  const auto plain_pdf = render::export_pdf(*laid_out, {});
  const auto lean_pdf = render::export_pdf(*lean, {});
  const auto whole_pdf = render::export_pdf(*whole, {});
  ASSERT_TRUE(plain_pdf && lean_pdf && whole_pdf);
  // Guards the comparison below: if the passes had no effect, the lean and whole results would
  // agree without proving anything.
  EXPECT_NE(*whole_pdf, *plain_pdf) << "the passes changed nothing here";
  // Compares the bytes, so exporting the same pages twice has to give identical files; anything
  // variable in the export would break this.
  EXPECT_EQ(*lean_pdf, *whole_pdf);
}

// Each markup carries a different mark: the fill label of a sheet table, the automatic space of a
// justified line, and the paragraph marks of a slide. A new mark needs a row here. googletest
// wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Marks, PassesChosenFromTheMarkup,
    ::testing::Values(
        MarkedMarkup{"SheetTableWithFills",
                     "#set text(font: \"Libertinus Serif\", size: 11pt, kerning: false)\n"
                     "#table(columns: 2, fill: yellow, stroke: none, text(tracking: 0.1pt)[ab cd], [ef],"
                     " [gh ij], [kl]) <zvk-excel-fill-1-0.5>\n"},
        MarkedMarkup{"JustifiedLineWithAnAutomaticSpace",
                     "#set page(width: 300pt, height: 200pt, margin: 20pt)\n"
                     "#set text(font: \"Libertinus Serif\", size: 10pt)\n"
                     "#set par(justify: true, justification-limits: (spacing: (min: 100%, max: 0.0001% + 0.5em)))\n"
                     "alpha beta gamma delta epsilon an be ca do el fi go hi ik ja ku li mo ne "
                     "#metadata(\"kestrevane-docx-auto-space\")#text(spacing: 0% + 0.25em)[\\u{a0}]"
                     "zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi psi omega\n"},
        MarkedMarkup{"SlideParagraphWithALineStep",
                     "#set page(width: 300pt, height: 200pt, margin: 20pt)\n"
                     "#set text(font: \"Libertinus Serif\", size: 10pt)\n"
                     "#metadata((\"kestrevane-pptx-paragraph-mark\", 1.5))"
                     "#block(width: 120pt)[one two three four five six seven eight nine ten eleven twelve]"
                     "#metadata(\"kestrevane-pptx-paragraph-end\")\n"}),
    [](const ::testing::TestParamInfo<MarkedMarkup>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kestrevane::testing
