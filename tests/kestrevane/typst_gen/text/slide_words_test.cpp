/*
 * Checks that slide text written as bare words with gaps worked out from font data lands where the
 * engine's own measuring would put it. test_faces supplies the fonts, one of them built here with
 * a legacy kern table. A FontScope holds the same font files while the writer runs, and
 * typeset_words gives the loaded faces to the engine, so both sides measure the same glyphs.
 * typeset_words exports a PDF and reads back each word with its position, which is why the tests
 * that use it need pdftotext.
 */
#include "kestrevane/typst_gen/text/slide_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../../fonts/font_files.h"
#include "../../markup/typeset.h"
#include "../../render/test_support.h"
#include "kestrevane/compile/office_world.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/typst_gen/pages/preamble_texts.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace slide_words_test {
namespace {

using fonts::testing::FileBytes;

// Font files store numbers with the high byte first. The caller must keep at + 1 inside the data.
std::uint16_t get16(const FileBytes& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}
std::uint32_t get32(const FileBytes& data, std::size_t at) {
  return static_cast<std::uint32_t>(get16(data, at)) << 16 | get16(data, at + 2);
}
void put16(FileBytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void put32(FileBytes& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value >> 16));
  put16(out, static_cast<std::uint16_t>(value));
}

// The font with one more table, directory kept in tag order.
FileBytes with_table(const FileBytes& font, const char tag[4], const FileBytes& table) {
  struct Record {
    std::string tag;
    FileBytes bytes;
  };
  std::vector<Record> records;
  // The table count is at byte 4. Records of 16 bytes follow the 12-byte header, with the tag
  // first, the table's offset at byte 8 and its length at byte 12.
  for (std::size_t i = 0; i < get16(font, 4); ++i) {
    const std::size_t at = 12 + 16 * i;
    const std::uint32_t offset = get32(font, at + 8), length = get32(font, at + 12);
    records.push_back({std::string(font.begin() + at, font.begin() + at + 4),
                       FileBytes(font.begin() + offset, font.begin() + offset + length)});
  }
  records.push_back({std::string(tag, 4), table});
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.tag < b.tag; });
  FileBytes out(font.begin(), font.begin() + 12);
  out[4] = static_cast<std::uint8_t>(records.size() >> 8);
  out[5] = static_cast<std::uint8_t>(records.size());
  // Table data starts after the directory, which is one record longer than before, so the offsets
  // are all worked out afresh.
  std::size_t offset = 12 + 16 * records.size();
  for (const Record& record : records) {
    out.insert(out.end(), record.tag.begin(), record.tag.end());
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(record.bytes.size()));
    // Tables start on multiples of four, so a length of 10 moves the offset by 12, while the
    // record keeps the true 10.
    offset += (record.bytes.size() + 3) / 4 * 4;
  }
  for (const Record& record : records) {
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    // This padding must match the rounding used for the offsets above, or later tables would not
    // be where the directory says.
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// The font must have a glyph for the character. The cast keeps a char with its top bit set from
// becoming a negative code.
std::uint16_t glyph_of(const FileBytes& font, char c) {
  return fonts::testing::load_face(font).glyph_index(static_cast<unsigned char>(c)).value();
}

// A legacy kern table (version 0, one format-0 subtable) with strong, easily seen pairs,
// some of them with the space, as fonts made for Office often have.
FileBytes legacy_kern_table(const FileBytes& font) {
  struct Pair {
    char left, right;
    std::int16_t value;
  };
  const Pair pairs[] = {{'A', 'V', -180}, {'T', 'o', -150}, {'V', 'A', -170}, {'Y', 'o', -120},
                        {'o', ' ', 60},   {' ', 'T', -90},  {'r', ',', -80},  {'W', 'a', -100}};
  std::vector<std::pair<std::uint32_t, std::int16_t>> sorted;
  for (const Pair& p : pairs) {
    // The left glyph fills the high half of the key and the right glyph the low half, so sorting
    // by key gives the order by left and then right glyph that a format-0 subtable needs.
    sorted.push_back({static_cast<std::uint32_t>(glyph_of(font, p.left)) << 16 | glyph_of(font, p.right), p.value});
  }
  std::sort(sorted.begin(), sorted.end());
  FileBytes table;
  put16(table, 0);
  put16(table, 1);
  put16(table, 0);
  // The subtable length counts its 14 bytes of header and 6 for each pair: 14 + 6 x 8 = 62.
  put16(table, static_cast<std::uint16_t>(14 + 6 * sorted.size()));
  put16(table, 0x0001);
  put16(table, static_cast<std::uint16_t>(sorted.size()));
  put16(table, 0);
  put16(table, 0);
  put16(table, 0);
  for (const auto& [key, value] : sorted) {
    put32(table, key);
    // The cast keeps the bits of a negative value: -180 is written as 65356, which a reader takes
    // back as -180.
    put16(table, static_cast<std::uint16_t>(value));
  }
  return table;
}

// The same fonts twice and in the same order: the bytes for a FontScope, the loaded faces for the
// engine.
struct Faces {
  std::vector<FileBytes> files;
  std::vector<render::Font> faces;
};

const Faces& test_faces() {
  // Built once and shared by the tests. The kerned copy gets its own family name so that it is not
  // confused with the plain Selawik, and its kern table is made from the renamed font because the
  // pairs are stored by glyph index.
  static const Faces faces = [] {
    Faces out;
    const FileBytes selawik = fonts::testing::asset_font("Selawik-Regular.ttf");
    const FileBytes renamed = fonts::testing::renamed_font(selawik, {"Kernwik"});
    out.files = {selawik, fonts::testing::asset_font("Selawik-Bold.ttf"), fonts::testing::asset_font("NotoSans-Regular.ttf"),
                 with_table(renamed, "kern", legacy_kern_table(renamed))};
    for (const FileBytes& file : out.files) out.faces.push_back(fonts::testing::load_face(file));
    return out;
  }();
  return faces;
}

// Returns no words when a step fails, having already recorded the failure, so callers check the
// count before they index. The helpers come before the body because the body may call them, and
// the automatic page height keeps wrapped lines on one page, where their heights can be compared.
std::vector<render::testing::Word> typeset_words(const std::string& body) {
  std::string markup = "#set page(width: 640pt, height: auto, margin: 10pt)\n#set text(ligatures: false)\n";
  markup += kSlideHelpers;
  markup += body;
  auto world = compile::build_office_world(markup, {}, test_faces().faces, nullptr);
  EXPECT_TRUE(world.ok()) << (world.ok() ? "" : world.error());
  if (!world) return {};
  auto pdf = render::compile_and_export_pdf(*world, {});
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error()) << "\n" << markup;
  if (!pdf) return {};
  auto words = render::testing::pdf_words(pdf->pdf);
  EXPECT_TRUE(words.has_value());
  return words.value_or(std::vector<render::testing::Word>{});
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Case {
  const char* family;
  bool bold;
  double size;
  bool kerning;
  double width;  // pt of the block the text wraps in
  const char* text;
  std::size_t helper_words;  // words the engine still measures
};

TEST(SlideWords, WordsSitWhereTheEngineMeasuredHelpersPutThem) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  // Must be in place before the writers run, since they work from these fonts.
  const fonts::testing::FontScope scope(test_faces().files);
  const Case cases[] = {
      // Kerning from the GPOS pair lookups.
      {"Noto Sans", false, 28, true, 600, "AVATAR To Yo, WAVE Typewriter LT Ta. We Va AWAY", 0},
      {"Noto Sans", false, 24, false, 600, "AVATAR To Yo without kerning, WAVE Va", 0},
      {"Selawik", true, 19.5, true, 600, "Bold Tokens: x-ray, 12,500 items (approx.) and \"quoted\" words", 1},
      // Legacy kerning, also with the space.
      {"Kernwik", false, 30, true, 600, "AVA To Yo Wa, Tor, VAT Yo To", 0},
      // Words the engine could break inside keep the helpers.
      {"Selawik", false, 18, true, 600, "and/or? Wait! go\xE2\x80\x94now www.example.com ok", 4},
      {"Selawik", false, 18, true, 600, " leading, double  spaces and a trailing one ", 0},
      // Wrapping lines break at the same words.
      {"Noto Sans", false, 22, true, 180,
       "Revenue grew in every region while costs stayed within the budget we agreed for the second half", 0},
      {"Kernwik", false, 26, true, 150, "To Yo AVA Wa To Yo AVA Wa To Yo AVA Wa To Yo", 0},
  };
  const SlideContentScope slide(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model::TextStyle style;
    style.font_family = c.family;
    style.size = c.size;
    if (c.bold) style.bold = model::TriState::On;
    if (!c.kerning) style.kerning = model::kerning::Off{};
    const markup::StyleTexts texts{c.text, c.text};
    std::string measured, helpers;
    write_slide_words(measured, style, c.text, texts);
    write_engine_measured_slide_words(helpers, style, c.text, texts);
    // Guards the comparison below: a writer that fell back to the helpers for each word would
    // match their positions without having measured anything.
    EXPECT_EQ(count_of(measured, "#zvk-pptx-word("), c.helper_words) << measured;
    const std::string block = "#block(width: " + std::to_string(c.width) + "pt)[";
    const auto got = typeset_words(block + measured + "]\n");
    const auto want = typeset_words(block + helpers + "]\n");
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text);
      // A little play is allowed along the line but almost none in height, so a word that wraps to
      // another line fails.
      EXPECT_NEAR(got[i].x_min, want[i].x_min, 0.13) << got[i].text;
      EXPECT_NEAR(got[i].y_min, want[i].y_min, 0.01) << got[i].text;
    }
  }
}

TEST(SlideWords, UnmeasurableRunsKeepTheHelpers) {
  const fonts::testing::FontScope scope(test_faces().files);
  model::TextStyle sized;
  sized.font_family = "Selawik";
  sized.size = 20;
  model::TextStyle no_size = sized;
  no_size.size.reset();
  model::TextStyle small_caps = sized;
  small_caps.small_caps = model::TriState::On;
  model::TextStyle ligatures = sized;
  ligatures.ligatures = model::LigatureSet{.standard = true};
  struct Row {
    const model::TextStyle* style;
    bool measured;
  };
  // Each of the last three styles differs from the first in one setting. The text holds "office",
  // whose letters a standard ligature would join, changing the width of the word.
  const Row rows[] = {{&sized, true}, {&no_size, false}, {&small_caps, false}, {&ligatures, false}};
  for (const Row& row : rows) {
    std::string out;
    write_slide_words(out, *row.style, "office text", markup::StyleTexts{"office text", "office text"});
    // No helper call may appear for a measured style, and at least one must for the others.
    EXPECT_EQ(out.find("#zvk-pptx-word(") == std::string::npos, row.measured) << out;
    EXPECT_NE(out.find("office"), std::string::npos) << out;
  }
}

TEST(SlideWords, BareWordsTypesetAsWritten) {
  const fonts::testing::FontScope scope(test_faces().files);
  model::TextStyle style;
  style.font_family = "Selawik";
  style.size = 20;
  // Each text has characters that markup or code would take for its own, such as a list number, a
  // heading sign or a bracket right after a word.
  const char* texts[] = {"(a)b-(c)d", ";x y;", "a;b (c) [d] #e", "*not bold* _x_ $1 = 2 + 3", "emph *y* \\ back",
                         "@ref <label> ~ 'q' \"w\"", "x-", "-y", "1. item", "= heading"};
  for (const char* text : texts) {
    std::string out = std::string(kSlideHelpers) + "#set text(ligatures: false)\n";
    write_slide_words(out, style, text, markup::StyleTexts{text, text});
    // The search starts behind the helper definitions, so that a mention of the name in them is
    // not taken for a call.
    ASSERT_EQ(out.find("#zvk-pptx-word(", kSlideHelpers.size()), std::string::npos) << out;
    const auto typeset = markup::testing::typeset_text(out);
    ASSERT_TRUE(typeset.ok()) << typeset.error() << "\n" << out;
    std::string expected = text;
    EXPECT_EQ(*typeset, expected) << out;
  }
}


TEST(SlideWords, ABreakBetweenRunsSurvivesWithoutBoxesAtTheParagraphEdges) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  const fonts::testing::FontScope scope(test_faces().files);
  struct Row {
    const char* name;
    std::vector<const char*> texts;
    bool first_bold;
    bool bound;              // text settings called by bound name
    std::size_t edge_boxes;  // "#box[];" left in the paragraph
    std::size_t lines;       // in a block too narrow for the runs' words side by side
  };
  // A single run has no joint and needs no box. Two runs that meet letter to letter keep two, and
  // a first run ending in a space leaves one. In the rows without a space the words can still part
  // at the joint.
  const Row rows[] = {
      {"one run", {"Revenue grew"}, false, false, 0, 2},
      {"two runs, no space", {"Revenue", "grew"}, false, false, 2, 2},
      {"styled first run", {"Revenue", "grew"}, true, false, 2, 2},
      {"run ending in a space", {"Revenue ", "grew"}, false, false, 1, 2},
      {"bound settings", {"Revenue", "grew"}, true, true, 2, 2},
  };
  const SlideContentScope slide(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<model::Run> runs;
    for (const char* text : row.texts) {
      model::Run run;
      run.text = text;
      run.style.font_family = "Selawik";
      run.style.size = 20;
      runs.push_back(run);
    }
    if (row.first_bold) runs.front().style.bold = model::TriState::On;
    TypstGenContext context;
    std::string out;
    markup::CallBindings bindings;
    {
      // Bindings are collected while this scope lives. It closes before the definitions are read,
      // and those are placed ahead of the block that calls them by name.
      std::optional<markup::CallBindingScope> bound;
      if (row.bound) bound.emplace(bindings);
      ASSERT_TRUE(write_paragraph_runs(out, runs, nullptr, LineEdgeRequest{}, {}, context).ok());
    }
    EXPECT_EQ(count_of(out, "#box[];"), row.edge_boxes) << out;
    EXPECT_EQ(count_of(out, "#zvk-text-") > 0, row.bound) << out;
    const auto words = typeset_words(bindings.definitions() + "#block(width: 90pt)[" + out + "]\n");
    // Each line holds one word, so the number of words equals the number of lines.
    ASSERT_EQ(words.size(), row.lines) << out;
    // At 20 pt a step of more than 10 pt means a new line, not a small shift between a bold and a
    // regular word.
    EXPECT_GT(words.back().y_min, words.front().y_min + 10) << out;
  }
}

}  // namespace
}  // namespace slide_words_test
}  // namespace kestrevane::typst_gen
