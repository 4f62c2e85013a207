/*
 * Checks how a Word package's settings and font table are read. Most settings cases hand XML text
 * straight to a reader for a single property and compare the result with a table of expectations;
 * one test then reads several properties together from a zipped package. The font table tests work
 * in two steps, first parsing the declarations and then deriving from them the substitute names or
 * the generic classes. Missing or malformed input is expected to give empty or default values
 * rather than errors.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "docx_fixture.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/parser/opened_package.h"
#include "kestrevane/parser/docx/package/document_settings.h"
#include "kestrevane/parser/docx/package/font_table.h"
#include "kestrevane/parser/docx/package/settings.h"

namespace kestrevane::parser::docx {
namespace {

// Binds the prefix w to the main WordprocessingML namespace, which the readers look at: the same
// element without a namespace is ignored in the hyphenation cases.
std::string settings(const std::string& inner) {
  return "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + inner +
         "</w:settings>";
}

TEST(Settings, DefaultTabStop) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // The value is in twentieths of a point, so 720 gives 36 pt. Zero, negative, overflowing and NaN
  // values all count as absent, and a w:val on some other element must not be picked up when the
  // tab stop has none.
  const Case cases[] = {
      {"<w:defaultTabStop w:val=\"720\"/>", 36.0},
      {"<w:defaultTabStop w:val=\"0\"/>", std::nullopt},
      {"<w:defaultTabStop w:val=\"-720\"/>", std::nullopt},
      {"<w:defaultTabStop w:val=\"1e999\"/>", std::nullopt},
      {"<w:defaultTabStop w:val=\"NaN\"/>", std::nullopt},
      {"<w:defaultTabStop/><w:other w:val=\"720\"/>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(default_tab_stop_in(settings(c.text)), c.expected) << c.text;
}

TEST(Settings, CompatibilityModeTakesTheFirstNamedSetting) {
  // `value` goes into the first compatibilityMode setting, while a second one holding 15 follows
  // it. An answer of 14 therefore shows that the first wins, and an empty answer for "-1" or "abc"
  // shows that an unreadable first value ends the search instead of passing on to the later 15.
  // The unrelated setting in front, with value 1, must be skipped by its name.
  const auto mode = [](const std::string& value) {
    return compatibility_mode_in(settings("<w:compat><w:compatSetting w:name=\"overrideTableStyleFontSizeAndJustification\" "
                                          "w:val=\"1\"/><w:compatSetting w:name=\"compatibilityMode\" w:val=\"" +
                                          value + "\"/><w:compatSetting w:name=\"compatibilityMode\" w:val=\"15\"/>"
                                                  "</w:compat>"));
  };
  EXPECT_EQ(mode("14"), 14u);
  EXPECT_EQ(mode("15"), 15u);
  EXPECT_EQ(mode("+15"), 15u);
  EXPECT_EQ(mode("-1"), std::nullopt);
  EXPECT_EQ(mode("abc"), std::nullopt);
}

TEST(Settings, AutoHyphenation) {
  struct Case {
    std::string text;
    bool expected;
  };
  // A bare element means on. The value is compared with its case, so "On" does not count as true,
  // and an attribute without the w prefix is not seen, which leaves the bare element's meaning.
  // The element must be a direct child of the settings root and in the Word namespace.
  const Case cases[] = {
      {settings("<w:autoHyphenation/>"), true},
      {settings("<w:autoHyphenation w:val=\"on\"/>"), true},
      {settings("<w:autoHyphenation w:val=\"On\"/>"), false},
      {settings("<w:autoHyphenation w:val=\"0\"/>"), false},
      {settings("<w:autoHyphenation val=\"0\"/>"), true},
      {settings("<w:compat><w:autoHyphenation/></w:compat>"), false},
      {"<settings><autoHyphenation/></settings>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(auto_hyphenation_in(c.text), c.expected) << c.text;
}

TEST(Settings, EvenAndOddHeaders) {
  struct Case {
    std::string text;
    bool expected;
  };
  // Absence means off, and another switch being on does not turn this one on.
  const Case cases[] = {
      {settings("<w:evenAndOddHeaders/>"), true},
      {settings("<w:evenAndOddHeaders w:val=\"false\"/>"), false},
      {settings("<w:autoHyphenation/>"), false},
      {settings(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(even_and_odd_headers_in(c.text), c.expected) << c.text;
}

TEST(Settings, CompressedPunctuation) {
  struct Case {
    std::string text;
    bool expected;
  };
  // Both compressing values count, with or without kana. An element without a value is treated
  // like a missing one, unlike the on/off switches above, where a bare element means on.
  const Case cases[] = {
      {settings("<w:characterSpacingControl w:val=\"compressPunctuation\"/>"), true},
      {settings("<w:characterSpacingControl w:val=\"compressPunctuationAndJapaneseKana\"/>"), true},
      {settings("<w:characterSpacingControl w:val=\"doNotCompress\"/>"), false},
      {settings("<w:characterSpacingControl/>"), false},
      {settings(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(compresses_punctuation_in(c.text), c.expected) << c.text;
}

TEST(Settings, EndnoteProperties) {
  struct Case {
    std::string text;
    DocxEndnoteProperties expected;
  };
  // The expected values are, in order, notes at the section end, number format, start number and
  // restart in each section. An explicit "docEnd" or "continuous" gives false, while an absent
  // element gives nullopt, so the two stay distinguishable. Footnote properties are not mixed in.
  // Of two endnotePr elements the first is used alone: the second one's format is not merged into
  // it. The last case uses the prefix x to show that elements are matched by namespace and not by
  // prefix.
  const Case cases[] = {
      {settings("<w:endnotePr><w:pos w:val=\"sectEnd\"/><w:numFmt w:val=\"upperRoman\"/><w:numStart w:val=\"3\"/>"
                "<w:numRestart w:val=\"eachSect\"/><w:endnote w:id=\"-1\"/></w:endnotePr>"),
       {true, "upperRoman", 3u, true}},
      {settings("<w:endnotePr><w:pos w:val=\"docEnd\"/><w:numRestart w:val=\"continuous\"/></w:endnotePr>"),
       {false, std::nullopt, std::nullopt, false}},
      // Past Word's bound, or not a number: the start is left to the default.
      {settings("<w:endnotePr><w:numStart w:val=\"40000\"/></w:endnotePr>"), {}},
      {settings("<w:endnotePr><w:numStart w:val=\"-2\"/></w:endnotePr>"), {}},
      {settings("<w:footnotePr><w:pos w:val=\"sectEnd\"/><w:numFmt w:val=\"decimal\"/></w:footnotePr>"), {}},
      {settings("<w:endnotePr><w:pos w:val=\"sectEnd\"/></w:endnotePr><w:endnotePr><w:numFmt w:val=\"decimal\"/>"
                "</w:endnotePr>"),
       {true, std::nullopt, std::nullopt, std::nullopt}},
      {"<x:settings xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:endnotePr>"
       "<x:numFmt x:val=\"lowerLetter\"/></x:endnotePr></x:settings>",
       {std::nullopt, "lowerLetter", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(endnote_properties_in(c.text), c.expected) << c.text;
}

TEST(Settings, ReadOnceFromThePackage) {
  testing::Parts parts = testing::word_package(testing::para("x"));
  // Each property gets a value that differs from what the bare package gives below, except
  // evenAndOddHeaders, which is written as an explicit 0 and must read as off although its element
  // is present.
  parts["word/settings.xml"] =
      settings("<w:defaultTabStop w:val=\"360\"/><w:autoHyphenation/><w:evenAndOddHeaders w:val=\"0\"/>"
               "<w:displayBackgroundShape/><w:endnotePr><w:numFmt w:val=\"lowerRoman\"/></w:endnotePr>"
               "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
               "w:val=\"14\"/></w:compat>");
  const auto bytes = testing::zip_parts(parts);
  const auto package = OpenedPackage::open(bytes);
  // Stops the test here, since the package is dereferenced next.
  ASSERT_TRUE(package) << package.error();
  const DocxSettings read = read_docx_settings(*package);
  // 360 twips are 18 pt.
  EXPECT_EQ(read.default_tab_stop, 18.0);
  EXPECT_EQ(read.compatibility_mode, 14u);
  EXPECT_TRUE(read.auto_hyphenation);
  EXPECT_FALSE(read.even_and_odd_headers);
  EXPECT_TRUE(read.display_background_shape);
  EXPECT_EQ(read.endnotes.number_format, "lowerRoman");

  // A package without a settings part keeps every default.
  parts.erase("word/settings.xml");
  // The erase changes the map of parts and not the bytes zipped earlier, so a new archive is
  // needed.
  const auto bare = testing::zip_parts(parts);
  const DocxSettings none = read_docx_settings(OpenedPackage::open(bare).value());
  EXPECT_EQ(none.default_tab_stop, std::nullopt);
  EXPECT_EQ(none.compatibility_mode, std::nullopt);
  EXPECT_FALSE(none.auto_hyphenation || none.even_and_odd_headers || none.display_background_shape);
  EXPECT_EQ(none.endnotes, DocxEndnoteProperties{});

  // Two bytes cannot hold a zip archive; opening them must report an error through the result.
  const std::vector<std::uint8_t> not_zip = {'n', 'o'};
  EXPECT_FALSE(OpenedPackage::open(not_zip));
}

// Word sets a declared name in its alternate only where it has no face of that name and
// has the alternate; a face the package carries is its own.
TEST(FontTable, ANameWordLacksTakesTheAlternateWordHas) {
  // Beyond the two names that are replaced, each font has one reason to stay out:
  // NimbusRomNo9L-Regu is embedded, Vrinda has no alternate, Calibri and Wingdings are faces Word
  // has, the alternate of StoneSans is unknown, that of Roboto is the same name in another case,
  // and Odd is followed by an altName outside its element.
  const std::string table =
      "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:font w:name=\"Arial-Black\"><w:altName w:val=\"Arial Black\"/><w:family w:val=\"swiss\"/></w:font>"
      "<w:font w:name=\"Frutiger-Light\"><w:panose1 w:val=\"00000000000000000000\"/><w:altName "
      "w:val=\" Calibri \"/></w:font>"
      "<w:font w:name=\"NimbusRomNo9L-Regu\"><w:altName w:val=\"Times New Roman\"/><w:embedRegular r:id=\"rId1\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></w:font>"
      "<w:font w:name=\"Vrinda\"/><w:font w:name=\"Calibri\"><w:altName w:val=\"Arial Black\"/></w:font>"
      "<w:font w:name=\"StoneSans\"><w:altName w:val=\"Never Heard Sans\"/></w:font>"
      "<w:font w:name=\"Roboto\"><w:altName w:val=\"roboto\"/></w:font>"
      "<w:font w:name=\"Wingdings\"><w:altName w:val=\"Arial\"/></w:font>"
      "<w:font w:name=\"Odd\"/><w:altName w:val=\"Arial\"/></w:fonts>";
  const auto declarations = read_docx_font_table(table);
  // Every font element gives a declaration, with or without an alternate, and the indices below
  // follow document order. The assertion guards that indexing.
  ASSERT_EQ(declarations.size(), 9u);
  EXPECT_EQ(declarations[0].alt_name, "Arial Black");
  EXPECT_TRUE(declarations[2].embedded);
  EXPECT_FALSE(declarations[3].alt_name);
  // An altName outside its font element belongs to none.
  EXPECT_FALSE(declarations[8].alt_name);
  // Keys are lower-cased, while the alternate keeps its spelling and loses the blanks around it: "
  // Calibri " becomes "Calibri".
  const DocxFaceNames expected = {{"arial-black", "Arial Black"}, {"frutiger-light", "Calibri"}};
  EXPECT_EQ(docx_face_names(declarations), expected);
  // XML cut off inside an attribute must give an empty map.
  EXPECT_TRUE(docx_face_names(read_docx_font_table("<w:fonts><w:font w:name=\"A")).empty());
}

// What Word falls back on for a face it lacks follows the table's family and pitch.
TEST(FontTable, FamilyAndPitchGiveTheGenericClass) {
  const auto declared = read_docx_font_table(
      "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:font w:name=\"Book Face\"><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>"
      "<w:font w:name=\"Grot\"><w:family w:val=\"swiss\"/></w:font>"
      "<w:font w:name=\"Typer\"><w:family w:val=\"modern\"/></w:font>"
      "<w:font w:name=\"Fixed Roman\"><w:family w:val=\"roman\"/><w:pitch w:val=\"fixed\"/></w:font>"
      "<w:font w:name=\"Hand\"><w:family w:val=\"script\"/></w:font>"
      "<w:font w:name=\"Plain\"><w:family w:val=\"auto\"/><w:pitch w:val=\"variable\"/></w:font></w:fonts>");
  // Roman is 0, swiss 1 and modern 2. A fixed pitch outweighs the family, so "Fixed Roman" gets 2
  // like "Typer" and not 0. "Hand" and "Plain" have no entry, as script and auto name no class
  // here.
  const std::map<std::string, std::uint64_t> expected = {
      {"book face", 0}, {"grot", 1}, {"typer", 2}, {"fixed roman", 2}};
  EXPECT_EQ(docx_generic_classes(declared), expected);

  // The character set (hexadecimal) comes along, with a kind or without one.
  const auto with_charsets = read_docx_font_table(
      "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:font w:name=\"Mincho Face\"><w:charset w:val=\"80\"/><w:family w:val=\"roman\"/></w:font>"
      "<w:font w:name=\"Ink\"><w:charset w:val=\"86\"/><w:family w:val=\"auto\"/></w:font>"
      "<w:font w:name=\"Bad\"><w:charset w:val=\"8G\"/><w:family w:val=\"auto\"/></w:font></w:fonts>");
  // The entry packs the class and the character set into one number. "Ink" has the family auto and
  // so no class, but its character set still earns it an entry with the unknown class. "Bad" has
  // neither, since "8G" is not hexadecimal, and drops out.
  const std::map<std::string, std::uint64_t> classed = {
      {"mincho face", kestrevane::fonts::generic_class_entry(0, 0x80)},
      {"ink", kestrevane::fonts::generic_class_entry(kestrevane::fonts::kUnknownGenericClass, 0x86)}};
  EXPECT_EQ(docx_generic_classes(with_charsets), classed);
}

}  // namespace
}  // namespace kestrevane::parser::docx
