/*
 * Reads footnote and endnote parts from XML strings and checks the map from note id to runs that
 * comes back. notes_part wraps the given notes in a root element that declares the namespace, and
 * read_notes gets that text along with the fonts the theme names stand for. The tests cover which
 * notes are kept, how their text is trimmed and joined from paragraphs, how run properties become
 * a style, and what survives broken XML.
 */
#include "kestrevane/parser/docx/prescan/notes.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace {

// The root is w:footnotes even when the notes inside are endnotes; the reader goes by the note
// elements.
std::string notes_part(const std::string& notes) {
  return R"(<?xml version="1.0"?><w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         notes + "</w:footnotes>";
}

const NoteThemeFonts kTheme{"Minor Face", "Major Face"};

TEST(NotesRead, SeparatorsSkippedAndTextTrimmed) {
  const auto notes = read_notes(notes_part(R"(
    <w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>
    <w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>
    <w:footnote w:id="2"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>
      <w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>
      <w:r><w:t xml:space="preserve"> Hello </w:t></w:r></w:p></w:footnote>
    <w:footnote w:id="3"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t>   </w:t></w:r></w:p></w:footnote>)"),
                                kTheme);
  // Only note 2 is left: two notes are separators, and note 3 has nothing but spaces once its
  // reference mark is skipped.
  ASSERT_EQ(notes.size(), 1u);
  const NoteContent& note = notes.at(2);
  ASSERT_EQ(note.runs.size(), 1u);
  EXPECT_EQ(note.runs[0].text, "Hello");
  EXPECT_EQ(note.paragraph_style, "FootnoteText");
}

// An id with a plus sign is read as a number, one that is no number loses its note, and of two
// notes with the same id the later wins. The runs of both paragraphs land in one list.
TEST(NotesRead, RunsOfSeveralParagraphsReferencesAndIds) {
  const auto notes = read_notes(notes_part(R"(
    <w:footnote w:id="+7"><w:p><w:r><w:t>Black &amp; </w:t></w:r></w:p><w:p><w:r><w:t>White&#x21;</w:t></w:r></w:p></w:footnote>
    <w:footnote w:id="abc"><w:p><w:r><w:t>lost</w:t></w:r></w:p></w:footnote>
    <w:endnote w:id="4"><w:p><w:r><w:t>first</w:t></w:r></w:p></w:endnote>
    <w:endnote w:id="4"><w:p><w:r><w:t>second</w:t></w:r></w:p></w:endnote>)"),
                                kTheme);
  ASSERT_EQ(notes.size(), 2u);
  ASSERT_EQ(notes.at(7).runs.size(), 2u);
  // The space behind the ampersand stays, since trimming applies to the ends of the whole note and
  // not to each run.
  EXPECT_EQ(notes.at(7).runs[0].text, "Black & ");
  EXPECT_EQ(notes.at(7).runs[1].text, "White!");
  EXPECT_EQ(notes.at(4).runs[0].text, "second");
}

TEST(NotesRead, RunProperties) {
  struct Case {
    const char* properties;
    model::TextStyle expected;
  };
  model::TextStyle bold;
  bold.bold = model::TriState::On;
  model::TextStyle not_bold;
  not_bold.bold = model::TriState::Off;
  model::TextStyle sized;
  // Sizes are given in half-points, so 21 becomes 10.5. The values inf, nan and 1e400, which
  // overflows a double, leave the size unset.
  sized.size = 10.5;
  model::TextStyle red_italic;
  red_italic.italic = model::TriState::On;
  red_italic.color = model::Rgb{255, 0, 0};
  model::TextStyle minor;
  minor.font_family = "Minor Face";
  model::TextStyle major;
  major.font_family = "Major Face";
  // An explicit ascii font wins over both the hAnsi font and the theme font given beside it.
  model::TextStyle ascii;
  ascii.font_family = "Arial";
  const Case cases[] = {
      {R"(<w:b/>)", bold},
      {R"(<w:b w:val="off"/>)", not_bold},
      {R"(<w:sz w:val="21"/>)", sized},
      {R"(<w:sz w:val="inf"/><w:color w:val="auto"/>)", {}},
      {R"(<w:sz w:val="nan"/>)", {}},
      {R"(<w:sz w:val="1e400"/>)", {}},
      {R"(<w:i/><w:color w:val="FF0000"/>)", red_italic},
      {R"(<w:rFonts w:asciiTheme="minorHAnsi"/>)", minor},
      {R"(<w:rFonts w:hAnsiTheme="majorHAnsi"/>)", major},
      {R"(<w:rFonts w:eastAsiaTheme="minorEastAsia"/>)", {}},
      {R"(<w:rFonts w:hAnsi="Times" w:ascii="Arial" w:asciiTheme="majorHAnsi"/>)", ascii},
  };
  for (const Case& c : cases) {
    // The second run has no properties, so any style it shows would have leaked from the first.
    const auto notes = read_notes(
        notes_part(std::string(R"(<w:footnote w:id="1"><w:p><w:r><w:rPr>)") + c.properties +
                   R"(</w:rPr><w:t>x</w:t></w:r><w:r><w:t>y</w:t></w:r></w:p></w:footnote>)"),
        kTheme);
    ASSERT_EQ(notes.count(1), 1u) << c.properties;
    const auto& runs = notes.at(1).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].style, c.expected) << c.properties;
    // Properties never carry over to the next run.
    EXPECT_EQ(runs[1].style, model::TextStyle{}) << c.properties;
  }
}

// The wrong end tag stops reading inside note 2. A note is kept only once it is complete, so its
// text is dropped although it was already read, and note 1 stays.
TEST(NotesRead, XmlErrorKeepsEarlierNotes) {
  const auto notes = read_notes(notes_part(R"(<w:footnote w:id="1"><w:p><w:r><w:t>kept</w:t></w:r></w:p></w:footnote>
    <w:footnote w:id="2"><w:p><w:r><w:t>dropped</w:t></w:r></w:x></w:footnote>)"),
                                kTheme);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.at(1).runs[0].text, "kept");
}

}  // namespace
}  // namespace kestrevane::parser::docx
