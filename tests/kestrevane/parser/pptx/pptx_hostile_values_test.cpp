// Damage only a hostile or broken deck holds: font names of megabytes, and slides whose
// ZIP entries lie about their size.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "kestrevane/model/budget.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace {

using testing::deck;
using testing::slide_xml;
using testing::text_shape;

ConvertOutcome<pipeline::ParsedDocument> parse_bytes(const std::vector<std::uint8_t>& bytes) {
  return PptxParser().parse(bytes, {});
}

std::optional<std::string> first_run_family(const pipeline::ParsedDocument& parsed) {
  const auto& page = std::get<model::FixedPage>(parsed.document.pages.at(0).kind);
  for (const auto& element : page.elements)
    if (const auto* box = std::get_if<model::TextBoxShape>(&element.kind))
      for (const auto& block : box->blocks)
        if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind))
          for (const auto& run : paragraph->runs) return run.style.font_family;
  return std::nullopt;
}

// A 5 MB typeface was lowered again at every font lookup of the slide's text.
TEST(PptxHostileValues, FontNamesAreCutToTheirBound) {
  const std::string huge(100'000, 'F');
  const std::string cut(model::budget::kMaxFamilyNameBytes, 'F');
  struct Case {
    const char* where;
    std::string rpr;
    std::string theme_minor;
    std::string expected;
  };
  const Case cases[] = {
      {"run", "sz=\"2400\"><a:latin typeface=\"" + huge + "\"/></a:rPr><a:rPr", "Calibri", cut},
      {"theme", "sz=\"2400\"", huge, cut},
      {"ordinary", "sz=\"2400\"><a:latin typeface=\"Arial\"/></a:rPr><a:rPr", "Calibri", "Arial"},
  };
  for (const Case& c : cases) {
    testing::Parts parts = deck({slide_xml(text_shape("text", 72, 72, 400, 60, "", c.rpr))});
    std::string& theme = parts["ppt/theme/theme1.xml"];
    const std::string minor = "<a:minorFont><a:latin typeface=\"Calibri\"/>";
    theme.replace(theme.find(minor), minor.size(), "<a:minorFont><a:latin typeface=\"" + c.theme_minor + "\"/>");
    const auto parsed = parse_bytes(testing::zip_parts(parts));
    ASSERT_TRUE(parsed.ok()) << c.where;
    EXPECT_EQ(first_run_family(parsed.value()).value_or(""), c.expected) << c.where;
  }
}

// The entry `name` of a ZIP made to declare `extra` more bytes than it holds, in its local
// and its central header.
std::vector<std::uint8_t> declaring_more(std::vector<std::uint8_t> zip, const std::string& name, std::uint32_t extra,
                                         std::size_t size_offset_local = 22, std::size_t size_offset_central = 24) {
  const auto patch = [&](std::size_t at) {
    std::uint32_t size = 0;
    std::memcpy(&size, &zip[at], 4);
    size += extra;
    std::memcpy(&zip[at], &size, 4);
  };
  for (std::size_t i = 0; i + 46 + name.size() <= zip.size(); ++i) {
    if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
    if (zip[i + 2] == 3 && zip[i + 3] == 4 && std::memcmp(&zip[i + 30], name.data(), name.size()) == 0) {
      patch(i + size_offset_local);
    } else if (zip[i + 2] == 1 && zip[i + 3] == 2 && std::memcmp(&zip[i + 46], name.data(), name.size()) == 0) {
      patch(i + size_offset_central);
    }
  }
  return zip;
}

// A slide whose entry lies about its size or its CRC was left out with no word (a page
// fewer, reported as success) where the Word and Excel readers refuse the same damage.
TEST(PptxHostileValues, ADamagedSlideEntryRefusesTheDeck) {
  const testing::Parts parts = deck({slide_xml(text_shape("one")), slide_xml(text_shape("two"))});
  const std::vector<std::uint8_t> sound = testing::zip_parts(parts);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* failure;
  };
  const Case cases[] = {
      {"shorter than declared", declaring_more(sound, "ppt/slides/slide2.xml", 1000),
       "Failed to parse PPTX (kestrevane): ZipError: ZIP entry ppt/slides/slide2.xml is smaller than its declared "
       "size"},
      {"CRC", declaring_more(sound, "ppt/slides/slide2.xml", 1, 14, 16),
       "Failed to parse PPTX (kestrevane): ZipError: CRC mismatch in ZIP entry ppt/slides/slide2.xml"},
  };
  const auto whole = parse_bytes(sound);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value().document.pages.size(), 2u);
  for (const Case& c : cases) {
    const auto parsed = parse_bytes(c.bytes);
    ASSERT_FALSE(parsed.ok()) << c.what;
    EXPECT_EQ(parsed.error().detail(), c.failure) << c.what;
  }
}


// The bytes with every `from` made `to` (names of one length: a second entry renamed onto
// the first, as the ZIP writer itself refuses to write one).
std::vector<std::uint8_t> renamed(std::vector<std::uint8_t> zip, const std::string& from, const std::string& to) {
  for (std::size_t i = 0; i + from.size() <= zip.size(); ++i) {
    if (std::equal(from.begin(), from.end(), zip.begin() + static_cast<long>(i))) std::copy(to.begin(), to.end(), zip.begin() + static_cast<long>(i));
  }
  return zip;
}

TEST(PptxHostileValues, APackageHoldingANameTwiceIsRefused) {
  const auto bytes = renamed(testing::zip_parts(deck({slide_xml(text_shape("one")), slide_xml(text_shape("two"))})),
                             "slides/slide2.xml", "slides/slide1.xml");
  const auto parsed = parse_bytes(bytes);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail(),
            "Failed to parse PPTX (kestrevane): ZipError: the package holds two entries named ppt/slides/slide1.xml");
}

}  // namespace
}  // namespace kestrevane::parser::pptx
