/*
 * Pins the conversion rules by exact expected output, from a path to its extension and from an
 * extension to the rows offered for it. The two steps are tested apart: normalize_extension turns
 * a path into a lower-case key, and targets_for_extension is then given such keys directly. Row
 * order is part of what is checked, so adding, dropping or moving a row in the table means
 * updating the strings and indexes here.
 */
#include "convert/targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::convert {
namespace {

// Only the last suffix counts, so "archive.tar.GZ" gives "gz", and a dot in a folder name such as
// "dir.d" is ignored. A single leading dot starts a name, not an extension, yet "..hidden" gives
// "hidden". Lower-casing reaches past ASCII, and a suffix that is not valid UTF-8 gives an empty
// result.
TEST(NormalizeExtension, Cases) {
  struct Case {
    const char* path;
    const char* ext;
  };
  const Case cases[] = {
      {"Photo.TIF", "tiff"},       {"scan.JPEG", "jpg"},        {"archive.tar.GZ", "gz"},
      {"README", ""},              {".bashrc", ""},             {"/some/dir.d/file", ""},
      {"name.", ""},               {"a.Ä", "ä"},                {"x.ΣΑ", "σα"},
      {"deck.PPTX", "pptx"},       {"/tmp/x.tif", "tiff"},      {"img.jpg", "jpg"},
      {"bad.\xff\xfe", ""},        {"..hidden", "hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_extension(c.path), c.ext) << c.path;
}

// Flattens rows into one line so that a mismatch prints the whole list. A compress row gets "(C)",
// which tells png's own last row from a plain png target.
std::string exts(const std::vector<Target>& rows) {
  std::string out;
  for (const Target& t : rows) {
    if (!out.empty()) out += ' ';
    out += std::string(t.ext);
    if (t.category == "compress") out += "(C)";
  }
  return out;
}

TEST(TargetsForExtension, ListsInOrder) {
  struct Case {
    const char* source;
    const char* targets;
  };
  const Case cases[] = {
      {"png", "jpg webp gif bmp tiff ico pdf png(C)"},
      {"jpg", "png webp gif bmp tiff ico pdf jpg(C)"},
      {"gif", "png jpg webp bmp tiff ico pdf"},
      {"bmp", "png jpg webp gif tiff ico pdf"},
      {"ico", "png jpg webp gif bmp tiff pdf"},
      {"tiff", "png jpg webp gif bmp ico pdf"},
      {"webp", "png jpg gif bmp tiff ico pdf"},
      {"xlsx", "csv txt json html md pdf xlsx(C)"},
      {"xlsm", "csv txt json html md pdf"},
      {"xls", "csv txt json html md"},
      {"xlsb", "csv txt json html md"},
      {"ods", "csv txt json html md"},
      {"csv", "xlsx pdf txt json html md"},
      {"txt", "pdf docx xlsx csv"},
      {"json", "xlsx csv html md"},
      {"md", "pdf docx txt"},
      {"log", "pdf docx txt"},
      {"docx", "pdf txt xlsx html md docx(C)"},
      {"pptx", "pdf txt pptx(C)"},
      {"pdf", "docx txt png jpg webp tiff bmp pdf(C)"},
      // Raw spellings, not normalised: still image sources, without a Compress row.
      {"jpeg", "png jpg webp gif bmp tiff ico pdf"},
      {"tif", "png jpg webp gif bmp tiff ico pdf"},
      {"", ""},
      {"gz", ""},
      {"PNG", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(exts(targets_for_extension(c.source)), c.targets) << c.source;
}

TEST(TargetsForExtension, LabelsAndCategories) {
  const std::vector<Target> png = targets_for_extension("png");
  EXPECT_EQ(png.back(), (Target{"png", "Compress", "compress", true}));
  EXPECT_EQ(png.front(), (Target{"jpg", "JPG", "image", true}));
  // Index 6 follows from the png list above: jpg 0, webp 1, gif 2, bmp 3, tiff 4, ico 5, pdf 6.
  EXPECT_EQ(png[6], (Target{"pdf", "PDF", "doc", true}));

  // The same txt extension carries a different label and category by source: tab-separated for
  // sheets, plain for md.
  EXPECT_EQ(targets_for_extension("csv")[2], (Target{"txt", "Text (tab)", "sheet", true}));
  EXPECT_EQ(targets_for_extension("xls")[1], (Target{"txt", "Text (tab)", "sheet", true}));
  EXPECT_EQ(targets_for_extension("md")[2], (Target{"txt", "Text", "doc", true}));
  EXPECT_EQ(targets_for_extension("docx")[2], (Target{"xlsx", "Excel (tables)", "doc", true}));
  EXPECT_EQ(targets_for_extension("pdf")[2], (Target{"png", "PNG (pages)", "image", true}));
  EXPECT_EQ(targets_for_extension("json")[0], (Target{"xlsx", "Excel", "sheet", true}));
  EXPECT_EQ(targets_for_extension("xlsx")[2], (Target{"json", "JSON", "data", true}));
}

TEST(TargetsForExtension, NoRowRepeatsTheSourceExceptCompress) {
  for (const char* ext : {"png", "jpg", "gif", "bmp", "ico", "tiff", "webp", "xlsx", "xlsm", "xls", "xlsb", "ods",
                          "csv", "txt", "json", "md", "log", "docx", "pptx", "pdf"}) {
    for (const Target& t : targets_for_extension(ext)) {
      // Reads as an implication: a row may name its own source only when it is the compress row.
      EXPECT_TRUE(t.ext != ext || t.category == "compress") << ext;
      EXPECT_TRUE(t.available);
    }
  }
}

}  // namespace
}  // namespace qv::convert
