/*
 * Checks what a conversion job does around its converter: settling the compression, refusing
 * pairs, choosing a free name, moving the staging file into place, and wording errors and notes.
 * Most tests hand detail::run_job a converter of their own through run, so the bytes written, the
 * quality reported or the failure is fixed by the test. The last three go through convert_file and
 * the real converters. Where files are involved, the folder listing afterwards shows whether a
 * staging file or a half-made output was left behind.
 */
#include "convert/job.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/job_detail.h"
#include "convert/common/output.h"
#include "test_folder.h"

namespace qv::convert {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

TEST(ResolveCompression, Cases) {
  struct Case {
    bool compress_row;
    std::optional<CompressOptions> options;
    ResolvedCompression expected;
  };
  // Without options only a compress row gets a quality, 75. A given quality is held to 1 to 100,
  // so 0 becomes 1 and 255 becomes 100. The target comes in KB and is kept in bytes, 50×1024 =
  // 51,200, and a target of 0 counts as none. 2^60 KB would be 2^70 bytes, past 64 bits, so it
  // stops at the largest value instead of wrapping round to a tiny target.
  const Case cases[] = {
      {false, std::nullopt, ResolvedCompression::none()},
      {true, std::nullopt, ResolvedCompression::quality_only(75)},
      {false, CompressOptions{std::nullopt, 80}, ResolvedCompression::quality_only(80)},
      {false, CompressOptions{std::nullopt, 0}, ResolvedCompression::quality_only(1)},
      {false, CompressOptions{std::nullopt, 255}, ResolvedCompression::quality_only(100)},
      {true, CompressOptions{std::uint64_t{0}, 80}, ResolvedCompression::quality_only(80)},
      {true, CompressOptions{std::uint64_t{50}, 100}, ResolvedCompression::with_target(100, 51'200)},
      {false, CompressOptions{std::uint64_t{1} << 60, 101},
       ResolvedCompression::with_target(100, std::numeric_limits<std::uint64_t>::max())},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_compression(c.compress_row, c.options), c.expected);
}

TEST(FormatKb, Cases) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // Kilobytes round up, so 1 byte is 1 KB and 1025 bytes are 2 KB. At 10×1,048,576 bytes the text
  // changes to megabytes with one decimal: 10,485,759 still reads 10240 KB, and
  // 12,000,000/1,048,576 = 11.44 reads 11.4 MB.
  for (const Case& c : {Case{0, "0 KB"}, Case{1, "1 KB"}, Case{1024, "1 KB"}, Case{1025, "2 KB"},
                        Case{10'485'759, "10240 KB"}, Case{10'485'760, "10.0 MB"}, Case{12'000'000, "11.4 MB"},
                        Case{13'107'200, "12.5 MB"}}) {
    EXPECT_EQ(format_kb(c.bytes), c.text) << c.bytes;
  }
}

// A converter that writes fixed bytes and reports what it was asked.
struct FakeConverter {
  std::string bytes = "converted";
  // Passed on as the quality used; empty stands for a converter that had no quality to report.
  std::optional<std::uint8_t> quality;
  // The request of the latest call. It stays empty as long as the converter has not been reached.
  std::optional<DispatchRequest> seen;

  // The function holds a pointer to this object, so the object must outlive it. The bytes and the
  // quality are read at the time of the call, so a test can change them between runs.
  detail::DispatchFn fn() {
    return [this](const DispatchRequest& r, DispatchSlots& slots) -> base::Result<void> {
      seen = r;
      slots.quality_used = quality;
      return write_staging_bytes(r.staging, std::string_view(bytes));
    };
  }
};

// Puts the save folder last, unlike run_job, so that the tests which need neither options nor a
// folder can leave both out.
base::Result<ConvertOutput> run(const fs::path& source, std::string_view target, const detail::DispatchFn& fn,
                                const std::optional<CompressOptions>& options = std::nullopt,
                                const std::optional<fs::path>& save_dir = std::nullopt) {
  return detail::run_job(source, save_dir, target, options, fn);
}

TEST(ConvertFile, PairsOutsideTheTableAreRefusedBeforeAnythingIsCreated) {
  TestFolder dir;
  write_file(dir / "a.zip", "PK");
  write_file(dir / "README", "text");
  FakeConverter fake;
  struct Case {
    const char* source;
    const char* target;
    const char* error;
  };
  // The cases are an unknown extension, no extension at all, a target in capitals, which is not
  // matched to .png, and a format that can't be compressed as itself. a.png and a.gif are never
  // written, so the pair is judged before the source is looked for.
  for (const Case& c :
       {Case{"a.zip", "txt", "Cannot convert .zip to .txt (a.zip): .zip files are not a format this program converts."},
        Case{"README", "pdf",
             "Cannot convert README to .pdf: the file has no extension to say what it is. Rename it with the "
             "extension of its format (.docx, .pdf, .png, ...) and convert it again."},
        Case{"a.png", "PNG",
             "Cannot convert .png to .PNG (a.png): a .png file converts to .jpg, .webp, .gif, .bmp, .tiff, .ico or "
             ".pdf, or compresses as .png."},
        Case{"a.gif", "gif",
             "Cannot convert .gif to .gif (a.gif): a .gif file converts to .png, .jpg, .webp, .bmp, .tiff, .ico or "
             ".pdf."}}) {
    base::Result<ConvertOutput> out = run(dir / c.source, c.target, fake.fn());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), c.error);
  }
  // The refusal has to come before the converter is called, not from it.
  EXPECT_FALSE(fake.seen.has_value());
  EXPECT_EQ(dir.names(), (std::set<std::string>{"README", "a.zip"}));
}

TEST(ConvertFile, CommitsUnderFreeNamesBesideTheSource) {
  TestFolder dir;
  write_file(dir / "photo.JPEG", "jpeg bytes");
  FakeConverter fake;
  // The outputs stay in the folder, so each round finds one more name taken and moves on to the
  // next number.
  for (const char* expected : {"photo.png", "photo (1).png", "photo (2).png"}) {
    base::Result<ConvertOutput> out = run(dir / "photo.JPEG", "png", fake.fn());
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->path, dir / expected);
    EXPECT_EQ(out->bytes, fake.bytes.size());
    EXPECT_FALSE(out->note.has_value());
    EXPECT_FALSE(out->quality.has_value());
  }
  EXPECT_EQ(read_file(dir / "photo (2).png"), "converted");
  EXPECT_EQ(read_file(dir / "photo.JPEG"), "jpeg bytes");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"photo.JPEG", "photo.png", "photo (1).png", "photo (2).png"}));

  ASSERT_TRUE(fake.seen.has_value());
  // The converter sees the extension in its normal form: .JPEG arrives as jpg, so routes need to
  // know only one spelling.
  EXPECT_EQ(fake.seen->ext, "jpg");
  EXPECT_EQ(fake.seen->target, "png");
  EXPECT_TRUE(fake.seen->image_source);
  EXPECT_FALSE(fake.seen->compress_row);
  EXPECT_TRUE(fake.seen->compression.is_none());
  // The staging file is made in the folder the output goes to, so moving it into place never
  // crosses to another disk.
  EXPECT_EQ(fake.seen->staging.parent_path(), dir.path());
}

TEST(ConvertFile, ExistingOutputIsNeverTouched) {
  TestFolder dir;
  write_file(dir / "notes.md", "# notes");
  write_file(dir / "notes.docx", "someone else's");
  FakeConverter fake;
  base::Result<ConvertOutput> out = run(dir / "notes.md", "docx", fake.fn());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir / "notes (1).docx");
  // Taking a numbered name is only half of the rule; the file that held the plain name must keep
  // its content.
  EXPECT_EQ(read_file(dir / "notes.docx"), "someone else's");
}

TEST(ConvertFile, SaveFolderAndStem) {
  TestFolder dir;
  fs::create_directories(dir / "save");
  write_file(dir / "a.png", "x");
  // The bytes FF and FE can't occur in valid UTF-8, so this name has no readable stem.
  write_file(dir / "\xff\xfe.png", "x");
  FakeConverter fake;
  // A save folder that exists is used. One that doesn't is not created: the output falls back to
  // the source's folder, where a.jpg is still free because the first run saved elsewhere. A stem
  // that can't be read as text is replaced by "converted".
  EXPECT_EQ(run(dir / "a.png", "jpg", fake.fn(), std::nullopt, dir / "save")->path, dir / "save" / "a.jpg");
  EXPECT_EQ(run(dir / "a.png", "jpg", fake.fn(), std::nullopt, dir / "gone")->path, dir / "a.jpg");
  EXPECT_EQ(run(dir / "\xff\xfe.png", "jpg", fake.fn())->path, dir / "converted.jpg");
}

TEST(ConvertFile, AFailingConverterLeavesTheFolderAsItWas) {
  TestFolder dir;
  write_file(dir / "photo.png", "png bytes");
  const std::set<std::string> before = dir.names();
  fs::path staging_seen;
  const detail::DispatchFn failing = [&](const DispatchRequest& r, DispatchSlots&) -> base::Result<void> {
    staging_seen = r.staging;
    // Half an output, then the encoder gives up.
    EXPECT_TRUE(write_staging_bytes(r.staging, std::string_view("partial")).ok());
    return base::fail("The encoder failed halfway.");
  };
  base::Result<ConvertOutput> out = run(dir / "photo.png", "jpg", failing);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "PNG to JPG failed for photo.png: The encoder failed halfway.");
  // Proves that the converter really ran. Without it, a job refused early would also leave the
  // folder unchanged and the test would pass for the wrong reason.
  EXPECT_FALSE(staging_seen.empty());
  EXPECT_EQ(dir.names(), before);
}

// The office readers and the engine name their own parts; the user reads what happened.
TEST(ConvertFile, InternalNamesNeverReachTheMessage) {
  struct Case {
    const char* cause;
    const char* shown;
  };
  // Wrappers such as "parse error:", the reader's name and an error type like "XmlError:" are
  // dropped; what is left gets a capital and a full stop, so "unexpected end of input" becomes
  // "Unexpected end of input." Causes from the layout engine have no part a user could act on and
  // become one fixed piece of advice. The password case also gets its own sentence.
  const Case cases[] = {
      {"Failed to parse DOCX (kestrevane-docx): The document is damaged: its main part holds no document body.",
       "The document is damaged: its main part holds no document body."},
      {"parse error: Failed to parse XLSX (kestrevane): XmlError: unexpected end of input",
       "Unexpected end of input."},
      {"Failed to parse PPTX (kestrevane): ZipError: the package holds two entries named a.xml",
       "The package holds two entries named a.xml."},
      {"Render error: Typst compilation failed: maximum show rule depth exceeded",
       "The file asks for a layout that could not be made (it may be damaged). Open it in its program, save it "
       "again and convert the new copy."},
      {"Couldn't read this PDF: input: invalid password",
       "The file is encrypted or password-protected: remove the password to convert it."},
      {"Render error: PDF export failed: engine panicked: start byte index 65535 is not a char boundary",
       "The file asks for a layout that could not be made (it may be damaged). Open it in its program, save it "
       "again and convert the new copy."},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    write_file(dir / "report.docx", "docx bytes");
    const detail::DispatchFn failing = [&](const DispatchRequest&, DispatchSlots&) -> base::Result<void> {
      return base::fail(c.cause);
    };
    base::Result<ConvertOutput> out = run(dir / "report.docx", "pdf", failing);
    ASSERT_FALSE(out.ok());
    // The prefix is the job's own and names the formats and the file; only the part after it comes
    // from the cause.
    EXPECT_EQ(out.error(), std::string("Word to PDF failed for report.docx: ") + c.shown) << c.cause;
  }
}

TEST(ConvertFile, AnUnexpectedFailureInsideAConverterLeavesNothingBehind) {
  TestFolder dir;
  write_file(dir / "photo.png", "png bytes");
  const std::set<std::string> before = dir.names();
  const detail::DispatchFn throwing = [](const DispatchRequest& r, DispatchSlots&) -> base::Result<void> {
    (void)write_staging_bytes(r.staging, std::string_view("partial"));
    throw std::runtime_error("boom");
  };
  // The job doesn't turn an exception into an error result: it lets it through to the caller, and
  // the staging file has to be removed while the stack unwinds.
  EXPECT_THROW((void)run(dir / "photo.png", "jpg", throwing), std::runtime_error);
  EXPECT_EQ(dir.names(), before);
}

TEST(ConvertFile, ASaveFailureNamesTheFolderAndTheReason) {
  TestFolder dir;
  write_file(dir / "photo.png", "png bytes");
  // The staging file vanishes under the job, so the commit has nothing to move.
  const detail::DispatchFn vanishing = [](const DispatchRequest& r, DispatchSlots&) -> base::Result<void> {
    // The converter reports success all the same, so the failure can only come up in the job's own
    // last step.
    fs::remove(r.staging);
    return base::ok();
  };
  base::Result<ConvertOutput> out = run(dir / "photo.png", "jpg", vanishing);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "PNG to JPG failed for photo.png: Couldn't save the converted file in " + dir.path().string() +
                             ": No such file or directory.");
  // The name chosen for the output must not stay behind as an empty photo.jpg either.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"photo.png"}));
}

TEST(ConvertFile, ANoteWhenTheSizeTargetWasMissed) {
  TestFolder dir;
  write_file(dir / "report.docx", "docx");
  write_file(dir / "photo.png", "png");
  FakeConverter fake;
  // 2,000 bytes are over a target of 1 KB (1,024), within one of 2 KB (2,048), and read as "2 KB"
  // in the notes.
  fake.bytes = std::string(2000, 'x');
  struct Case {
    const char* source;
    const char* target;
    std::optional<std::uint8_t> quality;
    std::uint64_t max_kb;
    std::optional<std::string> note;
  };
  // The longer note needs a document as source and no reported quality, which means that no
  // picture in it could be encoded again. With a quality, or with a picture as source, the short
  // note is used. The sources are only a few bytes long, so the same-format rows also grow: the
  // size note takes precedence there, and a target of 0 silences both.
  const Case cases[] = {
      {"report.docx", "docx", std::nullopt, 1,
       "Couldn't get below 1 KB; smallest possible is 2 KB (nothing in it gets smaller at a lower quality: only "
       "JPEG pictures do)"},
      {"report.docx", "pdf", std::nullopt, 1,
       "Couldn't get below 1 KB; smallest possible is 2 KB (nothing in it gets smaller at a lower quality: only "
       "JPEG pictures do)"},
      {"report.docx", "docx", std::uint8_t{40}, 1, "Couldn't get below 1 KB; smallest possible is 2 KB"},
      {"photo.png", "jpg", std::uint8_t{1}, 1, "Couldn't get below 1 KB; smallest possible is 2 KB"},
      {"photo.png", "jpg", std::nullopt, 1, "Couldn't get below 1 KB; smallest possible is 2 KB"},
      {"photo.png", "jpg", std::uint8_t{1}, 2, std::nullopt},  // 2,000 bytes fit in 2 KB
      {"photo.png", "png", std::nullopt, 0, std::nullopt},     // max_kb 0: neither note
  };
  for (const Case& c : cases) {
    fake.quality = c.quality;
    base::Result<ConvertOutput> out = run(dir / c.source, c.target, fake.fn(), CompressOptions{c.max_kb, 100});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->note, c.note) << c.source << " -> " << c.target;
    // The reported quality is the one the converter gave, not the 100 that was asked for.
    EXPECT_EQ(out->quality, c.quality);
  }
}

TEST(ConvertFile, CompressRowNotesAResultThatIsNotSmaller) {
  TestFolder dir;
  // The source is 100 bytes, the mark that the sizes below are compared with.
  write_file(dir / "a.jpg", std::string(100, 'j'));
  FakeConverter fake;
  struct Case {
    std::size_t out_bytes;
    std::optional<CompressOptions> options;
    std::optional<std::string> note;
  };
  // An equal size already counts as not smaller, so 100 gets the note and 99 does not. Asking for
  // a quality alone keeps the note, but a size target given as 0 turns it off, though
  // resolve_compression treats it like no target.
  const Case cases[] = {
      {100, std::nullopt, "Already as small as it can get"},
      {150, std::nullopt, "Already as small as it can get"},
      {99, std::nullopt, std::nullopt},
      {100, CompressOptions{std::nullopt, 50}, "Already as small as it can get"},
      {100, CompressOptions{std::uint64_t{0}, 50}, std::nullopt},
  };
  for (const Case& c : cases) {
    fake.bytes = std::string(c.out_bytes, 'o');
    // The outputs take numbered names, so a.jpg keeps its 100 bytes and the cases don't affect one
    // another.
    base::Result<ConvertOutput> out = run(dir / "a.jpg", "jpg", fake.fn(), c.options);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->note, c.note) << c.out_bytes;
    ASSERT_TRUE(fake.seen.has_value());
    EXPECT_TRUE(fake.seen->compress_row);
  }
  // Run once more without options, as the last case above asked for quality 50: a compress row
  // must pass the default 75 on to the converter.
  fake.bytes = "x";
  ASSERT_TRUE(run(dir / "a.jpg", "jpg", fake.fn()).ok());
  EXPECT_EQ(fake.seen->compression, ResolvedCompression::quality_only(75));
}

// Whatever a route answers for input it can't use, whether "not in this build yet" or a
// reading error, the folder stays as it was.
TEST(ConvertFile, FailingConvertersLeaveNothing) {
  TestFolder dir;
  write_file(dir / "report.pdf", "%PDF-1.4");
  write_file(dir / "letter.docx", "PK");
  write_file(dir / "data.json", "[]");
  const std::set<std::string> before = dir.names();
  struct Case {
    const char* source;
    const char* target;
  };
  // The sources are stubs: a PDF with only its header, a DOCX holding just the letters PK, and an
  // empty JSON list with no rows to make a table from. The pairs include two compress rows.
  for (const Case& c : {Case{"report.pdf", "docx"}, Case{"letter.docx", "pdf"}, Case{"data.json", "csv"},
                        Case{"report.pdf", "pdf"}, Case{"letter.docx", "docx"}}) {
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_FALSE(out.ok()) << c.source << " to " << c.target;
    // Only the presence of a message is checked, because the wording depends on the route that
    // failed.
    EXPECT_FALSE(out.error().empty());
  }
  EXPECT_EQ(dir.names(), before);
}

TEST(ConvertFile, MarkdownToTextKeepsTheTextLossily) {
  TestFolder dir;
  // The text starts with a UTF-8 byte order mark and holds a lone FF, which is not valid UTF-8.
  write_file(dir / "notes.md", "\xEF\xBB\xBFhello \xff world\n");
  base::Result<ConvertOutput> out = convert_file(dir / "notes.md", std::nullopt, "txt", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir / "notes.txt");
  EXPECT_EQ(read_file(out->path), "hello \xEF\xBF\xBD world\n");
  // The mark is dropped and the bad byte becomes U+FFFD, three bytes long: 6 for "hello ", 3 for
  // the replacement and 7 for " world" with its line end make 16.
  EXPECT_EQ(out->bytes, 16U);
}

TEST(ConvertFile, AMissingSourceIsNamed) {
  TestFolder dir;
  write_file(dir / "notes.md", "x");
  // The file has the same name as the one in the folder above, so the job must fail for the path
  // it was given and not fall back to a namesake.
  const fs::path missing = dir / "missing" / "notes.md";
  base::Result<ConvertOutput> out = convert_file(missing, std::nullopt, "txt", std::nullopt);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(),
            "Markdown to Text failed for notes.md: The file is no longer there: it was moved, renamed or deleted.");
  // The missing folder must not be created on the way to the error.
  EXPECT_EQ(dir.names(), std::set<std::string>{"notes.md"});
}

}  // namespace
}  // namespace qv::convert
