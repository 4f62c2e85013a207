// qv as a user types it: the command line's edges and the messages of files that cannot
// be converted, end to end through the built program and its conversion child.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "image/decode.h"
#include "image/encode.h"
#include "zip/archive.h"
#include "zip/writer.h"
#include "../convert/cut_pictures.h"
#include "../convert/pdf_word/pdf_word_fixtures.h"
#include "../image/image_test_util.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct QvRun {
  // Stays -1 when the pipes could not be made and is set to -1 when a signal ended the program, so
  // neither can be mistaken for an exit code.
  int status = -1;
  std::string out;
  std::string err;
};

// Reads until end of file, which comes once the last process holding the write end has closed it,
// then closes the read end. A read error ends the loop in the same way, with the text so far.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// Status of a run that could not take the ordinary user's identity it was given.
constexpr int kNoSuchUser = 125;

// Runs the built program in a child process with both outputs on pipes, and waits for it. If a
// user is given, the child takes that identity before it enters the folder and starts the program.
// A child that fails on the way ends with 125, 126 or 127, according to the step.
QvRun qv(const std::vector<std::string>& args, const fs::path& data_home, const fs::path& cwd,
         std::optional<uid_t> user = std::nullopt) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    // This also comes before chdir, so the user needs search permission on the working folder.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(kNoSuchUser);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const std::string program = std::string(QV_BIN) + "/qv";
    // The pointers borrow from program and args, which both live until execv replaces the process.
    // execv needs the null at the end of the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's copies of the write ends are closed by now; with one still open, drain would wait
  // without end for the end of file.
  QvRun run;
  // Small outputs only: neither pipe fills while the other is read.
  run.out = drain(out_pipe[0]);
  run.err = drain(err_pipe[0]);
  // Collected after both pipes have reached their end: waiting first could block for good on a
  // child stuck writing to a full pipe.
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string bytes_of(const image::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string picture(std::string_view ext) {
  return bytes_of(image::encode_other_image(convert::testing::busy_picture(64, 48), ext).value());
}

// Gives each test two fresh folders: one is the program's data home, the other its working folder,
// so sources can be named without a path and what a run leaves behind can be listed.
class QvCommandLine : public ::testing::Test {
 protected:
  QvRun run(const std::vector<std::string>& args) { return qv(args, data_.path(), work_.path()); }
  fs::path file(const std::string& name, const std::string& bytes) {
    write_file(work_.path() / name, bytes);
    return work_.path() / name;
  }
  // Sorted, since a directory is read in no fixed order. Hidden files and folders are listed too,
  // so a leftover temporary file would show up in a comparison.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work_.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir data_;
  TempDir work_;
};

TEST_F(QvCommandLine, UsageHelpVersionAndTargets) {
  const std::string png = file("photo.png", picture("png")).string();
  const std::string usage = "usage: qv convert SRC TARGET [--quality 0-100] [--max-kb K] [--save-dir DIR]\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole standard output
    std::string err;  // the start of standard error
  };
  // Usage errors end with 2, a file without conversions with 1. The bounds are tried from just
  // outside: 101 and -1 for a range of 0 to 100, and 0 for a minimum of 1. The -1 has to be read
  // as the value of --quality and not as an option.
  const Case cases[] = {
      {{"convert", "--help"}, 0, usage, ""},
      {{"convert", png, "jpg", "-h"}, 0, usage, ""},
      {{"typst", "--help"}, 0, "usage: qv typst IN.typ OUT.pdf [--pdf-a] [--pdf-ua] [--tagged]\n", ""},
      {{"--version"}, 0, "qv (Quintavellora) 0.2.5\n", ""},
      {{"targets", "Scan.TIF"}, 0,
       ".tiff converts to:\n  png   PNG\n  jpg   JPG\n  webp  WebP\n  gif   GIF\n  bmp   BMP\n  ico   ICO\n  pdf   PDF\n", ""},
      {{"targets", "report.docx"}, 0,
       ".docx converts to:\n  pdf   PDF\n  txt   Text\n  xlsx  Excel (tables)\n  html  HTML\n  md    Markdown\n"
       "  docx  Compress (the same format, smaller)\n",
       ""},
      {{"targets", "notes.xyz"}, 1, "", "No conversions for .xyz files.\n"},
      {{"targets", "README"}, 1, "", "No conversions for a file without an extension.\n"},
      {{"targets"}, 2, "", "qv targets: expected one FILE\nusage: qv targets FILE\n"},
      {{"convert", png, "jpg", "--quality", "101"}, 2, "", "qv convert: --quality takes a whole number from 0 to 100\n" + usage},
      {{"convert", png, "jpg", "--quality", "-1"}, 2, "", "qv convert: --quality takes a whole number from 0 to 100\n"},
      {{"convert", png, "jpg", "--max-kb", "0"}, 2, "", "qv convert: --max-kb takes a whole number of KB, at least 1\n"},
      {{"convert", png, "jpg", "--max-kb"}, 2, "", "qv convert: missing value after --max-kb\n"},
      {{"convert", png}, 2, "", "qv convert: expected SRC and TARGET\n"},
      {{"convert", png, "jpg", "--fast"}, 2, "", "qv convert: unknown option --fast\n"},
      {{"frobnicate"}, 2, "", "qv: unknown command 'frobnicate'\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const QvRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // A prefix is enough because a usage line may follow the complaint. Where the expected text is
    // empty, this check passes whatever was printed.
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
  // Refused command lines convert nothing.
  EXPECT_EQ(names(), std::vector<std::string>{"photo.png"});
  // The edges of the ranges are taken.
  EXPECT_EQ(run({"convert", png, "jpg", "--quality", "100"}).status, 0);
  // Quality 0 and a limit of 1 KB are given together, so the two lowest values have to be accepted
  // even in combination.
  EXPECT_EQ(run({"convert", png, "jpg", "--quality", "0", "--max-kb", "1"}).status, 0);
}

// Sets a folder read-only for this process, root included (whom mode bits do not stop):
// the immutable flag where the file system has it.
class ReadOnlyFolder {
 public:
  // Mode 0555 is enough for an ordinary user; root also needs the immutable flag. ok_ stays false
  // where that flag cannot be set, and the caller then leaves out its check.
  explicit ReadOnlyFolder(const fs::path& path) : path_(path) {
    fs::create_directories(path_);
    ::chmod(path_.c_str(), 0555);
    if (::geteuid() != 0) {
      ok_ = true;
      return;
    }
    flags_ = set_flags(FS_IMMUTABLE_FL, true);
    ok_ = flags_.has_value();
  }
  // The flag goes first, since an immutable folder refuses the chmod as well. Writing must be
  // possible again before the temporary folder around this one is deleted.
  ~ReadOnlyFolder() {
    if (flags_) set_flags(FS_IMMUTABLE_FL, false);
    ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return ok_; }

 private:
  // Reads the present flags, changes one and writes them back, so the others keep their values.
  // Gives the new flags, or nothing if the folder could not be opened or either ioctl was refused.
  std::optional<int> set_flags(int flag, bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    int flags = 0;
    std::optional<int> done;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | flag) : (flags & ~flag);
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) done = flags;
    }
    ::close(fd);
    return done;
  }

  fs::path path_;
  // Has a value only if this object set the immutable flag. The destructor looks at whether there
  // is a value, not at what it is.
  std::optional<int> flags_;
  bool ok_ = false;
};

TEST_F(QvCommandLine, MessagesSayWhatIsWrongAndWhatToDo) {
  // A folder with a document's extension: the name alone must not make it a source.
  fs::create_directory(work_.path() / "reports.docx");
  // An XLSX as the program's own writer makes it, from a small table.
  const fs::path csv = file("table.csv", "name,amount\nbolts,12\n");
  ASSERT_EQ(run({"convert", csv.string(), "xlsx"}).status, 0);
  // The content stays an .xlsx package while the name now says .xlsb, which is the mismatch the
  // message has to report.
  fs::rename(work_.path() / "table.xlsx", work_.path() / "table.xlsb");
  // Removed so that the list of names further down holds just the five sources.
  fs::remove(csv);
  file("broken.json", "{\n  \"rows\": [\n    {\"a\": 1},, {\"a\": 2}\n  ]\n}\n");
  const std::string bmp = picture("bmp");
  // The first half keeps the header with the full dimensions, but not all the pixels these
  // promise.
  file("cut.bmp", bmp.substr(0, bmp.size() / 2));
  std::string webp = picture("webp");
  // The first 30 bytes stay: the 12-byte RIFF header, the 8-byte chunk header and the start of the
  // picture data. The file is still recognised as WebP, and the damage is met on decoding.
  for (std::size_t i = 30; i < webp.size(); ++i) webp[i] = static_cast<char>(0xA5);
  file("smudged.webp", webp);

  struct Case {
    std::string source;
    std::string target;
    std::string message;
  };
  const std::string folder_name = work_.path().filename().string();
  // holiday.png is not created. For .jpg the message is that the file was not found, but for .docx
  // the pair of formats is refused, so the pair has to be judged before a missing file is
  // reported.
  const Case cases[] = {
      {".", "pdf", folder_name + " is a folder, and a folder cannot be converted: pick a file instead.\n"},
      {"reports.docx", "pdf", "reports.docx is a folder, and a folder cannot be converted: pick a file instead.\n"},
      {"broken.json", "csv", "JSON to CSV failed for broken.json: Not valid JSON: line 3, column 14.\n"},
      {"table.xlsb", "csv",
       "Excel to CSV failed for table.xlsb: The file is an Excel workbook of the .xlsx kind, not the .xlsb file its "
       "name says: rename it to .xlsx and convert it again.\n"},
      {"cut.bmp", "png", "BMP to PNG failed for cut.bmp: The picture is damaged or cut short (not copied whole?).\n"},
      {"smudged.webp", "png",
       "WebP to PNG failed for smudged.webp: The picture is damaged or cut short (not copied whole?).\n"},
      {"holiday.png", "jpg", "PNG to JPG failed for holiday.png: The file was not found: check its name and folder.\n"},
      {"holiday.png", "docx",
       "Cannot convert .png to .docx (holiday.png): a .png file converts to .jpg, .webp, .gif, .bmp, .tiff, .ico or "
       ".pdf, or compresses as .png.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " to " + c.target);
    const QvRun r = run({"convert", c.source, c.target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole text is compared, so an extra line on standard error fails the test too.
    EXPECT_EQ(r.err, c.message);
  }
  // A failed run leaves no result and no unfinished file beside the sources.
  EXPECT_EQ(names(), (std::vector<std::string>{"broken.json", "cut.bmp", "reports.docx", "smudged.webp", "table.xlsb"}));

  // A folder that cannot take the result says so in the same form.
  const fs::path png = file("photo.png", picture("png"));
  // As a local object it unlocks the folder at the end of the test body, before the fixture
  // deletes work_.
  const ReadOnlyFolder locked(work_.path() / "locked");
  if (locked.ok()) {
    const QvRun r = run({"convert", png.string(), "jpg", "--save-dir", (work_.path() / "locked").string()});
    EXPECT_EQ(r.status, 1);
    // Start and end are checked separately, without fixing what may stand between them: mode bits
    // refuse a write with EACCES, the immutable flag with EPERM.
    EXPECT_TRUE(r.err.starts_with("PNG to JPG failed for photo.png: Couldn't create the output file in " +
                                  (work_.path() / "locked").string() + ": "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(
        ": you may not write to that folder. Pick another folder to save in (Settings \u2192 Output, or --save-dir).\n"))
        << r.err;
  }
}

// Sources a user can point at that are no file to convert, and files that are not what
// their names say: each message names the file and the way out, and none waits.
TEST_F(QvCommandLine, SourcesThatAreNoSavedFilesOrNotWhatTheyAreNamedSaySo) {
  // A plain open of a pipe for reading waits for a writer, and none comes here, so a program that
  // opened it without looking at its kind would hang the test.
  ASSERT_EQ(::mkfifo((work_.path() / "queue.docx").c_str(), 0644), 0);
  file("empty.pdf", "");
  file("empty.docx", "");
  file("empty.png", "");
  file("empty.md", "");
  file("snapshot.docx", convert::testing::jpeg_photo());
  file("scan.xlsx", picture("png"));
  // Two bytes are enough: the cases that use this file are refused for their pair of formats, with
  // no word on the content.
  file("case.docx", "PK");
  // No extension, but the first bytes of a PDF, from which the message can tell the kind and
  // suggest invoice.pdf.
  file("invoice", "%PDF-1.4\n%%EOF\n");
  file("receipt.png", "%PDF-1.4\n%%EOF\n");
  file("holiday.pdf", convert::testing::jpeg_photo());
  const std::string queue = (work_.path() / "queue.docx").string();
  struct Case {
    std::string source;
    std::string target;
    std::string message;
  };
  const std::string not_saved = ", not a saved file: only regular files can be converted. Save what it holds to a file "
                                "and convert that file.\n";
  const std::string empty = "The file is empty (0 bytes): there is nothing in it to convert.\n";
  // /dev/zero has no end, so reading it like a saved file would not stop. notes.zip is not
  // created, yet the message is about its format and not about a missing file. The target .PNG
  // must give the same message as png.
  const Case cases[] = {
      {queue, "pdf", "queue.docx is a pipe" + not_saved},
      {"/dev/zero", "pdf", "zero is a device" + not_saved},
      {"/proc/self/mem", "txt", "mem is a file of the running system" + not_saved},
      {"empty.pdf", "docx", "PDF to Word failed for empty.pdf: " + empty},
      {"empty.pdf", "png", "PDF to PNG failed for empty.pdf: " + empty},
      {"empty.docx", "pdf", "Word to PDF failed for empty.docx: " + empty},
      {"empty.png", "jpg", "PNG to JPG failed for empty.png: " + empty},
      {"empty.md", "pdf", "Markdown to PDF failed for empty.md: " + empty},
      {"snapshot.docx", "pdf",
       "Word to PDF failed for snapshot.docx: The file is a JPEG picture, not the .docx file its name says: rename it "
       "to .jpg and convert it again.\n"},
      {"scan.xlsx", "csv",
       "Excel to CSV failed for scan.xlsx: The file is a PNG picture, not the .xlsx file its name says: rename it to "
       ".png and convert it again.\n"},
      {"receipt.png", "jpg",
       "PNG to JPG failed for receipt.png: The file is a PDF document, not the .png file its name says: rename it to "
       ".pdf and convert it again.\n"},
      {"holiday.pdf", "png",
       "PDF to PNG failed for holiday.pdf: The file is a JPEG picture, not the .pdf file its name says: rename it to "
       ".jpg and convert it again.\n"},
      {"case.docx", "png",
       "Cannot convert .docx to .png (case.docx): a .docx file converts to .pdf, .txt, .xlsx, .html or .md, or "
       "compresses as .docx.\n"},
      {"case.docx", ".PNG",
       "Cannot convert .docx to .png (case.docx): a .docx file converts to .pdf, .txt, .xlsx, .html or .md, or "
       "compresses as .docx.\n"},
      {"notes.zip", "txt", "Cannot convert .zip to .txt (notes.zip): .zip files are not a format this program converts.\n"},
      {"invoice", "docx",
       "Cannot convert invoice to .docx: the file has no extension, and it is a PDF document: rename it to "
       "invoice.pdf and convert it again.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " to " + c.target);
    const QvRun r = run({"convert", c.source, c.target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
  // An empty text still becomes an empty text; a target typed with its dot is that target.
  EXPECT_EQ(run({"convert", "empty.md", "txt"}).status, 0);
  file("photo.jpg", convert::testing::jpeg_photo());
  const QvRun dotted = run({"convert", "photo.jpg", ".png"});
  EXPECT_EQ(dotted.status, 0) << dotted.err;
  // The result is named photo.png, with a single dot, although the target was typed with one of
  // its own.
  EXPECT_TRUE(fs::is_regular_file(work_.path() / "photo.png"));
}

// A file the user may not read, and a folder the user may not write in, as an ordinary
// user meets them: root reads and writes anything, so a run as root takes the identity of
// nobody.
TEST_F(QvCommandLine, AFileOrFolderTheUserMayNotUseSaysWhatToDo) {
  const fs::path secret = file("secret.docx", "PK");
  file("notes.md", "Minutes of the meeting\n");
  // Mode 0 takes away even the owner's read permission. The files are made first, because the
  // folder itself is closed to writing further down.
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  std::optional<uid_t> user;
  if (::geteuid() == 0) {
    user = 65534;
    // The program will run as another user than the one who made the data folder, so that folder
    // is opened to it.
    fs::permissions(data_.path(), fs::perms::all);
  }
  // Readable and searchable by all, writable by none.
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  // Search permission stays, so the run can enter the folder and read notes.md, and fails on
  // writing the result.
  fs::permissions(work_.path(), kReadOnly);
  const QvRun unreadable = qv({"convert", "secret.docx", "pdf"}, data_.path(), work_.path(), user);
  const QvRun unwritable = qv({"convert", "notes.md", "txt"}, data_.path(), work_.path(), user);
  // Writing is restored before the checks, so a skipped or failed test does not leave a folder
  // that cannot be emptied.
  fs::permissions(work_.path(), fs::perms::owner_all);
  // Both runs ask for the same identity, so the first status speaks for the second as well.
  if (unreadable.status == kNoSuchUser) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err,
            "Word to PDF failed for secret.docx: The file cannot be read: you have no permission to read it. Ask its "
            "owner for read permission (or for a copy you can read) and convert it again.\n");
  // The source named without its folder: the message names the folder all the same.
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "Markdown to Text failed for notes.md: Couldn't create the output file in " +
                                work_.path().string() +
                                ": you may not write to that folder. Pick another folder to save in (Settings \u2192 "
                                "Output, or --save-dir).\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"notes.md", "secret.docx"}));
}

// A Word document as Word lays out its parts, its body and section given.
std::string word_document(const std::string& body, const std::string& section,
                          const std::vector<std::pair<std::string, std::string>>& media = {}) {
  // Declared once on the document's root element, so a body passed in can use the prefixes w, r,
  // wp, a and pic as they are. Another prefix, such as asvg, has to be declared inside the body.
  const std::string ns =
      R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
      R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string doc_rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                         R"(<Relationship Id="rId1" Type=")" + rel + R"(styles" Target="styles.xml"/>)"
                         R"(<Relationship Id="rId2" Type=")" + rel + R"(settings" Target="settings.xml"/>)";
  // Media ids start at rId5: the first entry gets rId5, the second rId6. A body must refer to its
  // pictures by these ids; rId1 and rId2 belong to the styles and settings.
  for (std::size_t i = 0; i < media.size(); ++i) {
    doc_rels += "<Relationship Id=\"rId" + std::to_string(i + 5) + "\" Type=\"" + rel + "image\" Target=\"media/" +
                media[i].first + "\"/>";
  }
  doc_rels += "</Relationships>";
  zip::Writer writer;
  const auto add = [&](const std::string& name, const std::string& data) { EXPECT_TRUE(writer.add(name, data).ok()); };
  // Of the picture kinds just svg has a content type here; media with another extension would need
  // a Default entry of its own.
  add("[Content_Types].xml",
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="svg" ContentType="image/svg+xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
      R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/></Types>)");
  add("_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  // The section properties close the body, because the w:sectPr of the last section must be the
  // last child of w:body.
  add("word/document.xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + ns + "><w:body>" +
                               body + "<w:sectPr>" + section + "</w:sectPr></w:body></w:document>");
  add("word/_rels/document.xml.rels", doc_rels);
  add("word/styles.xml",
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault>)"
      R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>)");
  add("word/settings.xml",
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:defaultTabStop w:val="720"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)");
  for (const auto& [name, data] : media) add("word/media/" + name, data);
  return bytes_of(writer.finish().value());
}

// Pixels of a page picture that are not paper white, and those of them that are blue.
struct Ink {
  std::size_t any = 0;
  std::size_t blue = 0;
};

Ink ink_of(const fs::path& png) {
  const image::Picture page = image::decode_image_file(png).value();
  // Stepping by the number of channels passes over an alpha channel. Red, green and blue have to
  // be the first three channels for the sums below to hold.
  const std::size_t step = static_cast<std::size_t>(image::channels(page.layout));
  Ink ink;
  for (std::size_t i = 0; i + 2 < page.pixels.size(); i += step) {
    const int r = page.pixels[i], g = page.pixels[i + 1], b = page.pixels[i + 2];
    // White sums to 765. A light grey of 200, 200, 200 comes to 600 and still counts as paper;
    // darker tones count as ink.
    if (r + g + b < 600) ++ink.any;
    // The fill #3366cc is 51, 102, 204 and passes. Black or grey cannot, since their red equals
    // their blue.
    if (b > 150 && r < 120) ++ink.blue;
  }
  return ink;
}

// Damaged and hostile documents print what they hold, in bounded time: a picture that is
// only an SVG, whose filters would cost minutes at print size, and a section whose page
// and margins are all negative.
TEST_F(QvCommandLine, DamagedWordDocumentsPrintWhatTheyHold) {
  // Sizes are in twentieths of a point: 12240 by 15840 is 612 by 792 points, or 8.5 by 11 inches,
  // and a margin of 1440 is one inch.
  const std::string letter_page =
      R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" )"
      R"(w:header="720" w:footer="720" w:gutter="0"/>)";
  // The last piece uses the delimiter x because its url(#f) is followed by a quote, and a closing
  // parenthesis with a quote would end a plain raw string.
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000" viewBox="0 0 20000 20000"><defs>)"
      R"(<filter id="f"><feGaussianBlur stdDeviation="500"/><feMorphology operator="dilate" radius="5000"/></filter>)"
      R"x(</defs><rect x="1000" y="1000" width="18000" height="18000" fill="#3366cc" filter="url(#f)"/></svg>)x";
  // As Word writes an SVG picture, but without the PNG copy in the blip itself.
  const std::string drawing =
      R"(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="5486400" cy="5486400"/>)"
      R"(<wp:docPr id="1" name="Graphic 1"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
      R"(<pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="Graphic 1"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip>)"
      R"(<a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip )"
      R"(xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main" r:embed="rId5"/></a:ext></a:extLst>)"
      R"(</a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>)"
      R"(<a:ext cx="5486400" cy="5486400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>)"
      R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
  // The SVG is the first media entry, so it gets rId5, the id that the drawing embeds.
  file("graphic.docx", word_document(drawing, letter_page, {{"image1.svg", svg}}));
  file("negative.docx",
       word_document(R"(<w:p><w:r><w:t>Every line of this text prints on the page.</w:t></w:r></w:p>)",
                     R"(<w:pgSz w:w="-12240" w:h="-15840"/><w:pgMar w:top="-1440" w:right="-1440" w:bottom="-1440" )"
                     R"(w:left="-1440" w:header="720" w:footer="720" w:gutter="0"/>)"));
  struct Case {
    const char* name;
    bool blue;  // the picture's colour
  };
  for (const Case c : {Case{"graphic", true}, Case{"negative", false}}) {
    SCOPED_TRACE(c.name);
    const QvRun pdf = run({"convert", std::string(c.name) + ".docx", "pdf"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // This run takes the PDF made by the one before, so the pixels counted below are those of the
    // printed page.
    const QvRun png = run({"convert", std::string(c.name) + ".pdf", "png"});
    ASSERT_EQ(png.status, 0) << png.err;
    const Ink ink = ink_of(work_.path() / (std::string(c.name) + ".png"));
    // The drawing is 5486400 EMU wide, six inches at 914400 an inch, which is 864 pixels at two a
    // point. The rectangle without its filter covers 90% of each side, about 605,000 pixels, well
    // over the limit.
    if (c.blue) {
      // Most of the 6-inch square (746,496 pixels at two a point).
      EXPECT_GT(ink.blue, 400'000U);
    } else {
      // One line of dark text is enough to pass, while a blank page would give 0.
      EXPECT_GT(ink.any, 500U);
    }
  }
}

// A PDF whose font dictionary is kept in an object stream that is itself kept in another
// object stream, as a broken writer packs them: a stream PDF allows only at the top.
std::string pdf_with_nested_object_streams() {
  // Wraps one object as an object stream. The header gives the object's number and its offset 0,
  // and /First is the header's length: for object 5 that is a digit, a space, a zero and a line
  // feed, so 4. /Length counts header and object together.
  const auto object_stream = [](int number, const std::string& object) {
    const std::string header = std::to_string(number) + " 0\n";
    return "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + object.size()) + " >>\nstream\n" + header + object + "\nendstream";
  };
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  const std::string content = "BT /F1 48 Tf 40 80 Td (Quarterly MARK) Tj ET";
  std::string pdf = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
  // One slot for each number from 0 to 8. Those of 5 and 6 stay 0, as these objects have no place
  // of their own in the file.
  std::vector<std::size_t> offsets(9, 0);
  // The offset is taken before the object is appended, so it points at the first digit of the
  // object's number.
  const auto add = [&](int number, const std::string& body) {
    offsets[static_cast<std::size_t>(number)] = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 200] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >>");
  add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  // Object 7 is written to the file itself; object 6 is inside it, and the font, object 5, is
  // inside 6.
  add(7, object_stream(6, object_stream(5, font)));
  // Object 8 is the cross-reference stream. Its offset is noted before the rows are built, because
  // its own row is part of its data.
  offsets[8] = pdf.size();
  // The cross-reference stream: 5 in 6, and 6 in 7.
  std::string rows;
  // Seven bytes a row, as /W [1 4 2] says: the type, a four-byte field and a two-byte one, high
  // byte first. An offset of 300 is written 00 00 01 2C.
  const auto row = [&](int type, std::size_t field, int extra) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xFF);
    rows += static_cast<char>((extra >> 8) & 0xFF);
    rows += static_cast<char>(extra & 0xFF);
  };
  // Rows follow the object numbers from 0 without a gap, nine in all to match /Size 9. Object 0 is
  // the free entry, with generation 65535.
  row(0, 0, 0xFFFF);
  for (int n : {1, 2, 3, 4}) row(1, offsets[static_cast<std::size_t>(n)], 0);
  // Type 2 means kept in an object stream: the field is that stream's number, not an offset, and
  // the last value is the index within it.
  row(2, 6, 0);
  row(2, 7, 0);
  row(1, offsets[7], 0);
  row(1, offsets[8], 0);
  // startxref leads a reader to object 8, and /Root leads from there to the catalog. /Length comes
  // to nine rows of seven bytes, 63.
  pdf += "8 0 obj\n<< /Type /XRef /Size 9 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[8]) + "\n%%EOF\n";
  return pdf;
}

TEST_F(QvCommandLine, APdfWithNestedObjectStreamsGivesItsText) {
  file("nested.pdf", pdf_with_nested_object_streams());
  const QvRun r = run({"convert", "nested.pdf", "png"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 48-point text of 14 letters at two pixels a point.
  EXPECT_GT(ink_of(work_.path() / "nested.png").any, 5'000U);
  const QvRun txt = run({"convert", "nested.pdf", "txt"});
  ASSERT_EQ(txt.status, 0) << txt.err;
  EXPECT_NE(read_file(work_.path() / "nested.txt").find("Quarterly MARK"), std::string::npos);
  const QvRun docx = run({"convert", "nested.pdf", "docx"});
  ASSERT_EQ(docx.status, 0) << docx.err;
  const std::string package = read_file(work_.path() / "nested.docx");
  base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(package.begin(), package.end()));
  ASSERT_TRUE(archive.ok()) << archive.error();
  // The words must stand together in the XML: a run that broke off between them would fail this
  // check.
  EXPECT_NE(archive->read_string("word/document.xml", 1 << 20).value().find("Quarterly MARK"), std::string::npos);
}

// Markdown made to cost the typesetter minutes prints within the bound, every word on
// the page: one line of 200,000 characters, 100,000 brackets, 100,000 link definitions.
TEST_F(QvCommandLine, HostileMarkdownPrintsInBoundedTime) {
  // One link uses one of the definitions; the other 99,999 are referred to by nothing.
  std::string definitions = "See [a1] for more.\n\n";
  for (int i = 0; i < 100'000; ++i) {
    definitions += "[a" + std::to_string(i) + "]: https://example.com/" + std::to_string(i) + "\n";
  }
  // Stars on both sides of a word can open and close emphasis, so a parser that pairs them has
  // 100,000 on each side to work through.
  file("stars.md", std::string(100'000, '*') + "word" + std::string(100'000, '*') + "\n");
  file("brackets.md", std::string(100'000, '[') + "word\n");
  file("links.md", definitions);
  for (const char* name : {"stars", "brackets", "links"}) {
    SCOPED_TRACE(name);
    const QvRun pdf = run({"convert", std::string(name) + ".md", "pdf"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // name is a pointer, so it is turned into a string first; comparing two char pointers would
    // compare addresses.
    if (name == std::string("links")) {
      // Past the pages the text route reads back: 100,002 lines take a thousand pages at least.
      const std::string bytes = read_file(work_.path() / "links.pdf");
      // The first /Count is read from the raw bytes of the PDF. The 7 is the length of the key
      // with its space, and stoul stops at the first character after the digits.
      const std::size_t count = bytes.find("/Count ");
      ASSERT_NE(count, std::string::npos);
      EXPECT_GT(std::stoul(bytes.substr(count + 7, 8)), 1000U);
      continue;
    }
    // Reading the PDF back shows that the word reached the page, which the exit status alone would
    // not.
    const QvRun txt = run({"convert", std::string(name) + ".pdf", "txt"});
    ASSERT_EQ(txt.status, 0) << txt.err;
    EXPECT_NE(read_file(work_.path() / (std::string(name) + ".txt")).find("word"), std::string::npos);
  }
}

// A photo or scan cut short converts, and the result says part of it was missing.
TEST_F(QvCommandLine, APictureCutShortStillConvertsWithANote) {
  file("photo.jpg", convert::testing::cut_to(convert::testing::jpeg_photo(), 60));
  file("scan.tiff", convert::testing::cut_to(convert::testing::striped_tiff(200, 150), 60));
  file("whole.jpg", convert::testing::jpeg_photo());
  struct Case {
    const char* source;
    const char* made;
    const char* note;
  };
  // whole.jpg is the counterpart: the same photo uncut, whose note has to be null.
  const Case cases[] = {
      {"photo.jpg", "photo.png", R"("note":"Part of the picture was missing: the file is cut short"})"},
      {"scan.tiff", "scan.png", R"("note":"Part of the picture was missing: the file is cut short"})"},
      {"whole.jpg", "whole.png", R"("note":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const QvRun r = run({"convert", c.source, "png"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The note closes the line of JSON, so the expected text includes the brace and the line feed.
    // A field added after it would fail here.
    EXPECT_TRUE(r.out.ends_with(std::string(c.note) + "\n")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(work_.path() / c.made));
  }
}

// The picture routes write files any reader takes back exactly: PNG keeps every sample
// of a lossless source and of a decoded JPEG; JPEG comes out at its size, smaller than
// the standard tables would code it.
TEST_F(QvCommandLine, PicturesConvertThroughPngAndJpegKeepingTheirSamples) {
  // Neither side is a multiple of 8: 301 is 37 blocks and 5 pixels, 203 is 25 blocks and 3, so a
  // JPEG of it has partly filled blocks at the edges.
  const image::Picture busy = convert::testing::busy_picture(301, 203);
  file("scan.tiff", bytes_of(image::encode_other_image(busy, "tiff").value()));
  file("photo.jpg", convert::testing::jpeg_photo());
  struct Case {
    const char* source;
    const char* target;
    const char* made;
  };
  // The order counts: the third and fourth cases take scan.png and photo.png, which the first and
  // second make.
  const Case cases[] = {{"scan.tiff", "png", "scan.png"}, {"photo.jpg", "png", "photo.png"},
                        {"scan.png", "jpg", "scan.jpg"}, {"photo.png", "tiff", "photo.tiff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const QvRun r = run({"convert", c.source, c.target});
    // Fatal, because later cases and the comparisons after the loop need the files made here.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(work_.path() / c.made));
  }
  const auto decoded = [&](const char* name) { return image::decode_image_file(work_.path() / name).value(); };
  EXPECT_EQ(decoded("scan.png").pixels, busy.pixels);
  EXPECT_EQ(decoded("photo.png").pixels, decoded("photo.jpg").pixels);
  // photo.tiff was made from photo.png, so equality with the JPEG covers two conversions in a row.
  EXPECT_EQ(decoded("photo.tiff").pixels, decoded("photo.jpg").pixels);
  // JPEG is lossy, so the dimensions and the file size are compared here, not the samples.
  const image::Picture jpeg = decoded("scan.jpg");
  EXPECT_EQ(jpeg.size(), busy.size());
  // The run was given no --quality. Its file is measured against the same picture coded directly
  // by encode_jpeg with 75.
  EXPECT_LT(fs::file_size(work_.path() / "scan.jpg"), image::encode_jpeg(busy, 75).value().size());
}

// Compress under a size target: Word, PowerPoint and Excel packages with photos and
// screenshots come in under the target, their other parts as they were.
TEST_F(QvCommandLine, OfficeFilesCompressUnderASizeTarget) {
  const std::string photo = bytes_of(image::encode_jpeg(convert::testing::busy_picture(640, 480), 95).value());
  const std::string screen =
      bytes_of(image::encode_png(image::testing::blocks(500, 400, image::Layout::Rgba)).value());
  const std::string noisy = bytes_of(image::encode_png(convert::testing::busy_picture(300, 220)).value());
  struct Case {
    const char* name;
    const char* part;  // the main part, which must come out unchanged
    const char* media;
  };
  const Case cases[] = {{"report.docx", "word/document.xml", "word/media/"},
                        {"deck.pptx", "ppt/presentation.xml", "ppt/media/"},
                        {"book.xlsx", "xl/workbook.xml", "xl/media/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not a real document part: compressing has to carry it over byte for byte, whatever it holds.
    const std::string main_part = std::string("<root>") + c.name + "</root>";
    zip::Writer writer;
    ASSERT_TRUE(writer.add("[Content_Types].xml", "<Types/>").ok());
    ASSERT_TRUE(writer.add(c.part, main_part).ok());
    // Stored without zip compression, so the package is about as large as its three pictures
    // together and has to be shrunk through them.
    ASSERT_TRUE(writer.add(std::string(c.media) + "image1.jpeg", photo, {zip::Method::Stored, 0, {}}).ok());
    ASSERT_TRUE(writer.add(std::string(c.media) + "image2.png", screen, {zip::Method::Stored, 0, {}}).ok());
    ASSERT_TRUE(writer.add(std::string(c.media) + "image3.png", noisy, {zip::Method::Stored, 0, {}}).ok());
    const std::string package = bytes_of(writer.finish().value());
    const fs::path source = file(c.name, package);
    // A third of the package in whole KB, rounded down twice: 900,000 bytes would give 878 KB and
    // then 292, a limit of 299,008 bytes.
    const std::uint64_t target_kb = package.size() / 1024 / 3;
    // A separate folder, because the result has the same name and extension as its source.
    const fs::path saved = work_.path() / "small";
    fs::create_directories(saved);
    // substr(1) drops the dot, so .docx is passed as docx. Naming the source's own format as the
    // target is what asks for compression.
    const QvRun r = run({"convert", source.string(), fs::path(c.name).extension().string().substr(1), "--max-kb",
                         std::to_string(target_kb), "--save-dir", saved.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The note must be null and the quality must not be: the run has to report the quality it
    // settled on for the target.
    EXPECT_NE(r.out.find(R"("note":null)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(R"("quality":null)"), std::string::npos) << r.out;
    const std::string result = read_file(saved / c.name);
    EXPECT_LE(result.size(), target_kb * 1024);
    base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(result.begin(), result.end()));
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive->read_string(c.part, 1 << 20).value(), main_part);
    // The picture keeps its entry name, by which the relationships in a real package would refer
    // to it.
    EXPECT_TRUE(archive->find(std::string(c.media) + "image1.jpeg").has_value());
  }
}

// PDF to Word keeps every word a reader of the PDF gets, and gives a document with a note
// for a PDF without text; a PDF that can't be read keeps its message.
TEST_F(QvCommandLine, PdfToWordKeepsTheWordsAndPicturesOfEveryPdf) {
  namespace pw = convert::pdf_word::testing;
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<std::string> words;  // in document order
    const char* note;
    std::size_t pictures;
  };
  // Cells of a row are expected with a tab between them and paragraphs with a line feed, the form
  // in which the loop below rebuilds the text.
  const std::vector<Case> cases = {
      {"type3.pdf", pw::type3_page({"pixels", 42, "[1 0 0 1 0 0]", 1, 12.0 / 42, true}, {"Quarterly figures rose"}),
       {"Type 3 text follows\nQuarterly figures rose\nThe end"}, R"("note":null)", 0},
      {"table.pdf", pw::shaded_table_page(),
       {"Region\tTotal sales", "North\tRecord year", "South\tClipped figures", "Phone\tTEL: 35 99748"},
       R"("note":null)", 0},
      {"pictures.pdf", pw::picture_page(), {},
       R"("note":"No text was found in this PDF: the document holds its pictures only")", 2},
      {"blank.pdf", pw::one_page_pdf({"", ""}), {}, R"("note":"No text was found in this PDF: its pages are empty")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file(c.name, c.pdf);
    const QvRun r = run({"convert", c.name, "docx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.note), std::string::npos) << r.out;
    const std::string docx = read_file(work_.path() / fs::path(c.name).replace_extension(".docx"));
    const std::string xml = pw::entry_text(std::vector<std::uint8_t>(docx.begin(), docx.end()), "word/document.xml");
    // The runs' text, a line feed after each paragraph.
    std::string text;
    // A plain scan over the opening tags with the prefix w, not a parser. It moves on by one
    // character each time, so nested tags are met as well.
    for (std::size_t at = xml.find("<w:"); at != std::string::npos; at = xml.find("<w:", at + 1)) {
      // The character after the t matters: w:tab and w:tbl begin alike and must not pass for a
      // text element.
      if (xml.compare(at, 5, "<w:t ") == 0 || xml.compare(at, 5, "<w:t>") == 0) {
        const std::size_t from = xml.find('>', at) + 1;
        // Attributes are skipped by looking for the end of the tag. Entities are not decoded, so
        // expected words with an ampersand would have to be given in their escaped form.
        text += xml.substr(from, xml.find("</w:t>", from) - from);
      } else if (xml.compare(at, 6, "<w:tab") == 0) {
        text += '\t';
      }
      // The line feed is added when the next paragraph opens, and only once there is text, so
      // empty paragraphs at the start give none. A paragraph tag with attributes is not matched.
      if (xml.compare(at, 7, "<w:p><w") == 0 && !text.empty()) text += '\n';
    }
    std::size_t at = 0;
    for (const std::string& words : c.words) {
      // Searching on from the last hit makes the order count: words that stand earlier in the
      // document than the ones before them are not found.
      at = text.find(words, at);
      ASSERT_NE(at, std::string::npos) << words << " in " << text;
    }
    std::size_t pictures = 0;
    for (std::size_t p = xml.find("<w:drawing>"); p != std::string::npos; p = xml.find("<w:drawing>", p + 1)) ++pictures;
    EXPECT_EQ(pictures, c.pictures);
  }
  // A password that is not the empty one: no reader opens it without.
  std::string locked = pw::one_page_pdf({"", ""});
  // Puts an encryption dictionary beside /Root: 14 is the length of the text replaced, whose
  // closing brackets come back at the end of the new one. /O and /U have 64 hex digits, 32 bytes
  // each.
  locked.replace(locked.find("/Root 1 0 R >>"), 14,
                 "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" +
                     std::string(64, '2') + "> /P -4 >> /ID [<00112233445566778899AABBCCDDEEFF> "
                     "<00112233445566778899AABBCCDDEEFF>] >>");
  const struct {
    const char* name;
    std::string pdf;
    const char* message;
  } unreadable[] = {
      {"damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog",
       "PDF to Word failed for damaged.pdf: Couldn't open this PDF (it may be damaged or password-protected).\n"},
      {"locked.pdf", locked,
       "PDF to Word failed for locked.pdf: The file is encrypted or password-protected: remove the password to "
       "convert it.\n"},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    file(c.name, c.pdf);
    const QvRun r = run({"convert", c.name, "docx"});
    EXPECT_EQ(r.status, 1);
    // Joining the two outputs checks in one comparison that the message is there and that nothing
    // else was printed on either.
    EXPECT_EQ(r.out + r.err, c.message);
    // A failed run must not leave a file, not even an empty one, under the name its result would
    // have had.
    EXPECT_FALSE(fs::exists(work_.path() / fs::path(c.name).replace_extension(".docx")));
  }
}

}  // namespace
}  // namespace qv::app
