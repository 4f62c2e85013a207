// CMap programs, one of the ways a font's codes find their characters.
#include <gtest/gtest.h>

#include <string>

#include "convert/richdoc/pdftext/cmap_reader.h"

namespace qv::convert::richdoc {
namespace {

// One program covers a one-byte and a two-byte code space, so each lookup below has to pass a
// code's length along with its value.
TEST(CMapReader, CharsRangesAndArrays) {
  const CMap map = CMap::parse(
      "%!PS-Adobe-3.0 Resource-CMap\n/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) >> def\n"
      "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
      "3 beginbfchar <41> <0042> <8041> <0043> <42> /eacute endbfchar\n"
      "2 beginbfrange <9000> <9002> <D83DDE00> <A000> <A001> [<0078> <00790079>] endbfrange\n"
      "1 beginbfrange <50> <51> <> endbfrange\n");
  EXPECT_EQ(map.text_of(1, 0x41), "B");
  EXPECT_EQ(map.text_of(2, 0x8041), "C");
  EXPECT_EQ(map.text_of(1, 0x42), "\u00E9");
  // A range counts up from its first character: <D83DDE00> is the surrogate pair of U+1F600, so
  // the third code, 9002, gives U+1F602.
  EXPECT_EQ(map.text_of(2, 0x9002), "\U0001F602");
  EXPECT_EQ(map.text_of(2, 0xA001), "yy");
  // An empty destination is still a mapping, so the result is an empty string and not nullopt.
  EXPECT_EQ(map.text_of(1, 0x51), "");
  EXPECT_EQ(map.text_of(2, 0x0041), std::nullopt);  // a code of another length
  EXPECT_EQ(map.text_of(2, 0x9003), std::nullopt);
  EXPECT_EQ(map.match_code("\x41\x80"), 1u);
  // 80 lies outside 00 to 7F, so a second byte is taken and 8041 falls within 8000 to FFFF.
  EXPECT_EQ(map.match_code("\x80\x41"), 2u);
  EXPECT_EQ(map.match_code("\x80"), 0u);  // cut short
  EXPECT_EQ(map.shortest_code(), 1u);
}

TEST(CMapReader, DamagedProgramsGiveWhatTheyCan) {
  // None of these closes a code space range, so parsing has to return without one.
  const char* programs[] = {"", "beginbfchar <01>", "beginbfrange <01> <02> [<0041>", "begincodespacerange <00",
                            ") ] >> << [ ( beginbfchar <05> <0041> endbfchar"};
  for (const char* program : programs) {
    const CMap map = CMap::parse(program);
    EXPECT_FALSE(map.has_code_space()) << program;
  }
  // The array has one entry for nine codes, so code 2 finds none.
  EXPECT_EQ(CMap::parse("beginbfrange <01> <09> [<0041>] endbfrange").text_of(1, 2), std::nullopt);
  EXPECT_EQ(CMap::parse("beginbfrange <09> <01> <0041> endbfrange").text_of(1, 5), std::nullopt);
}

}  // namespace
}  // namespace qv::convert::richdoc
