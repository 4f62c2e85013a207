#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/cleanup/tempfonts.h"
#include "kestrevane/convert.h"
#include "kestrevane/fonts/embedded_fonts.h"
#include "tests/kestrevane/pipeline/stand_ins.h"
#include "zip/writer.h"

namespace kestrevane::testing {
namespace {

namespace fs = std::filesystem;

// The bytes run from 00 to FF with no two alike, so a wrong order or offset shows up in the
// comparisons.
constexpr const char* kKeyText = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected font.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the temporary folder at a private one for the test.
class PrivateTempFolder {
 public:
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array. The old
  // TMPDIR is copied into a string before setenv, which may invalidate the pointer from getenv.
  PrivateTempFolder() {
    char pattern[] = "/tmp/qv-embedded-fonts-XXXXXX";
    path_ = ::mkdtemp(pattern);
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) previous_ = old;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTempFolder() {
    // A variable that was not set before has to be unset again; setting it to an empty text would
    // leave later tests a different environment.
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // The error code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Lists the top level alone and in no fixed order, which is enough to count folders or find a
  // single one.
  std::vector<fs::path> entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path());
    return out;
  }

 private:
  fs::path path_;
  // Empty when TMPDIR was not set at the start.
  std::optional<std::string> previous_;
};

// Builds the smallest package that leads to a font: the font table names rId1, the relationships
// resolve it to fonts/font1.odttf, and that part holds the scrambled bytes. The bold entry shares
// rId1 but has no key, and a second font embeds nothing. The key text must parse, as its result is
// used unchecked.
std::vector<std::uint8_t> docx_with_font(const std::vector<std::uint8_t>& plain_font, const char* key_text) {
  std::vector<std::uint8_t> obfuscated = plain_font;
  fonts::deobfuscate_font(obfuscated, *fonts::parse_font_key(key_text));  // the same XOR both ways
  qv::zip::Writer writer;
  const std::string table = std::string(
      "<w:fonts xmlns:w=\"w\" xmlns:r=\"r\">"
      "<w:font w:name=\"Noto Sans\"><w:embedRegular r:id=\"rId1\" w:fontKey=\"") + key_text +
      "\"/><w:embedBold r:id=\"rId1\"/></w:font>"
      "<w:font w:name=\"Nameless\"/>"
      "</w:fonts>";
  EXPECT_TRUE(writer.add("word/fontTable.xml", table).ok());
  EXPECT_TRUE(writer.add("word/_rels/fontTable.xml.rels",
                         std::string_view("<Relationships><Relationship Id=\"rId1\" Target=\"fonts/font1.odttf\"/>"
                                          "</Relationships>")).ok());
  EXPECT_TRUE(writer.add("word/fonts/font1.odttf", obfuscated).ok());
  auto zip = writer.finish();
  EXPECT_TRUE(zip.ok());
  return *zip;
}

// The key is stored back to front: the text ends in FF, so byte 0 is 0xFF, and its leading 00
// lands in byte 15. The braces are optional, but a missing digit, a letter beyond F or a lost
// hyphen is refused.
TEST(FontKey, ParsesReversedAndRefusesMalformedTexts) {
  const auto key = fonts::parse_font_key(kKeyText);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], 0xFF);
  EXPECT_EQ((*key)[15], 0x00);
  EXPECT_EQ(fonts::parse_font_key("00112233-4455-6677-8899-AABBCCDDEEFF"), key);
  for (const char* bad : {"{00112233-4455-6677-8899-AABBCCDDEEF}", "{0011223G-4455-6677-8899-AABBCCDDEEFF}",
                          "{00112233-4455-6677-8899AABBCCDDEEFF}", ""}) {
    EXPECT_FALSE(fonts::parse_font_key(bad)) << bad;
  }
}

TEST(FontKey, DeobfuscatesOnlyTheFirst32Bytes) {
  const fonts::FontKey key = *fonts::parse_font_key(kKeyText);
  // XOR with zero gives the key byte itself, so the data shows which key byte was used where: the
  // 16 bytes run twice, over 0 to 15 and 16 to 31, and byte 32 stays zero.
  std::vector<std::uint8_t> data(40, 0);
  fonts::deobfuscate_font(data, key);
  EXPECT_EQ(data[0], key[0]);
  EXPECT_EQ(data[16], key[0]);
  EXPECT_EQ(data[31], key[15]);
  EXPECT_EQ(data[32], 0);
  // Data shorter than 32 bytes is handled up to its own end.
  std::vector<std::uint8_t> two = {1, 2};
  fonts::deobfuscate_font(two, key);
  EXPECT_EQ(two[1], 2 ^ key[1]);
}

TEST(EmbeddedFonts, ContainerKindsGiveTheFileNames) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"ttcf....", "font-0003.ttc"}, {"OTTO....", "font-0003.otf"}, {"\0\1\0\0", "font-0003.ttf"}, {"tt", "font-0003.ttf"}};
  // The number is padded to four digits and the ending follows the container; "tt" is too short to
  // be "ttcf" and falls back to .ttf. The clean-up code must recognise the same names, so the two
  // have to change together.
  for (const auto& [head, name] : cases) {
    const fonts::DecodedFont font = fonts::sniff_font_container(std::vector<std::uint8_t>(head.begin(), head.end()));
    EXPECT_EQ(fonts::embedded_font_file_name(3, font.kind), name);
    EXPECT_TRUE(qv::convert::cleanup::is_font_file_name(name));
  }
}

// Two sets with the same prefix are held at once and must get different folders. The folder name
// carries the process id, which the clean-up code reads back to find the owner.
TEST(EmbeddedFonts, FolderIsPrivateAndNamedForTheStartUpCleanUp) {
  const PrivateTempFolder temp;
  std::optional<fonts::EmbeddedFontSet> first = fonts::write_embedded_font_folder(temp.path(), "kestrevane-pptx-fonts",
                                                                   {fonts::sniff_font_container({'O', 'T', 'T', 'O'})});
  std::optional<fonts::EmbeddedFontSet> second = fonts::write_embedded_font_folder(temp.path(), "kestrevane-pptx-fonts",
                                                                    {fonts::sniff_font_container({1, 2})});
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->folder(), second->folder());
  const std::string name = first->folder().filename().string();
  EXPECT_EQ(qv::convert::cleanup::font_folder_owner(name), static_cast<std::uint32_t>(::getpid())) << name;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link would show its own mode and not that of
  // its target.
  ASSERT_EQ(::lstat(first->folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(first->folder() / "font-0000.otf"));
  // The path is copied first, because destroying the set is what deletes the folder and the set's
  // own path goes with it.
  const fs::path folder = first->folder();
  first.reset();
  EXPECT_FALSE(fs::exists(folder));
}

TEST(EmbeddedFonts, NothingForXlsxOrAPackageWithoutFontTable) {
  const PrivateTempFolder temp;
  const auto docx = docx_with_font(fixture_font("NotoSans-Regular.ttf"), kKeyText);
  // The same bytes do hold a font, so it is the format alone that makes this come back empty.
  EXPECT_FALSE(fonts::load_embedded_fonts(docx, Format::Xlsx));
  qv::zip::Writer writer;
  ASSERT_TRUE(writer.add("word/document.xml", std::string_view("<w:document/>")).ok());
  const auto plain = writer.finish();
  EXPECT_FALSE(fonts::load_embedded_fonts(*plain, Format::Docx));
  EXPECT_TRUE(temp.entries().empty());
}

// Filled from inside the parser, because the folder is gone by the time the conversion returns.
// Face and mode keep their empty values unless exactly one folder was found.
struct Seen {
  std::vector<fs::path> folders;
  std::vector<std::uint8_t> face;
  unsigned mode = 0;
};

// The returned function holds references to temp and seen, so both must outlive it. It ignores the
// package bytes and returns a fixed document.
StandInParser::Body looking_parser(const PrivateTempFolder& temp, Seen& seen, bool fail) {
  return [&temp, &seen, fail](std::span<const std::uint8_t>) -> ConvertOutcome<pipeline::ParsedDocument> {
    seen.folders = temp.entries();
    if (seen.folders.size() == 1) {
      seen.face = read_file(seen.folders[0] / "font-0000.ttf");
      struct stat st {};
      if (::lstat(seen.folders[0].c_str(), &st) == 0) seen.mode = st.st_mode & 0777;
    }
    // The failure comes after the look into the folder, so both outcomes record the same things.
    if (fail) return ConvertError::parse("broken body");
    return pipeline::ParsedDocument{text_document({"Embedded"}, "Noto Sans"), {}};
  };
}

// Runs once with a parser that succeeds and once with one that fails, since the folder has to
// disappear on the error path too. Each round gets its own temporary folder, so nothing left by
// the first can hide in the second.
TEST(EmbeddedFonts, FolderLivesForTheConversionAndHoldsThePlainFace) {
  for (const bool fail : {false, true}) {
    const PrivateTempFolder temp;
    Seen seen;
    // Declared after temp and seen, so it is destroyed before the objects its parser refers to.
    const StandIns stand_ins(looking_parser(temp, seen, fail));
    const std::vector<std::uint8_t> plain = fixture_font("NotoSans-Regular.ttf");
    const auto result = convert_office_bytes(docx_with_font(plain, kKeyText), Format::Docx, {});
    EXPECT_EQ(result.ok(), !fail) << (result.ok() ? "" : result.error().display());
    ASSERT_EQ(seen.folders.size(), 1u) << "fail=" << fail;
    EXPECT_TRUE(seen.folders[0].filename().string().starts_with("kestrevane-docx-fonts-"));
    EXPECT_EQ(seen.face, plain) << "fail=" << fail;  // de-obfuscated
    EXPECT_EQ(seen.mode, 0700u);
    EXPECT_TRUE(temp.entries().empty()) << "fail=" << fail;  // gone afterwards
  }
}

}  // namespace
}  // namespace kestrevane::testing
