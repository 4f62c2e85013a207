/*
 * Checks two passes over the runs of a paragraph: recording line breaks that clear floats, and
 * putting a marker between East Asian and Latin text. Both change the runs in place, and the first
 * also fills extra_records in the paragraph's style. The last test reaches the break records
 * through parse_docx, starting from Word XML.
 */
#include "kestrevane/parser/docx/walk/paragraph_marks.h"

#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace {

std::vector<model::Run> runs_of(std::initializer_list<const char*> texts) {
  std::vector<model::Run> runs;
  for (const char* text : texts) {
    model::Run run;
    run.text = text;
    runs.push_back(std::move(run));
  }
  return runs;
}

TEST(ParagraphMarks, ClearedLineBreaksAreCountedOverTheParagraphsLines) {
  model::Paragraph paragraph;
  // The literal is split after \x1E because a hex escape takes in every hex digit that follows,
  // and "c" is one.
  paragraph.runs = runs_of({"a\nb", "\x1E" "c", "d\x1C"});
  model::Run note;
  note.footnote = runs_of({"x\ny"});
  // The footnote run goes in at index 1, which moves the two runs with control characters to
  // indexes 2 and 3.
  paragraph.runs.insert(paragraph.runs.begin() + 1, note);
  record_cleared_line_breaks(paragraph);
  EXPECT_EQ(paragraph.runs[2].text, "\nc");
  EXPECT_EQ(paragraph.runs[3].text, "d\n");
  const std::vector<model::ExtraRecord> expected = {{1, 2}, {2, 0}};
  EXPECT_EQ(paragraph.style.extra_records, expected);
}

TEST(ParagraphMarks, EastAsianTextIsSetApartFromLatinLettersAndDigits) {
  struct Case {
    std::vector<model::Run> runs;
    std::vector<std::string> expected;
  };
  const std::string ideographs = "\u6F22\u5B57";
  const std::string marker = "\uE001";
  // Where the two scripts meet between runs, the marker goes to the front of the later run.
  // Markers already present are not added to: two in a row come out as one.
  std::vector<Case> cases = {
      {runs_of({"\u6F22\u5B57ABC"}), {ideographs + marker + "ABC"}},
      {runs_of({"A", "\u5B57"}), {"A", marker + "\u5B57"}},
      {runs_of({"\u5B57", "AB", "C"}), {"\u5B57", marker + "AB", "C"}},  // across runs, once
      {runs_of({"\u6F22\uE001\uE001A"}), {"\u6F22" + marker + "A"}},
      {runs_of({"7\u3042"}), {"7" + marker + "\u3042"}},  // a digit beside kana
      {runs_of({"\u6F22, x"}), {"\u6F22, x"}},           // punctuation and spaces take none
      // nor full-width punctuation, on either side; full-width letters are East Asian
      {runs_of({"\u6CE8\uFF1Atick\uFF08x\uFF09"}), {"\u6CE8\uFF1Atick\uFF08x\uFF09"}},
      {runs_of({"\uFF21", "b"}), {"\uFF21", marker + "b"}},
  };
  // A footnote between them ends the stretch.
  Case noted{runs_of({"\u6F22", "", "A"}), {"\u6F22", "", "A"}};
  noted.runs[1].footnote = runs_of({"n"});
  cases.push_back(noted);
  for (Case& c : cases) {
    insert_east_asian_spacing(c.runs);
    ASSERT_EQ(c.runs.size(), c.expected.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(c.runs[i].text, c.expected[i]) << i;
  }
}

TEST(ParagraphMarks, AWordLineBreakThatClearsFloatsIsRecorded) {
  const std::string body =
      "<w:p><w:r><w:t>ab</w:t></w:r><w:r><w:br w:clear=\"all\"/><w:t>c</w:t><w:br/><w:t>d</w:t>"
      "<w:br w:type=\"textWrapping\" w:clear=\"left\"/></w:r></w:p>";
  auto parsed = parse_docx(testing::zip_parts(testing::word_package(body)));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& page = std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section;
  const auto& paragraph = std::get<model::Paragraph>(page.blocks.at(0).kind);
  std::string text;
  for (const model::Run& run : paragraph.runs) text += run.text;
  EXPECT_EQ(text, "ab\nc\nd\n");
  const std::vector<model::ExtraRecord> expected = {{0, 2}, {2, 0}};
  EXPECT_EQ(paragraph.style.extra_records, expected);
}

}  // namespace
}  // namespace kestrevane::parser::docx
