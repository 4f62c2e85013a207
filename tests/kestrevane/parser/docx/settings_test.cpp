#include <gtest/gtest.h>

#include <string>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/package/settings.h"

namespace kestrevane::parser::docx {
namespace {

std::string settings(const std::string& inner) {
  return "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + inner +
         "</w:settings>";
}

TEST(Settings, DefaultTabStop) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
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
  const Case cases[] = {
      {settings("<w:evenAndOddHeaders/>"), true},
      {settings("<w:evenAndOddHeaders w:val=\"false\"/>"), false},
      {settings("<w:autoHyphenation/>"), false},
      {settings(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(even_and_odd_headers_in(c.text), c.expected) << c.text;
}

TEST(Settings, EndnoteProperties) {
  struct Case {
    std::string text;
    DocxEndnoteProperties expected;
  };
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

TEST(Settings, ScansReadThePackage) {
  const auto package = testing::zip_parts(testing::word_package(testing::para("x")));
  EXPECT_EQ(scan_default_tab_stop(package), 36.0);
  EXPECT_EQ(scan_compatibility_mode(package), 15u);
  EXPECT_FALSE(read_auto_hyphenation(package));
  const std::vector<std::uint8_t> not_zip = {'n', 'o'};
  EXPECT_EQ(scan_default_tab_stop(not_zip), std::nullopt);
  auto opened = open_zip_archive(not_zip);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().detail().starts_with("Failed to open ZIP archive: ")) << opened.error().detail();
}

}  // namespace
}  // namespace kestrevane::parser::docx
