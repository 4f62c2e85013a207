// Lists: parameters, items, restarts, the word-processor marker and deep nesting.
#include <gtest/gtest.h>

#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/generate.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/list_writer.h"
#include "tests/kestrevane/render/test_support.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::flow_document;
using testing::generate;
using testing::paragraph;

// The start is an optional override: left out, the item takes the next number in the count.
model::ListItem item(std::string_view text, std::uint32_t level = 0, std::optional<std::uint32_t> start = {}) {
  model::ListItem out;
  out.paragraphs.push_back(paragraph(text));
  out.level = level;
  out.start_override = start;
  return out;
}

// Gives level 0 a decimal pattern with a full stop and leaves deeper levels without a record of
// their own.
model::List numbered(std::vector<model::ListItem> items) {
  model::List list;
  list.items = std::move(items);
  model::ListLevel level;
  level.numbering = model::NumberingFormat{{{"", '1'}}, "."};
  list.levels[0] = level;
  return list;
}

// Each call has a new context, so state from one list cannot affect the markup of another.
std::string write_list(const model::List& list, ListContext list_context = {}) {
  TypstGenContext context;
  std::string out;
  auto written = write_list_block(out, list, std::nullopt, false, list_context, context);
  EXPECT_TRUE(written.ok());
  return out;
}

TEST(Lists, RestartsAndStart) {
  // A start on the first item becomes the argument of the whole enum, so the item itself carries
  // no number. The same value later in the list has to be written on its item.
  const std::string out = write_list(numbered({item("a", 0, 5), item("b"), item("c", 0, 5)}));
  EXPECT_EQ(out.rfind("#enum(numbering: \"1.\", start: 5, \n  enum.item[a],\n  enum.item[b],\n  enum.item(5)[c],\n)\n",
                      0),
            0u)
      << out;
}

// The engine writes an enum's roman numerals itself: 1,000 items counted from 2,147,483,000
// were thousands of letters each (3.3 GB). Past the markers' own length bound they count in
// digits; a restart past it later in the list counts too.
TEST(Lists, RomanCountersPastTheirLengthCountInDigits) {
  struct Case {
    const char* name;
    std::vector<model::ListItem> items;
    const char* pattern;
  };
  // The enum has one pattern for all its items, so a single number that is too long switches the
  // whole list to digits. From 60,000 the last item needs 60 M and an I, 61 letters; 64,999
  // already needs 70.
  const Case cases[] = {
      {"small", {item("a", 0, 3), item("b")}, "numbering: \"I.\""},
      {"sixty M and an I still fit", {item("a", 0, 60'000), item("b")}, "numbering: \"I.\""},
      {"counted past it", {item("a", 0, 64'999), item("b")}, "numbering: \"1.\""},
      {"huge start", {item("a", 0, 2'147'483'000), item("b")}, "numbering: \"1.\""},
      {"a later restart", {item("a"), item("b", 0, 4'000'000'000u)}, "numbering: \"1.\""},
  };
  for (const Case& c : cases) {
    model::List list = numbered(c.items);
    list.levels[0].numbering = model::NumberingFormat{{{"", 'I'}}, "."};
    const std::string out = write_list(list);
    EXPECT_NE(out.find(c.pattern), std::string::npos) << c.name << "\n" << out;
  }
}

TEST(Lists, LonePageFieldItemsLeaveTheirHeight) {
  // These bytes are the UTF-8 form of U+E000 and U+E001, the placeholder pair.
  const model::ListItem field = item("\xEE\x80\x80\xEE\x80\x81");
  // Two lone items merge into one block of 2 × 13.2 pt, with no enum around them.
  EXPECT_EQ(write_list(numbered({field, field})), "#block(height: 26.4pt)[]\n");
  // A field item after a kept item becomes that item's space after.
  const std::string out = write_list(numbered({item("kept"), field}));
  EXPECT_NE(out.find("#block(width: 100%, below: 24.2pt)[\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\xEE\x80\x80"), std::string::npos);
}

TEST(Lists, SnapBaselineOpening) {
  std::string out;
  // Optional fields that are empty, and flags at their usual values, are left out of the call. The
  // opening ends with an unclosed bracket, so the caller has to close it after the content.
  write_pptx_snap_baseline(out, SnapBaseline{std::nullopt, std::nullopt, 9, 9.5, true, false}, false);
  EXPECT_EQ(out, "#zvk-pptx-snap-baseline(9pt, 9.5pt, origin: zvk-pptx-grid-origin)[");
  out.clear();
  // With both optionals set the size seats are added: they combine the pair 2 and 4, the two
  // baselines and the seat of 12, and 4.8 is 4 × 1.2.
  write_pptx_snap_baseline(out, SnapBaseline{12.0, std::pair{2.0, 4.0}, 10, 11, false, true}, true);
  EXPECT_EQ(out,
            "#zvk-pptx-snap-baseline(10pt, 11pt, nonfinal-seat: 12pt, origin: zvk-pptx-grid-origin, round-position: "
            "false, round-lines: true, size-seats: (4, 4.8, 2, 11, 10, 12), marker: true)[");
}

TEST(Lists, HangingIndentAndWordMarkerTabs) {
  model::List list = numbered({item("a"), item("b")});
  for (model::ListItem& entry : list.items) {
    entry.paragraphs.front().style.indent_left = 36;
    entry.paragraphs.front().style.first_line_indent = -18;
    entry.paragraphs.front().style.marker_suffix = 0;
    // Out of order and with a duplicate on purpose: the expected markup tries 36 and then 72, once
    // each.
    entry.paragraphs.front().style.tab_stops = std::vector<model::TabStop>{{72, 0, 0}, {36, 0, 0}, {72, 0, 0}};
  }
  ListContext word;
  word.word_lists = true;
  word.keep_negative_indents = true;
  const std::string out = write_list(list, word);
  // The marker keeps its own width, whatever the hanging indent: it never wraps.
  EXPECT_EQ(out.rfind("#enum(indent: 18pt, body-indent: 0pt, numbering: (..nums) => [#box(width: 18pt, "
                      "align(left)[#context { let word_marker = [#numbering(\"1.\", ..nums)]; let word_marker_width = "
                      "measure(word_marker).width; box(width: word_marker_width, word_marker) }])], \n",
                      0),
            0u)
      << out;
  // The tab is worked out by Typst, once the marker's width is known. A marker ending at 40pt
  // passes the stop at 36, reaches the one at 72 and gets 72 − 36 = 36pt of space. Past the last
  // stop, multiples of 36 take over: an end at 80pt goes to 108.
  EXPECT_NE(out.find("if word_marker_end >= 36pt - 0.01pt { let word_body_tab = if word_marker_end + 0.01pt < 36pt { "
                     "36pt } else { if word_marker_end + 0.01pt < 72pt { 72pt } else { (calc.floor(word_marker_end / "
                     "36pt) + 1) * 36pt } }; h(calc.max(0pt, word_body_tab - 36pt)) } }"),
            std::string::npos)
      << out;
  // A bulleted level with the tab suffix keeps the Typst marker alone.
  list.levels[0].bullet = true;
  EXPECT_EQ(write_list(list, word).find("word_list_marker"), std::string::npos);
}

TEST(Lists, NestedRunsAndShallowerItems) {
  // The last item skips level 1 entirely. It still gets a single nested list inside "b", with no
  // empty list for the level between.
  model::List list = numbered({item("a"), item("a1", 1), item("a2", 1), item("b"), item("c", 2)});
  list.list_flag = 1;  // levels without a record are bulleted
  const std::string out = write_list(list);
  EXPECT_NE(out.find("  enum.item[a #list(\n  list.item[a1],\n  list.item[a2],\n)],\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  enum.item[b #list(\n  list.item[c],\n)],\n"), std::string::npos) << out;
}

// A nested list spaced by its paragraphs: each gap once, and the last item's space after
// only once, below the list.
TEST(Lists, NestedSpacingGivesEachGapOnce) {
  model::List list = numbered({item("a"), item("a1", 1), item("b")});
  for (model::ListItem& entry : list.items) entry.paragraphs[0].style.space_after = 8.0;
  const std::string out = write_list(list);
  EXPECT_NE(out.find("below: 8pt"), std::string::npos) << out;
  // The nested item holds its gap inside its own content, while "b", the last one, writes none
  // because the block's spacing below already accounts for it.
  EXPECT_NE(out.find("  enum.item[a1#v(8pt)],\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  enum.item[b],\n)"), std::string::npos) << out;
}

TEST(Lists, DeepLevelsStopNestingAndCompile) {
  model::List list;
  list.list_flag = 1;
  // Each item is one level deeper than the one before, so unbounded nesting would go 100,000 lists
  // deep. The size check below also catches indentation that grows with the level.
  for (std::uint32_t level = 0; level < 100'000; ++level) list.items.push_back(item("i", level));
  const std::string out = write_list(list);
  std::size_t nested = 0;
  for (std::size_t at = out.find("#list("); at != std::string::npos; at = out.find("#list(", at + 1)) ++nested;
  EXPECT_EQ(nested, kMaxListNesting);
  EXPECT_LT(out.size(), 4'000'000u);
  // The markup checks above need no outside tool; the compile step needs pdftotext to read the
  // words back.
  if (!render::testing::tool_available("pdftotext")) return;
  model::List shallow_copy = list;
  shallow_copy.items.resize(40);  // deeper than the bound
  const auto compiled =
      testing::compile_words(generate(flow_document({a4_section({model::Block{std::move(shallow_copy)}})})));
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  EXPECT_EQ(compiled->words.size(), 80u);  // marker and text of each item
}


// A Word bullet item in Calibri-like text: `size` pt, indented 36 pt with an 18 pt hanging marker.
model::ListItem word_bullet_item(std::string_view text, double size = 11, std::uint8_t alignment = 0) {
  model::ListItem out = item(text);
  model::Paragraph& body = out.paragraphs.front();
  body.style.indent_left = 36;
  body.style.first_line_indent = -18;
  body.style.space_after = 4;
  body.style.alignment = alignment;
  body.runs.front().style.font_family = "Carlito";
  body.runs.front().style.size = size;
  return out;
}

struct FlatListCase {
  const char* name;
  std::size_t items;
  std::size_t long_item;  // this item runs on over several lines
  double text_size;
  double marker_size;
  std::uint8_t alignment;
};

// Bullet lists set as padded blocks print each marker and line where the engine's own list
// (kept for a tagged export) prints it: across a page, with a marker taller than the text and
// with justified items too.
TEST(Lists, FlatBulletItemsPrintAsTheEnginesList) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string words =
      "The item runs on across the line for long enough that it has to carry over onto a second line and a third "
      "one which then holds the rest of these words, set flush left or justified as the item says";
  // The third field is an index, so 99 in a list of four means that no item is long.
  const FlatListCase cases[] = {
      {"short items", 4, 99, 11, 11, 0},
      {"an item over several lines", 4, 1, 11, 11, 0},
      {"items across a page", 80, 40, 11, 11, 0},
      {"a marker taller than the text", 6, 2, 9, 14, 0},
      {"justified items", 5, 2, 11, 11, 3},
  };
  for (const FlatListCase& c : cases) {
    SCOPED_TRACE(c.name);
    model::List list;
    list.items.clear();
    for (std::size_t i = 0; i < c.items; ++i) {
      list.items.push_back(word_bullet_item(i == c.long_item ? words : "Item " + std::to_string(i), c.text_size,
                                            c.alignment));
    }
    model::ListLevel level;
    level.bullet = true;
    level.marker_text = "\xE2\x80\xA2";
    level.marker_style = model::TextStyle{};
    level.marker_style->font_family = "Carlito";
    level.marker_style->size = c.marker_size;
    list.levels[0] = level;
    const model::Document document = flow_document({a4_section(
        {testing::paragraph_block("Before the list."), model::Block{list}, testing::paragraph_block("After it.")})});
    ConvertOptions tagged;
    // The tagged export keeps the engine's own list and so serves as the reference for positions.
    // The assertion on "#list(" below makes sure the comparison is not between two flat versions.
    tagged.tagged = true;
    auto flat = generate_typst_document(document, {});
    auto engine_list = generate_typst_document(document, tagged);
    ASSERT_TRUE(flat.ok() && engine_list.ok());
    ASSERT_NE(engine_list->markup.find("#list("), std::string::npos);
    // The flat form is required only for left-aligned text with a marker no larger than it. The
    // remaining cases may use either form but must still print the same.
    if (c.marker_size <= c.text_size && c.alignment == 0) {
      EXPECT_EQ(flat->markup.find("#list("), std::string::npos) << flat->markup;
    }
    std::uint32_t flat_pages = 0;
    std::uint32_t list_pages = 0;
    const auto got = testing::compile_word_boxes(flat.value(), &flat_pages);
    const auto want = testing::compile_word_boxes(engine_list.value(), &list_pages);
    ASSERT_TRUE(got.ok() && want.ok());
    EXPECT_EQ(flat_pages, list_pages);
    // Makes sure the list of 80 items really crosses a page; otherwise the case would say nothing
    // about page breaks.
    if (c.items > 40) {
      EXPECT_GE(list_pages, 2u);
    }
    testing::expect_same_words(*got, *want);
  }
}

}  // namespace
}  // namespace kestrevane::typst_gen
