// The generator's entry: the preamble, the alignment table, and whole documents that
// compile.
#include <gtest/gtest.h>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "kestrevane/typst_gen/generate.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_runs.h"
#include "tests/kestrevane/pipeline/stand_ins.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::paragraph_block;

// Compared byte for byte as part of the expected preamble, so a change to the generator's outline
// rule has to be repeated here. The rule reads zvk-page-format at the target's location, so an
// entry shows its number in the format of the page it points to, not of the page the outline
// stands on.
constexpr std::string_view kTocRule =
    "#show outline.entry: it => context { let target = it.element.location(); let shown = "
    "numbering(zvk-page-format.at(target), ..counter(page).at(target)); link(target, it.indented(it.prefix(), "
    "it.body() + box(width: 1fr, repeat[.]) + shown)) }\n";

// Returns a new document on each call, so a test can change its copy without touching another
// test's input.
model::Document hello_world() {
  return flow_document({a4_section({paragraph_block("Hello"), paragraph_block("World")})});
}

TEST(Generate, FlowPageBeginsWithThePreambleAndItsPageRule) {
  markup::GeneratedTypst generated = generate(hello_world());
  // Text without a face of its own gets Office's default face, never the engine's fallback.
  const std::string face_line_start = "#set text(overhang: false)\n#set text(font: (";
  // An ASSERT, because the erase below takes out the second line whatever it holds; if the face
  // line were missing, another preamble line would vanish and the later mismatch would mislead.
  ASSERT_EQ(generated.markup.substr(0, face_line_start.size()), face_line_start);
  // The first newline ends the overhang line, so the position after it starts the face line. That
  // line is cut out with its own newline, which keeps the list of font names out of the exact
  // comparison.
  const std::size_t face_line = generated.markup.find('\n') + 1;
  generated.markup.erase(face_line, generated.markup.find('\n', face_line) + 1 - face_line);
  // Order counts here as well as wording: the zvk-page-format state is defined before the outline
  // rule that reads it, and the page rule comes after the opening of a content block, so in Typst
  // it holds only until that block closes. The numbers are A4 in points with margins of one inch,
  // 72pt.
  const std::string expected_start =
      std::string("#set text(overhang: false)\n#set par(justification-limits: (spacing: (min: 80%, max: 150%)))\n"
                  "#let zvk-page-format = state(\"zvk-page-format\", \"1\")\n") +
      std::string(kTocRule) + "#show heading: set text(weight: \"regular\")\n" +
      "#set text(hyphenate: false)\n#[\n#set page(width: 595.28pt, height: 841.89pt, margin: (top: 72pt, bottom: 72pt, "
      "left: 72pt, right: 72pt))\n\n";
  EXPECT_EQ(generated.markup.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(generated.markup.find("Hello"), std::string::npos);
}

TEST(Generate, HelloWorldCompilesToOnePage) {
  // The words are read back out of the PDF with pdftotext, so without the tool the test is skipped
  // and not failed.
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const auto compiled = testing::compile_words(generate(hello_world()));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  EXPECT_EQ(compiled->pages, 1u);
  EXPECT_EQ(compiled->words, (std::vector<std::string>{"Hello", "World"}));
}

TEST(Generate, HelloWorldThroughTheWholeConversion) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  setup::register_office_components();
  // Only the parser is replaced: the lambda ignores its argument and hands back the two-paragraph
  // document, while the generator passed in is the real one. The object has a name so that it
  // lives until the test ends and covers the conversion below.
  const kestrevane::testing::StandIns stand_ins(
      [](auto) -> ConvertOutcome<pipeline::ParsedDocument> { return pipeline::ParsedDocument{hello_world(), {}}; },
      generate_typst_document);
  const std::vector<std::uint8_t> input = {'x'};
  const auto result = convert_office_bytes(input, Format::Docx, {});
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(result->metrics.page_count, 1u);
  const auto words = render::testing::pdf_words(result->pdf);
  ASSERT_TRUE(words.has_value());
  // Must stop the test on a wrong count, since the next two lines index the words directly.
  ASSERT_EQ(words->size(), 2u);
  EXPECT_EQ((*words)[0].text, "Hello");
  EXPECT_EQ((*words)[1].text, "World");
}

TEST(Generate, CreationDatesThatDatetimeAccepts) {
  struct Case {
    const char* created;
    const char* line;  // empty: no metadata line
  };
  // A date without a time gets midnight, and blanks around the text and a closing Z are tolerated.
  // One bad part drops the whole line, not just the time: hour 24, minute 60 and letters for the
  // hour all give no date. February 29 passes for 2024 but not for 2023, nor for 1900, which
  // divides by 100 but not by 400.
  const Case cases[] = {
      {"2024-05-06", "#set document(date: datetime(year: 2024, month: 5, day: 6, hour: 0, minute: 0, second: 0))\n"},
      {" 2024-05-06T10:11:12Z ",
       "#set document(date: datetime(year: 2024, month: 5, day: 6, hour: 10, minute: 11, second: 12))\n"},
      {"2024-02-29", "#set document(date: datetime(year: 2024, month: 2, day: 29, hour: 0, minute: 0, second: 0))\n"},
      {"2024-13-01", ""},
      {"2024-02-30", ""},
      {"2023-02-29", ""},
      {"1900-02-29", ""},
      {"2024-05-06T24:00:00", ""},
      {"2024-05-06T10:60:00", ""},
      {"2024-05-06Tab:00:00", ""},
      {"2024-05-0", ""},
      {"2024/05/06", ""},
  };
  for (const Case& c : cases) {
    model::Document document = hello_world();
    document.created = c.created;
    const std::string markup = generate(document).markup;
    // rfind with position 0 can match only at the very start, so this is a prefix test. The
    // document has no title or author, so a refused date must leave no document line at all.
    const bool has_line = markup.rfind("#set document(", 0) == 0;
    // The empty case needs its own branch: comparing a prefix of length 0 with an empty string
    // would pass for whatever markup came out.
    if (*c.line == '\0') {
      EXPECT_FALSE(has_line) << c.created;
    } else {
      EXPECT_EQ(markup.substr(0, std::string_view(c.line).size()), c.line) << c.created;
    }
  }
}

TEST(Generate, TitleAndAuthorAreEscapedStrings) {
  model::Document document = hello_world();
  document.title = "Q\"1";
  document.author = "a\\b";
  document.created = "2024-05-06";
  // Covers the order title, author, date and the escapes: a quote gains a backslash and a
  // backslash is doubled. Both sides are cut at 120 characters, which reaches through the seconds.
  EXPECT_EQ(generate(document).markup.substr(0, 120),
            std::string("#set document(title: \"Q\\\"1\", author: \"a\\\\b\", date: datetime(year: 2024, month: 5, "
                        "day: 6, hour: 0, minute: 0, second: 0))\n")
                .substr(0, 120));
  model::Document title_only = hello_world();
  title_only.title = "Q\"1";
  // With no author and no date their keys are left out, and the line closes right after the title.
  EXPECT_EQ(generate(title_only).markup.rfind("#set document(title: \"Q\\\"1\")\n", 0), 0u);
}

TEST(Generate, LanguageLineNeedsALanguage) {
  model::Document document = hello_world();
  document.language = model::DocumentLanguage{"en", std::nullopt};
  EXPECT_NE(generate(document).markup.find("#set text(lang: \"en\", dir: ltr)\n"), std::string::npos);
  // The region is written only when set, and a quote in it is escaped like one in the title.
  document.language->region = "U\"S";
  EXPECT_NE(generate(document).markup.find("#set text(lang: \"en\", region: \"U\\\"S\", dir: ltr)\n"),
            std::string::npos);
}

TEST(Generate, HelpersOnlyForTheDocumentsThatCallThem) {
  const std::string plain = generate(hello_world()).markup;
  // This looks for the bare name, so a call would fail it as well as a definition; the two checks
  // below look for the definitions.
  EXPECT_EQ(plain.find("zvk-pptx-word"), std::string::npos);
  EXPECT_EQ(plain.find("#let zvk-float-wrap"), std::string::npos);
  EXPECT_EQ(plain.find("#let zvk-frame-box-clearance"), std::string::npos);

  model::Document mixed = hello_world();
  // A slide next to the flow page brings in the slide helpers, and the frame box added below
  // brings in its clearance helper. Nothing here floats, so the float helper must stay out even in
  // this mixed document.
  mixed.pages.push_back(model::Page{model::FixedPage{{}, {}, std::nullopt, 0, 720, 540, std::nullopt}});
  model::FrameBox generic;
  generic.blocks.push_back(paragraph_block("framed"));
  std::get<model::page::Flow>(mixed.pages[0].kind).section.blocks.push_back(model::Block{model::Box(generic)});
  const std::string markup = generate(mixed).markup;
  EXPECT_NE(markup.find("#set text(ligatures: false)\n#let zvk-pptx-advance-grid = 0.125pt\n"), std::string::npos);
  EXPECT_EQ(markup.find("#let zvk-float-wrap"), std::string::npos);
  EXPECT_NE(markup.find("#let zvk-frame-box-clearance"), std::string::npos);
}

// The engine sets the note numbers at the page foot in its default face, which the office
// world lacks: they came out a speck's size.
TEST(Generate, NoteNumbersTakeTheNotesFace) {
  EXPECT_EQ(generate(hello_world()).markup.find("footnote.entry"), std::string::npos);
  model::Document noted = hello_world();
  model::Run note_text;
  note_text.text = " The note";
  note_text.style.size = 10;
  // The reference run has no text of its own; the note travels inside it as a list of runs, whose
  // size of 10 becomes the 10pt in the expected rule.
  model::Run reference;
  reference.footnote = std::vector<model::Run>{note_text};
  auto& blocks = std::get<model::page::Flow>(noted.pages[0].kind).section.blocks;
  model::Paragraph marked;
  marked.runs.push_back(reference);
  blocks.push_back(model::Block{marked});
  const markup::GeneratedTypst generated = generate(noted);
  EXPECT_NE(generated.markup.find("#show footnote.entry: set text(size: 10pt)\n"), std::string::npos)
      << generated.markup;
  const auto boxes = testing::compile_word_boxes(generated);
  ASSERT_TRUE(boxes.ok()) << boxes.error();
  // Both numbers, in the text and at the foot, stand at least 3 pt tall.
  int marks = 0;
  std::string seen;
  for (const auto& word : *boxes) {
    seen += word.text + " ";
    // Only a word that is exactly 1 counts, so the number has to come out apart from the text
    // around it.
    if (word.text != "1") continue;
    ++marks;
    EXPECT_GT(word.y_max - word.y_min, 3.0) << word.y_min;
  }
  EXPECT_EQ(marks, 2) << seen;
}

TEST(Generate, ContinuousSectionsShareOnePhysicalPageAlignment) {
  const auto section = [](std::uint8_t alignment) {
    model::FlowPage page = a4_section({paragraph_block("x")});
    page.vertical_alignment = alignment;
    return page;
  };
  // The second section continues on the page the first one opened, so the two share one physical
  // page. The result has one list for each entry, with one code for each physical page of that
  // entry.
  const auto table_for = [&](std::uint8_t first, std::uint8_t second) {
    std::vector<model::Page> pages;
    pages.push_back(model::Page{model::page::Flow{section(first)}});
    pages.push_back(model::Page{model::page::FlowContinuous{section(second)}});
    return page_alignments(pages);
  };
  EXPECT_EQ(table_for(2, 2), (std::vector<std::vector<VerticalAlignCode>>{{2}, {2}}));
  // Sections that disagree, 2 against 1, both fall back to 0, as one page can't follow two
  // alignments.
  EXPECT_EQ(table_for(2, 1), (std::vector<std::vector<VerticalAlignCode>>{{0}, {0}}));

  // A page break at the end of a section with columns adds no physical page.
  model::FlowPage columns = section(1);
  columns.columns = model::column_layout::Equal{};
  columns.column_count = 2;
  columns.blocks.push_back(model::Block{model::block::PageBreak{}});
  std::vector<model::Page> pages;
  pages.push_back(model::Page{model::page::Flow{columns}});
  pages.push_back(model::Page{model::FixedPage{}});
  // The section keeps a single code, 1, in spite of its closing break; the fixed page gets an
  // empty list.
  EXPECT_EQ(page_alignments(pages), (std::vector<std::vector<VerticalAlignCode>>{{1}, {}}));
}

TEST(RunText, ComposedEscapedWithBreaksAndSpaceRuns) {
  struct Case {
    const char* text;
    const char* markup;
  };
  // Besides composing e and its accent into one character, the call turns line feeds and vertical
  // tabs into line breaks, escapes the hash, and puts a run of two spaces into a string, since
  // Typst markup would collapse it. The semicolon ends each code expression, so the letter after
  // it stays text.
  const Case cases[] = {
      {"a\nb\vc", "a#linebreak();b#linebreak();c"},
      {"a  b", "a#\"  \";b"},
      {"a b", "a b"},
      {"e\xCC\x81", "\xC3\xA9"},
      {"#x", "\\#x"},
  };
  for (const Case& c : cases) EXPECT_EQ(nfc_string(c.text), c.markup) << c.text;
}

TEST(Generate, ReportsRightToLeftParagraphs) {
  EXPECT_FALSE(generate(hello_world()).wrote_right_to_left);
  model::Document document = hello_world();
  model::Paragraph rtl = testing::paragraph("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  rtl.style.right_to_left = model::TriState::On;
  model::List list;
  // The paragraph sits inside a list item, so the flag has to be carried up from nested blocks and
  // not just from the section's own paragraphs.
  list.items.push_back(model::ListItem{{rtl}, std::nullopt, 0});
  std::get<model::page::Flow>(document.pages[0].kind).section.blocks.push_back(model::Block{list});
  EXPECT_TRUE(generate(document).wrote_right_to_left);
}

TEST(Generate, LeadingSlideCountIsRestoredAfterTheCall) {
  // The outer scope holds 7 while generating a document with one slide of its own. Reading 7
  // afterwards shows that the call put back the earlier value and did not reset it to 0.
  const LeadingSlideCountScope outer(7);
  model::Document slides;
  slides.pages.push_back(model::Page{model::FixedPage{{}, {}, std::nullopt, 0, 720, 540, std::nullopt}});
  (void)generate(slides);
  EXPECT_EQ(leading_slide_count(), 7u);
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// The entry sets the count of leading slides that the link writer reads: one cell, not
// one per writer.
TEST(Generate, InternalLinksToLeadingSlidesBecomePageLinks) {
  model::Document document = testing::flow_document({testing::a4_section({testing::paragraph_block("Back")})});
  model::FixedPage slide;
  slide.width = 720;
  slide.height = 540;
  document.pages.insert(document.pages.begin(), model::Page{slide});
  // Taken after the insert, which moves the flow page from index 0 to 1 and would invalidate a
  // reference taken earlier.
  auto& section = std::get<model::page::Flow>(document.pages[1].kind).section;
  // Link targets count pages from 0 and Typst counts from 1, so target 0 must come out as page 1.
  std::get<model::Paragraph>(section.blocks[0].kind).runs[0].link =
      model::link_target::Internal{0};
  const std::string markup = testing::generate(document).markup;
  EXPECT_NE(markup.find("#link((page: 1, x: 0pt, y: 0pt))"), std::string::npos) << markup;
  EXPECT_EQ(leading_slide_count(), 0u);
}

}  // namespace
}  // namespace kestrevane::typst_gen
