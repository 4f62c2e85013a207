#include <gtest/gtest.h>

#include <string>

#include "zip/cp437.h"
#include "zip_test_util.h"

namespace qv::zip {
namespace {

using namespace testing;

TEST(Cp437, DecodesBothHalvesOfTheCodePage) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"word/a.xml", "word/a.xml"},
      {std::string("\x00\x1f\x7f", 3), std::string("\x00\x1f\x7f", 3)},  // controls stay controls
      {"\x80\x81\x82", "Çüé"},
      {"\x9e\x9f", "₧ƒ"},
      {"\xa8\xa9\xaa", "¿⌐¬"},
      {"\xb0\xb3\xc5\xcd\xdb", "░│┼═█"},
      {"\xe0\xe1\xe6\xee\xef", "αßµε∩"},
      {"\xf8\xfb\xfc\xfd\xfe\xff", "°√ⁿ²■\u00a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_cp437(c.bytes), c.text) << c.text;
  }
}

// Names enter the archive through the writer and are then re-flagged or re-coded in place.
TEST(EntryNames, FlagDecidesBetweenUtf8AndCp437) {
  struct Case {
    const char* written;       // as the writer stores it
    std::string stored;        // the bytes patched over it
    bool utf8_flag;            // the flag after patching
    std::string name;          // decoded name
  };
  const Case cases[] = {
      {"word/document.xml", "word/document.xml", false, "word/document.xml"},
      {"r\xc3\xa9sum\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.txt", true, "résumé.txt"},
      // Without the flag the same bytes are CP437, even though they are valid UTF-8.
      {"r\xc3\xa9sum\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.txt", false, "r├⌐sum├⌐.txt"},
      {"cafX.txt", "caf\x82.txt", false, "café.txt"},
      // With the flag, ill-formed bytes become U+FFFD.
      {"\xc3\xa9-x.txt", "\xff\xa9-x.txt", true, "\uFFFD\uFFFD-x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes zip = build({{c.written, bytes_of("body"), {}}});
    replace_all(zip, c.written, c.stored);
    const std::uint16_t flags = c.utf8_flag ? 0x0800 : 0;
    patch16(zip, 0, local_flags, central_flags, flags);
    const Archive archive = open_ok(zip);
    ASSERT_EQ(archive.size(), 1u);
    const Entry& e = archive.entry(0);
    EXPECT_EQ(e.raw_name, c.stored);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.utf8_flag(), c.utf8_flag);
    EXPECT_EQ(archive.find(c.name), 0u);
    auto body = archive.read_string(c.name, 100);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(*body, "body");
  }
}

TEST(EntryNames, WriterFlagsOnlyNonAsciiNames) {
  const Archive archive =
      open_ok(build({{"a/plain.xml", {}, {}}, {"a/\xe2\x82\xac.txt", {}, {}}}));
  EXPECT_FALSE(archive.entry(0).utf8_flag());
  EXPECT_TRUE(archive.entry(1).utf8_flag());
  EXPECT_EQ(archive.entry(1).name, "a/€.txt");
}

TEST(EntryNames, LookupIsExactAndTakesTheFirstDuplicate) {
  Bytes zip = build({{"dupA", bytes_of("first"), {}},
                     {"Word/x.xml", bytes_of("upper"), {}},
                     {"dupB", bytes_of("second"), {}}});
  replace_all(zip, "dupB", "dupA");  // the writer refuses duplicates; archives from outside may not
  const Archive archive = open_ok(zip);
  EXPECT_EQ(archive.find("dupA"), 0u);
  EXPECT_EQ(archive.read_string("dupA", 100).value_or(""), "first");
  EXPECT_EQ(archive.find("word/x.xml"), std::nullopt);
  EXPECT_EQ(archive.find("Word/x.xm"), std::nullopt);
  EXPECT_EQ(archive.find("Word/x.xml"), 1u);
  const auto missing = archive.index_of("word/document.xml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no ZIP entry named word/document.xml");
  EXPECT_EQ(archive.read_bytes("nope", 10).error(), "no ZIP entry named nope");
}

}  // namespace
}  // namespace qv::zip
