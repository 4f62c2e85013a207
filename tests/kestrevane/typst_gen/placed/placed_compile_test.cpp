// Slides and pages of placed elements through the engine: the text reads back as
// written and a cropped picture keeps only its cropped pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "kestrevane/model/block.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/text/text_boxes.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen {
namespace placed_compile_test {
namespace {

namespace img = qv::image;
using render::testing::Files;

// Wraps the text in one run inside one paragraph; all styling except the size stays at the model's
// defaults.
model::Block text_block(std::string text, double size) {
  model::Paragraph paragraph;
  model::Run run;
  run.text = std::move(text);
  run.style.size = size;
  paragraph.runs.push_back(run);
  return model::Block{paragraph};
}

// Anchor 0 puts the text at the top, 1 in the middle and 2 at the bottom. Every shape is 260 x 90
// with an outline and a fill, so callers vary only the text, the position, the anchor and the
// rotation.
model::FixedElement text_shape(std::string text, double x, double y, std::uint8_t anchor,
                               std::optional<double> rotation = std::nullopt) {
  model::TextBoxShape shape;
  shape.blocks.push_back(text_block(std::move(text), 20));
  shape.insets = {3.6, 7.2, 3.6, 7.2};
  shape.vertical_anchor = anchor;
  shape.rotation = rotation;
  model::LineStyle outline;
  outline.width = 1;
  outline.color = {40, 90, 160};
  shape.outline = outline;
  shape.fill = model::Rgb{230, 238, 250};
  model::FixedElement element;
  // The assignment copies the shape, so everything set on it has to come before this line.
  element.kind = shape;
  element.x = x;
  element.y = y;
  element.width = 260;
  element.height = 90;
  return element;
}

// Callers should crop exactly a tenth from the left: at a width of 200 the red covers columns 0 to
// 19, and a crop of 0.1 removes those 20.
std::vector<std::uint8_t> striped_png(std::uint32_t width, std::uint32_t height) {
  img::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = img::Layout::Rgb;
  picture.pixels.resize(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 3.
      std::uint8_t* p = &picture.pixels[(std::size_t{y} * width + x) * 3];
      // The left tenth red, the rest a blue ramp: the crop must take the red away.
      p[0] = x < width / 10 ? 255 : 0;
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = x < width / 10 ? 0 : 255;
    }
  }
  return img::encode_png(picture).value();
}

// Failures are recorded with EXPECT and returned as nullopt, because gtest's ASSERT macros cannot
// be used in a function that returns a value. Callers must ASSERT on the result before they read
// it.
std::optional<std::vector<std::uint8_t>> compile_pdf(const std::string& markup, const TypstGenContext& context) {
  Files files;
  // The markup refers to pictures by their registered names, so the engine must be given the files
  // under the same names.
  for (const auto& file : context.image_files) files.emplace_back(file.name, file.bytes);
  auto document = render::testing::compile_markup(markup, files);
  EXPECT_TRUE(document) << document.error() << "\n" << markup;
  if (!document) return std::nullopt;
  auto pdf = render::export_pdf(*document, {});
  EXPECT_TRUE(pdf) << pdf.error();
  if (!pdf) return std::nullopt;
  // Setting this variable to a path keeps the PDF for inspection by eye. Each successful compile
  // writes to that one path, so run a single test to keep its own output.
  if (const char* keep = std::getenv("QV_PLACED_KEEP_PDF")) render::testing::write_bytes(keep, *pdf);
  return *pdf;
}

// Words are joined with single spaces in the order they were extracted. If extraction fails the
// result is empty, and a search for any word then fails in the test.
std::string words_of(const std::vector<std::uint8_t>& pdf) {
  const auto words = render::testing::pdf_words(pdf);
  std::string joined;
  if (!words) return joined;
  for (const auto& word : *words) joined += word.text + " ";
  return joined;
}

// All the elements go into one markup string through one context, so clashing names or unbalanced
// brackets between neighbours would show up here even when each element is right alone.
TEST(PlacedCompile, SlideOfTextShapesPicturesAndSmartArt) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  TypstGenContext context;
  // The height matches the container height of 540 passed to write_fixed_element below, and the
  // zero margin makes element positions count from the page's corner.
  std::string markup = "#set page(width: 720pt, height: 540pt, margin: 0pt)\n";
  const std::vector<model::FixedElement> elements = [] {
    std::vector<model::FixedElement> list{text_shape("Hello (world); [x] *y*", 40, 40, 0),
                                          text_shape("Middle anchored", 40, 160, 1),
                                          text_shape("Bottom anchored", 40, 280, 2),
                                          text_shape("Turned", 360, 300, 1, 30.0)};
    model::Image picture;
    picture.data = striped_png(200, 100);
    picture.crop = model::CropRect{0.1, 0, 0, 0};
    picture.width = 180;
    picture.height = 100;
    model::LineStyle outline;
    outline.width = 2;
    picture.outline = outline;
    picture.shadow = model::Shadow{0, 4, 45, 0.5, {0, 0, 0}};
    model::FixedElement element;
    element.kind = picture;
    element.x = 400;
    element.y = 40;
    element.width = 180;
    element.height = 100;
    list.push_back(element);
    // One root with deeper nodes gives the tree form; the texts hold characters that Typst would
    // read as markup if they were not escaped.
    model::fixed_element_kind::SmartArt art;
    art.nodes = {{"Plan", 0}, {"Build #1", 1}, {"Ship *it*", 2}};
    model::FixedElement diagram;
    diagram.kind = art;
    diagram.x = 400;
    diagram.y = 160;
    diagram.width = 260;
    diagram.height = 120;
    list.push_back(diagram);
    return list;
  }();
  // Each call appends to the markup, so the order of the list is the order in which the elements
  // are written.
  for (const auto& element : elements) ASSERT_TRUE(write_fixed_element(markup, element, 540, context));
  const auto pdf = compile_pdf(markup, context);
  ASSERT_TRUE(pdf);
  const std::string words = words_of(*pdf);
  // The brackets, stars and hash must come back as plain characters, which proves the escaping. No
  // node contains the word SmartArt, so it can only come from the fallback that the writer draws.
  for (const char* text : {"Hello", "(world);", "[x]", "*y*", "Middle", "Bottom", "SmartArt", "#1", "*it*"}) {
    EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
  }
  // Only the picture registers a file; the text shapes and the diagram are pure markup.
  ASSERT_EQ(context.image_files.size(), 1u);
  EXPECT_EQ(context.image_files.front().name, "img-0.png");
  const auto size = img::read_image_size(context.image_files.front().bytes, img::ImageFormat::Png);
  ASSERT_TRUE(size);
  // 200 pixels less the red tenth leaves 180.
  EXPECT_EQ(size.value().width, 180u);
}

TEST(PlacedCompile, NumberedSmartArtNodesStayOnTheirNumbersLine) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  model::fixed_element_kind::SmartArt art;
  // Both nodes are at depth 0, which selects the numbered form and not the tree.
  art.nodes = {{"First", 0}, {"Second", 0}};
  model::FixedElement element;
  element.kind = art;
  element.width = 300;
  element.height = 200;
  TypstGenContext context;
  std::string markup = "#set page(width: 400pt, height: 300pt, margin: 0pt)\n";
  ASSERT_TRUE(write_fixed_element(markup, element, 300, context));
  const auto pdf = compile_pdf(markup, context);
  ASSERT_TRUE(pdf);
  const auto words = render::testing::pdf_words(*pdf);
  ASSERT_TRUE(words);
  // Left empty until the word is seen, so a missing number or text fails the check below and is
  // not compared as zero.
  std::optional<double> number_line;
  std::optional<double> text_line;
  for (const auto& word : *words) {
    if (word.text == "1.") number_line = word.y_min;
    if (word.text == "First") text_line = word.y_min;
  }
  // Read as a list item, "1." would start a block of its own and push the text down.
  ASSERT_TRUE(number_line && text_line) << words_of(*pdf);
  // Word tops may differ slightly because the number is bold, while a whole line of displacement
  // would be far more than 1.
  EXPECT_NEAR(*number_line, *text_line, 1.0);
}

TEST(PlacedCompile, PageWithAFloatingTextBox) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  TypstGenContext context;
  // The size and margins in force have to repeat what the page rule in the markup says, since the
  // box is placed from these values while the engine lays out the page from the markup.
  context.page_size_in_force = Size2{612, 792};
  context.page_margins_in_force = Margins4{72, 72, 72, 72};
  model::FloatingTextBox box;
  box.width = 200;
  box.height = 100;
  box.insets = {3.6, 7.2, 3.6, 7.2};
  box.blocks = {text_block("Boxed words", 12), text_block("second line", 12)};
  // With these settings the box is centred in the margin area. The area is 468 x 648, so a 200 x
  // 100 box has its left edge at 72 + 134 = 206 and its top at 72 + 274 = 346.
  box.horizontal_alignment = 1;
  box.relative_to_margins = 1;
  box.vertical_anchor = 1;
  box.vertical_alignment = 1;
  box.content_anchor = 1;
  model::LineStyle border;
  border.width = 1;
  box.border = border;
  box.fill = model::Rgb{255, 250, 220};
  std::string markup = "#set page(width: 612pt, height: 792pt, margin: 72pt)\nBody text above.\n\n";
  ASSERT_TRUE(write_floating_text_box_at_anchor(markup, box, context, false, 0));
  // The same box is written again, rotated and with its alignments at 0, to show that a second
  // form compiles on the same page.
  box.rotation = 90;
  box.content_anchor = 0;
  box.horizontal_alignment = 0;
  box.vertical_alignment = 0;
  ASSERT_TRUE(write_floating_text_box_at_anchor(markup, box, context, false, 0));
  const auto pdf = compile_pdf(markup, context);
  ASSERT_TRUE(pdf);
  const auto words = render::testing::pdf_words(*pdf);
  ASSERT_TRUE(words);
  // Both boxes contain the word, and only the first is centred, so one match in the right place is
  // enough.
  bool found = false;
  for (const auto& word : *words) {
    if (word.text != "Boxed") continue;
    // Centred in the margin area both ways: the text sits near the page's middle.
    if (word.x_min > 200 && word.x_min < 320 && word.y_min > 330 && word.y_min < 420) found = true;
  }
  EXPECT_TRUE(found) << words_of(*pdf);
}

}  // namespace
}  // namespace placed_compile_test
}  // namespace kestrevane::typst_gen
