// Slides and sheet pages.
#include <gtest/gtest.h>
#include <png.h>

#include "image/encode.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/typst_gen/pages/write_pages.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace slides_test {
namespace {

using testing::generate;
using testing::paragraph_block;

// A 2 × 2 RGBA picture whose last pixel has the given alpha.
std::vector<std::uint8_t> rgba_png(std::uint8_t last_alpha) {
  // The simplified libpng calls need the struct zeroed and the version set before anything else,
  // or they refuse the image.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  // Four pixels of four bytes, all 255, are opaque white; byte 15 is the alpha of the last pixel.
  std::vector<std::uint8_t> pixels(16, 255);
  pixels[15] = last_alpha;
  png_alloc_size_t size = 0;
  // With no buffer the call just reports the size needed, and the second call writes into a vector
  // of that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  return out;
}

// Always at the page origin, so width and height alone decide whether the picture covers a slide.
model::FixedElement picture(std::vector<std::uint8_t> data, model::ImageFormat format, double width, double height) {
  model::Image image;
  image.data = std::move(data);
  image.format = format;
  return model::FixedElement{image, 0, 0, width, height};
}

// The box spans x from 100 to 300 and y from 100 to 150, well inside the 720 × 540 slide, so a
// full-slide picture hides it completely.
model::FixedElement text_box(std::string_view text) {
  model::TextBoxShape box;
  box.blocks.push_back(paragraph_block(text));
  return model::FixedElement{box, 100, 100, 200, 50};
}

// Writes one slide of 720 × 540 pt with a context of its own and returns its markup without
// compiling it. This is why tests can pass pictures whose bytes are not a whole image.
std::string slide_markup(std::vector<model::FixedElement> elements, const ConvertOptions& options = {}) {
  model::FixedPage slide;
  slide.width = 720;
  slide.height = 540;
  slide.elements = std::move(elements);
  TypstGenContext context;
  std::string out;
  auto written = write_slide_page(out, slide, context, options);
  EXPECT_TRUE(written.ok());
  return out;
}

TEST(Slides, PageRuleFollowsTheSizeOption) {
  ConvertOptions options;
  options.page_size = page_size::A4{};
  options.orientation = PageOrientation::Landscape;
  // The option replaces the slide's own 720 × 540. A slide without a background colour is filled
  // white, and one without elements has an empty body.
  EXPECT_EQ(slide_markup({}, options), "#[#set page(width: 841.89pt, height: 595.28pt, margin: 0pt, fill: white)\n\n]\n");
}

TEST(Slides, TextBoxesUnderALaterOpaquePictureAreLeftOut) {
  // Three bytes are enough, since JPEG has no alpha channel and the format alone makes the picture
  // count as opaque. PNG and GIF have to be decoded for that, so the tests below use real ones.
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
  const qv::image::Picture grey{2, 2, qv::image::Layout::Rgb, std::vector<std::uint8_t>(12, 128)};
  const std::vector<std::uint8_t> gif = qv::image::encode_other_image(grey, "gif").value();
  struct Case {
    const char* name;
    std::vector<model::FixedElement> elements;
    bool kept;
  };
  // A turned box is kept even under a full-slide picture, because its upright bounds do not tell
  // where its text lands.
  model::FixedElement rotated = text_box("hidden");
  std::get<model::TextBoxShape>(rotated.kind).rotation = 90;
  // Text goes only when the picture comes later, can be shown to be opaque and reaches the slide's
  // edges; whatever cannot be decoded leaves it in. In the last case the picture still covers the
  // box, but it ends 0.6 pt short of the 720 pt edge, so the text stays.
  const Case cases[] = {
      {"later JPEG", {text_box("hidden"), picture(jpeg, model::ImageFormat::Jpeg, 720, 540)}, false},
      {"earlier JPEG", {picture(jpeg, model::ImageFormat::Jpeg, 720, 540), text_box("hidden")}, true},
      {"rotated box", {rotated, picture(jpeg, model::ImageFormat::Jpeg, 720, 540)}, true},
      {"PNG, one alpha-254 pixel", {text_box("hidden"), picture(rgba_png(254), model::ImageFormat::Png, 720, 540)}, true},
      {"opaque PNG", {text_box("hidden"), picture(rgba_png(255), model::ImageFormat::Png, 720, 540)}, false},
      {"PNG without alpha", {text_box("hidden"), picture(pictures::black_placeholder_png(), model::ImageFormat::Png,
                                                         720, 540)},
       false},
      {"corrupt PNG", {text_box("hidden"), picture({1, 2, 3}, model::ImageFormat::Png, 720, 540)}, true},
      {"opaque GIF", {text_box("hidden"), picture(gif, model::ImageFormat::Gif, 720, 540)}, false},
      {"corrupt GIF", {text_box("hidden"), picture({'G', 'I', 'F', '8'}, model::ImageFormat::Gif, 720, 540)}, true},
      {"SVG", {text_box("hidden"), picture({'<'}, model::ImageFormat::Svg, 720, 540)}, true},
      {"short of the edge", {text_box("hidden"), picture(jpeg, model::ImageFormat::Jpeg, 719.4, 540)}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slide_markup(c.elements).find("hidden") != std::string::npos, c.kept) << c.name;
  }
}

TEST(Slides, PagesAfterASlideDoNotInheritItsFill) {
  model::FixedPage slide;
  slide.width = 720;
  slide.height = 540;
  slide.background_color = model::Rgb{200, 0, 0};
  model::Document document;
  // Slide, flowing page, slide: the fill has to be reset before the flowing page, but not before
  // the second slide, which sets its own.
  document.pages = {model::Page{slide}, model::Page{model::page::Flow{testing::a4_section({paragraph_block("x")})}},
                    model::Page{slide}};
  const std::string markup = generate(document).markup;
  EXPECT_NE(markup.find("fill: rgb(200, 0, 0))\n\n]\n\n#pagebreak()\n#set page(fill: none)\n#[\n#set page(width: 595.28pt"),
            std::string::npos)
      << markup;
  // First and last match are the same, so the reset stands exactly once; the check above has
  // already shown that it is there.
  EXPECT_EQ(markup.find("#set page(fill: none)"), markup.rfind("#set page(fill: none)"));
}

TEST(Slides, LinkAreasWithADestination) {
  model::FixedPage slide;
  slide.width = 720;
  slide.height = 540;
  // The quotes in the first address must be escaped, or they would end the Typst string early. The
  // second area has no width to click on. The third points to index 5, which would be written as
  // page 6, counted from one, and must not appear for a slide written on its own.
  slide.links = {model::LinkArea{1, 2, 30, 40, model::link_target::Url{"https://e.x/\"q\""}},
                 model::LinkArea{1, 2, 0, 40, model::link_target::Url{"https://zero.width"}},
                 model::LinkArea{1, 2, 30, 40, model::link_target::Internal{5}}};
  TypstGenContext context;
  std::string out;
  ASSERT_TRUE(write_slide_page(out, slide, context, {}).ok());
  EXPECT_NE(out.find("#place(top + left, dx: 1pt, dy: 2pt)[#link(\"https://e.x/\\\"q\\\"\")[#box(width: 30pt, height: "
                     "40pt)]]\n"),
            std::string::npos);
  EXPECT_EQ(out.find("zero.width"), std::string::npos);
  EXPECT_EQ(out.find("page: 6"), std::string::npos);
}

// A slide chart fills its graphic frame whatever its kind, not a size of its own.
TEST(Slides, ChartsTakeTheirFrameSize) {
  for (const model::KnownChartKind kind :
       {model::KnownChartKind::Column, model::KnownChartKind::Line, model::KnownChartKind::Pie}) {
    model::Chart chart;
    chart.kind = kind;
    chart.categories = {"Q1", "Q2", "Q3"};
    chart.series.emplace_back().values = {3, 5, 4};
    // The frame is 600 × 300 pt at (50, 60), and both numbers must come back as the chart's size
    // for each of the kinds.
    model::FixedElement element{model::Box<model::Chart>(std::move(chart)), 50, 60, 600, 300};
    const std::string markup = slide_markup({element});
    EXPECT_NE(markup.find("#place(top + left, dx: 50pt, dy: 60pt)["), std::string::npos) << markup;
    EXPECT_NE(markup.find("width: 600pt, height: 300pt"), std::string::npos) << static_cast<int>(kind) << markup;
  }
}

TEST(Sheets, PlainPageRuleThenTheTable) {
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  // The order is top, bottom, left, right, as the page rule below shows.
  sheet.margins = {54, 54, 50.4, 50.4};
  model::TableCell cell;
  cell.blocks.push_back(paragraph_block("A1"));
  sheet.table.rows.push_back(model::TableRow{std::nullopt, std::nullopt, {cell}, 0});
  sheet.table.column_widths = {60};
  model::Document document;
  document.pages.push_back(model::Page{sheet});
  const std::string markup = generate(document).markup;
  EXPECT_NE(markup.find("#set page(width: 612pt, height: 792pt, margin: (top: 54pt, bottom: 54pt, left: 50.4pt, right: "
                        "50.4pt))\n\n#table("),
            std::string::npos)
      << markup;
  // A plain return instead of a skip, because the markup checks above have already run and should
  // count as a pass.
  if (!render::testing::tool_available("pdftotext")) return;
  const auto compiled = testing::compile_words(generate(document));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  EXPECT_EQ(compiled->words, std::vector<std::string>{"A1"});
}

TEST(Sheets, PrintScaleAndCentringPads) {
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  sheet.margins = {54, 54, 50.4, 50.4};
  sheet.table.column_widths = {60};
  // The sheet is captured by reference, so the column width changed further down takes effect in
  // later calls.
  const auto markup = [&](SheetPrintSettings print) {
    TypstGenContext context;
    std::string out;
    EXPECT_TRUE(write_sheet_page(out, sheet, print, context, {}).ok());
    return out;
  };
  // The side pads cancel out, so the content moves 0.4 pt to the left and keeps its width.
  EXPECT_NE(markup({0.5, false}).find("#pad(left: -0.4pt, right: 0.4pt, top: 0pt, bottom: 0pt)[\n"), std::string::npos);
  // Scales of 1 and more, and those of zero or less, add no padding.
  for (const double scale : {1.0, 1.2, 0.0, -0.5}) EXPECT_EQ(markup({scale, false}).find("#pad("), std::string::npos);
  const std::string centred = markup({std::nullopt, true});
  EXPECT_NE(centred.find("#pad(left: 224.6pt)[\n"), std::string::npos) << centred;
  EXPECT_EQ(centred.substr(centred.size() - 3), "\n]\n");
  // Between the margins there are 612 - 2 × 50.4 = 511.2 pt. A 600 pt column is wider than that,
  // so there is nothing to centre and the pad is left out instead of turning negative.
  sheet.table.column_widths = {600};
  EXPECT_EQ(markup({std::nullopt, true}).find("#pad("), std::string::npos);
}

TEST(Sheets, PicturesCutAtTheirBandAreClippedOnThePage) {
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  sheet.margins = {54, 54, 50, 50};
  model::SheetPicture picture;
  picture.image.data = {1, 2, 3};
  picture.image.format = model::ImageFormat::Png;
  picture.image.width = 250;
  picture.image.height = 40;
  // The picture starts 100 pt left of its band. The outer placement adds the margins, 54 + 30 = 84
  // down and 50 across, the box of the visible width clips, and the inner placement moves the
  // picture back by 100, so its first 100 pt are cut off.
  picture.x = -100;
  picture.y = 30;
  picture.clipped = true;
  picture.visible_width = 300;
  sheet.pictures.push_back(picture);
  TypstGenContext context;
  std::string out;
  ASSERT_TRUE(write_sheet_page(out, sheet, context, {}).ok());
  EXPECT_NE(out.find("#place(top + left, dy: 84pt)[#place(top + left, dx: 50pt)[#box(width: 300pt, height: 40pt, "
                     "clip: true)[#place(top + left, dx: -100pt)["),
            std::string::npos)
      << out;
}

TEST(Sheets, DrawingLayerLabelsCountTheSheets) {
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  model::SheetTextBox note;
  note.paragraphs.push_back(testing::paragraph("note"));
  sheet.text_boxes.push_back(note);
  model::Document document;
  // The same sheet twice: the labels must still differ, numbered 0 and 1, or the query of the
  // second page would find the first page's marker and its drawings would not print there.
  document.pages = {model::Page{sheet}, model::Page{sheet}};
  const std::string markup = generate(document).markup;
  EXPECT_NE(markup.find(", foreground: context { let marker = query(<zvk-sheet-drawings-0>); if marker.len() != 0 and "
                        "marker.first().location().page() == here().page() ["),
            std::string::npos);
  EXPECT_NE(markup.find("#block(width: 100%, height: 0pt, spacing: 0pt)[#metadata(none)<zvk-sheet-drawings-1>]"),
            std::string::npos);
  if (!render::testing::tool_available("pdftotext")) return;
  const auto compiled = testing::compile_words(generate(document));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  // One note for each sheet: drawings that repeated on both pages, or were lost on the second,
  // would change this list.
  EXPECT_EQ(compiled->words, (std::vector<std::string>{"note", "note"}));
}

// A sheet of 100 rows of 20 pt on pages that hold 36 of them: notes anchored on the first
// page, in row 51 (on the second page) and below the last row each print beside their row.
TEST(Sheets, DrawingsFollowTheirRowOntoLaterPages) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::SheetPage sheet;
  sheet.width = 612;
  sheet.height = 792;
  sheet.margins = {36, 36, 36, 36};
  sheet.table.column_widths = {100};
  for (int r = 0; r < 100; ++r) {
    model::TableRow row;
    // The fixed height makes the page breaks predictable: 792 - 2 × 36 = 720 pt hold 36 rows of 20
    // pt.
    row.exact_height = 20;
    row.cells.emplace_back().blocks.push_back(testing::paragraph_block("r" + std::to_string(r)));
    sheet.table.rows.push_back(std::move(row));
  }
  const auto note = [&](const char* text, double y) {
    model::SheetTextBox box;
    box.paragraphs.push_back(testing::paragraph(text));
    box.x = 200;
    box.y = y;
    box.width = 100;
    sheet.text_boxes.push_back(std::move(box));
  };
  // Positions count from the top of the table as if it ran on one endless page, so row r starts at
  // r × 20.
  note("Early", 5 * 20);
  note("Later", 50 * 20);
  note("After", 100 * 20 + 40);  // two rows below the last one
  model::Document document;
  document.pages = {model::Page{sheet}};
  std::uint32_t pages = 0;
  const auto words = testing::compile_word_boxes(generate(document), &pages);
  ASSERT_TRUE(words.ok()) << words.error();
  // 36 + 36 + 28 rows; the note below the last row still fits on the third page and must not add a
  // fourth.
  EXPECT_EQ(pages, 3u);
  const auto top = [&](const std::string& text) {
    const auto found = std::find_if(words->begin(), words->end(), [&](const auto& w) { return w.text == text; });
    // A missing word gives -1, which no word on the page has. The rows are therefore checked
    // first, so that a lost row fails under its own name.
    return found == words->end() ? -1.0 : found->y_min;
  };
  // r50 is the 15th row of page 2, r99 the 28th of page 3.
  for (const auto& [drawing, row] : {std::pair{"Early", "r5"}, {"Later", "r50"}}) {
    ASSERT_GE(top(row), 0) << row;
    // The 6 pt allow for the different insets of cell and note, but are far less than a 20 pt row,
    // so a note beside the neighbouring row fails.
    EXPECT_NEAR(top(drawing), top(row), 6.0) << drawing;
  }
  ASSERT_GE(top("r99"), 0);
  // Row 99 starts at 1,980 and the note at 2,040, so it must stand 60 pt lower although there is
  // no row beside it.
  EXPECT_NEAR(top("After"), top("r99") + 60, 6.0);
}

}  // namespace
}  // namespace slides_test
}  // namespace kestrevane::typst_gen
