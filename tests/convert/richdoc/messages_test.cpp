// What a user reads when a file cannot be converted: the route and the file named, the
// cause in plain words, never a library's own names.
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/job.h"
#include "docs_fixtures.h"
#include "sheet_fixtures.h"

namespace qv::convert {
namespace {

using testing::TestFolder;
using testing::write_file;

// Runs each file through the same entry point as a real conversion and compares the full message.
// Its first part comes from the route and the file name, the rest from the cause.
TEST(FailureMessages, NameTheFileAndTheCause) {
  struct Case {
    // The name matters as much as the bytes: its extension sets the format the message speaks of,
    // which the content may contradict.
    const char* source;
    // A string and not a character pointer, so that it can hold zero bytes. Cases that need them
    // pass a length, since a plain literal would be cut at the first zero.
    std::string content;
    // The extension to convert to. It may equal that of the source: docx to docx is the route
    // called Compress Word.
    const char* target;
    const char* error;
  };
  // The cases go from empty and cut files through files of another kind to encrypted ones. The
  // content decides what a file is called: a Word package named .xlsx is reported as Word, with
  // the extension to rename it to. The two .ods files hold the same unreadable content.xml. In
  // locked.ods the manifest declares encryption, so the message is definite; in noise.ods nothing
  // does, so it names damage first and a password as a possibility.
  const Case cases[] = {
      {"empty.pdf", "", "docx", "PDF to Word failed for empty.pdf: The file is empty (0 bytes): there is nothing in it to convert."},
      {"cut.pdf", "%PDF-1.4\n1 0 obj\n<<>>\n", "docx",
       "PDF to Word failed for cut.pdf: Couldn't open this PDF (it may be damaged or password-protected)."},
      {"empty.webp", "", "png",
       "WebP to PNG failed for empty.webp: The file is empty (0 bytes): there is nothing in it to convert."},
      {"cut.gif", std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13), "png",
       "GIF to PNG failed for cut.gif: The picture is empty or damaged: it could not be read."},
      {"letter.xlsx", richdoc::testing::docx_package("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>"), "csv",
       "Excel to CSV failed for letter.xlsx: The file is a Word document, not the .xlsx file its name says: rename it "
       "to .docx and convert it again."},
      // Main parts of two kinds: the list of parts says which the package is.
      {"mixed.xlsx",
       richdoc::testing::zip_of(
           {{"[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override )"
             R"(PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.)"
             R"(wordprocessingml.document.main+xml"/></Types>)"},
            {"word/document.xml", richdoc::testing::document_xml("")},
            {"xl/workbook.xml", "<workbook/>"}}),
       "csv",
       "Excel to CSV failed for mixed.xlsx: The file is a Word document, not the .xlsx file its name says: rename it "
       "to .docx and convert it again."},
      // No part a reader opens by name: the declared main part still tells what it is.
      {"renamed.pptx",
       richdoc::testing::zip_of(
           {{"[Content_Types].xml",
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override )"
             R"(PartName="/xl/book.xml" ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/></Types>)"},
            {"xl/book.xml", "<workbook/>"}}),
       "pdf",
       "PowerPoint to PDF failed for renamed.pptx: The file is an Excel workbook, not the .pptx file its name says: "
       "rename it to .xlsx and convert it again."},
      {"notes.md", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj", "docx",
       "Markdown to Word failed for notes.md: The file holds a PDF document, not text: rename it to .pdf and convert "
       "it again."},
      {"notes.txt", "\xff\xd8\xff\xe0\x00\x10JFIF\x00", "pdf",
       "Text to PDF failed for notes.txt: The file holds a JPEG picture, not text: rename it to .jpg and convert it "
       "again."},
      {"table.csv", std::string("a,b\n\x00\x13\x07,\x01\n", 10), "json",
       "CSV to JSON failed for table.csv: The file holds binary data, not text."},
      {"deck.pptx", richdoc::testing::encrypted_package(), "pdf",
       "PowerPoint to PDF failed for deck.pptx: The file is encrypted or password-protected: remove the password to "
       "convert it."},
      {"deck.pptx", richdoc::testing::encrypted_package(), "txt",
       "PowerPoint to Text failed for deck.pptx: The file is encrypted or password-protected: remove the password to "
       "convert it."},
      {"letter.docx", richdoc::testing::encrypted_package(), "docx",
       "Compress Word failed for letter.docx: The file is encrypted or password-protected: remove the password to "
       "convert it."},
      // A spreadsheet program's password encrypts the parts and leaves the manifest saying so.
      {"locked.ods",
       richdoc::testing::zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                 {"META-INF/manifest.xml",
                                  R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:)"
                                  R"(manifest:1.0"><manifest:file-entry manifest:full-path="content.xml">)"
                                  R"(<manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"},
                                 {"content.xml", std::string("\x8f\x01<\xfe\xff\x02", 6)}}),
       "csv",
       "Spreadsheet to CSV failed for locked.ods: The file is encrypted or password-protected: remove the password "
       "to convert it."},
      {"noise.ods",
       richdoc::testing::zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                 {"content.xml", std::string("\x8f\x01<\xfe\xff\x02", 6)}}),
       "csv",
       "Spreadsheet to CSV failed for noise.ods: The spreadsheet could not be read: it is damaged, or it may be "
       "password-protected."},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that the listing at the end holds nothing from earlier cases,
    // some of which use the same file name.
    TestFolder dir;
    write_file(dir / c.source, c.content);
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_FALSE(out) << c.source << " to " << c.target;
    EXPECT_EQ(out.error(), c.error) << c.source << " to " << c.target;
    // The source is still there and nothing else is: a failed conversion leaves neither an output
    // nor a temporary file beside it.
    EXPECT_EQ(dir.names(), std::set<std::string>{c.source});
  }
}

// A stray control character, or the end-of-file mark old editors wrote, is still text.
TEST(FailureMessages, TextWithAStrayControlCharacterConverts) {
  TestFolder dir;
  // One bell character and a closing 0x1A are tolerated, whereas the table.csv case above, with a
  // zero byte and several control characters in a few bytes, is refused as binary.
  write_file(dir / "old.log", "started\x07 ok\nstopped\n\x1a");
  base::Result<ConvertOutput> out = convert_file(dir / "old.log", std::nullopt, "txt", std::nullopt);
  ASSERT_TRUE(out) << out.error();
}

TEST(FailureMessages, EveryRouteHoldsToTheInputLimit) {
  TestFolder dir;
  write_file(dir / "big.csv", "a,b\n");
  // Grows the file to 314,572,800 bytes without writing them out. The added part reads as zeros,
  // which would count as binary data, so the size message also shows that the limit is tested
  // before the content is judged.
  std::filesystem::resize_file(dir / "big.csv", 300ULL << 20);
  // The four targets are different routes from the same source, and each has to apply the limit.
  for (const char* target : {"xlsx", "json", "pdf", "md"}) {
    base::Result<ConvertOutput> out = convert_file(dir / "big.csv", std::nullopt, target, std::nullopt);
    ASSERT_FALSE(out) << target;
    // Only the end is compared, because the start names the route and differs with each target. A
    // megabyte in the message is 1,048,576 bytes, which makes the size exactly 300.
    EXPECT_TRUE(out.error().ends_with("failed for big.csv: The file is 300 MB, over the safety limit of 250 MB."))
        << out.error();
  }
  // This file was not created at all. To the converter that looks the same as one removed after
  // the user picked it, and the message is worded for that case.
  base::Result<ConvertOutput> gone = convert_file(dir / "gone.csv", std::nullopt, "xlsx", std::nullopt);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "CSV to Excel failed for gone.csv: The file is no longer there: it was moved, renamed or deleted.");
}

}  // namespace
}  // namespace qv::convert
