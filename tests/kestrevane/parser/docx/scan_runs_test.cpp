/*
 * Checks the scans that note, run by run, what the converter needs beside its object model: text
 * without white space, line breaks, ligatures, horizontal rules and small caps. Each test writes a
 * small document as a string, scans it and compares the records in document order. Much of the
 * input is there to be left out, such as deleted runs, maths and fallback content.
 */
#include "kestrevane/parser/docx/prescan/scan_runs.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace scan_runs_test {
namespace {

// The namespace addresses are short made-up ones, so the scan must not depend on the official
// ones.
std::string document(const std::string& body) {
  return R"(<w:document xmlns:w="urn:w" xmlns:m="urn:m" xmlns:v="urn:v" xmlns:o="urn:o" xmlns:mc="urn:mc"><w:body>)" +
         body + "</w:body></w:document>";
}

const char* kRule = R"(<v:rect o:hr="t" style="height:1.5pt"/>)";

TEST(RunScan, TextsBreaksRulesAndExclusions) {
  const std::string xml = document(
      R"(<w:p><w:pPr><w:pStyle w:val="S"/><w:rPr><w:ligatures w:val="all"/></w:rPr></w:pPr>)"
      R"(<w:r><w:t xml:space="preserve">Hello world</w:t><w:t> again</w:t></w:r>)"
      R"(<w:r><w:t xml:space="preserve">a &amp; b</w:t><w:delText>gone</w:delText><w:br/><w:br w:type="page"/><w:br w:clear="all"/></w:r>)"
      R"(<w:del><w:r><w:t>deleted</w:t></w:r></w:del><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>)"
      R"(<w:ins><w:r><w:rPr><w:ligatures w:val="standardContextual"/></w:rPr><w:t>ins</w:t></w:r></w:ins>)"
      R"(<w:r><w:pict><v:group>)" + std::string(kRule) + R"(</v:group><mc:Fallback>)" + kRule +
      R"(</mc:Fallback></w:pict></w:r></w:p>)"
      R"(<w:p><w:pict>)" + kRule + R"(</w:pict></w:p>)");
  // Four runs count in the first paragraph: the two plain ones, the inserted one and the one with
  // the picture. The deleted run and the maths run leave no record.
  const auto cursor = scan_runs(&xml);
  EXPECT_EQ(cursor.name, kRunScanCursor);
  ASSERT_EQ(cursor.values.size(), 2u);
  EXPECT_EQ(cursor.values[0].style_id, "S");
  const auto& runs = cursor.values[0].value.runs;
  ASSERT_EQ(runs.size(), 4u);
  // The two text elements of a run are joined and their spaces removed.
  EXPECT_EQ(runs[0].text, "Helloworldagain");
  EXPECT_EQ(runs[0].ligatures, std::nullopt);  // the mark's run properties never count
  EXPECT_EQ(runs[1].text, "a&b");
  // The plain break and the one with clear="all" are listed; the page break is not. The deleted
  // text in the same run is missing from its text above.
  EXPECT_EQ(runs[1].breaks, (std::vector<std::uint8_t>{kBreakNoClear, 2}));
  EXPECT_EQ(runs[2].text, "ins");
  EXPECT_EQ(runs[2].ligatures, (model::LigatureSet{true, true, false, false}));
  // One rule, although the run holds two: the copy in the fallback is not counted.
  ASSERT_EQ(runs[3].horizontal_rules.size(), 1u);
  EXPECT_EQ(runs[3].horizontal_rules[0].height, 1.5);
  // The rule here sits outside a run, so there is nothing to attach it to, but the paragraph still
  // takes a record and later ones stay in place.
  EXPECT_TRUE(cursor.values[1].value.runs.empty());
}

// The record's text is compared without white space: ASCII and wider spaces alike go, and
// letters past ASCII stay.
TEST(RunScan, TextWithoutWhiteSpace) {
  const std::string xml = document(
      "<w:p><w:r><w:t xml:space=\"preserve\">a\tb&#10;c&#13;d\xC2\xA0" "e\xE3\x80\x80" "\xC3\xA9 f\xE2\x80\x83" "g"
      "</w:t></w:r></w:p>");
  const auto cursor = scan_runs(&xml);
  ASSERT_EQ(cursor.values.size(), 1u);
  ASSERT_EQ(cursor.values[0].value.runs.size(), 1u);
  EXPECT_EQ(cursor.values[0].value.runs[0].text, "abcde\xC3\xA9" "fg");
}

// A value is a chain of set names, the first in lower case and the others capitalised. "none" is a
// valid empty set, whereas an empty value, a wrong capital or a repeated name gives no set.
TEST(RunScan, Ligatures) {
  EXPECT_EQ(parse_ligatures("all"), (model::LigatureSet{true, true, true, true}));
  EXPECT_EQ(parse_ligatures("none"), model::LigatureSet{});
  EXPECT_EQ(parse_ligatures("contextualHistoricalDiscretional"), (model::LigatureSet{false, true, true, true}));
  EXPECT_EQ(parse_ligatures("Contextual"), std::nullopt);
  EXPECT_EQ(parse_ligatures("standardstandard"), std::nullopt);
  EXPECT_EQ(parse_ligatures(""), std::nullopt);
}

TEST(SmallCaps, FlagsInTheOrderRunsEnd) {
  const std::string xml = document(
      R"(<w:p><w:r><w:rPr><w:smallCaps w:val="off"/></w:rPr></w:r><w:r><w:rPr><w:smallCaps w:val="0"/></w:rPr></w:r>)"
      R"(<w:r><w:rPr><w:smallCaps w:val="false"/></w:rPr></w:r><w:r/><m:oMath><m:r><m:rPr/><w:rPr><w:smallCaps/></w:rPr></m:r></m:oMath></w:p>)");
  EXPECT_EQ(scan_small_caps_runs(&xml).flags, (std::vector<bool>{true, false, false, true}));
  // A null part yields an empty list instead of being read.
  EXPECT_TRUE(scan_small_caps_runs(nullptr).flags.empty());
}

}  // namespace
}  // namespace scan_runs_test
}  // namespace kestrevane::parser::docx
