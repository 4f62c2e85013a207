// qv as a user types it: the command line's edges and the messages of files that cannot
// be converted, end to end through the built program and its conversion child.
#include <fcntl.h>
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
  int status = -1;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

QvRun qv(const std::vector<std::string>& args, const fs::path& data_home, const fs::path& cwd) {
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
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const std::string program = std::string(QV_BIN) + "/qv";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  QvRun run;
  // Small outputs only: neither pipe fills while the other is read.
  run.out = drain(out_pipe[0]);
  run.err = drain(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string bytes_of(const image::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string picture(std::string_view ext) {
  return bytes_of(image::encode_other_image(convert::testing::busy_picture(64, 48), ext).value());
}

class QvCommandLine : public ::testing::Test {
 protected:
  QvRun run(const std::vector<std::string>& args) { return qv(args, data_.path(), work_.path()); }
  fs::path file(const std::string& name, const std::string& bytes) {
    write_file(work_.path() / name, bytes);
    return work_.path() / name;
  }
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
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
  // Refused command lines convert nothing.
  EXPECT_EQ(names(), std::vector<std::string>{"photo.png"});
  // The edges of the ranges are taken.
  EXPECT_EQ(run({"convert", png, "jpg", "--quality", "100"}).status, 0);
  EXPECT_EQ(run({"convert", png, "jpg", "--quality", "0", "--max-kb", "1"}).status, 0);
}

// Sets a folder read-only for this process, root included (whom mode bits do not stop):
// the immutable flag where the file system has it.
class ReadOnlyFolder {
 public:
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
  ~ReadOnlyFolder() {
    if (flags_) set_flags(FS_IMMUTABLE_FL, false);
    ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return ok_; }

 private:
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
  std::optional<int> flags_;
  bool ok_ = false;
};

TEST_F(QvCommandLine, MessagesSayWhatIsWrongAndWhatToDo) {
  fs::create_directory(work_.path() / "reports.docx");
  // An XLSX as the program's own writer makes it, from a small table.
  const fs::path csv = file("table.csv", "name,amount\nbolts,12\n");
  ASSERT_EQ(run({"convert", csv.string(), "xlsx"}).status, 0);
  fs::rename(work_.path() / "table.xlsx", work_.path() / "table.xlsb");
  fs::remove(csv);
  file("broken.json", "{\n  \"rows\": [\n    {\"a\": 1},, {\"a\": 2}\n  ]\n}\n");
  const std::string bmp = picture("bmp");
  file("cut.bmp", bmp.substr(0, bmp.size() / 2));
  std::string webp = picture("webp");
  for (std::size_t i = 30; i < webp.size(); ++i) webp[i] = static_cast<char>(0xA5);
  file("smudged.webp", webp);

  struct Case {
    std::string source;
    std::string target;
    std::string message;
  };
  const std::string folder_name = work_.path().filename().string();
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
      {"holiday.png", "docx", "Cannot convert .png to .docx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " to " + c.target);
    const QvRun r = run({"convert", c.source, c.target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"broken.json", "cut.bmp", "reports.docx", "smudged.webp", "table.xlsb"}));

  // A folder that cannot take the result says so in the same form.
  const fs::path png = file("photo.png", picture("png"));
  const ReadOnlyFolder locked(work_.path() / "locked");
  if (locked.ok()) {
    const QvRun r = run({"convert", png.string(), "jpg", "--save-dir", (work_.path() / "locked").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("PNG to JPG failed for photo.png: Couldn't create the output file in " +
                                  (work_.path() / "locked").string() + ": "))
        << r.err;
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
  const Case cases[] = {
      {"photo.jpg", "photo.png", R"("note":"Part of the picture was missing: the file is cut short"})"},
      {"scan.tiff", "scan.png", R"("note":"Part of the picture was missing: the file is cut short"})"},
      {"whole.jpg", "whole.png", R"("note":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const QvRun r = run({"convert", c.source, "png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(std::string(c.note) + "\n")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(work_.path() / c.made));
  }
}

// The picture routes write files any reader takes back exactly: PNG keeps every sample
// of a lossless source and of a decoded JPEG; JPEG comes out at its size, smaller than
// the standard tables would code it.
TEST_F(QvCommandLine, PicturesConvertThroughPngAndJpegKeepingTheirSamples) {
  const image::Picture busy = convert::testing::busy_picture(301, 203);
  file("scan.tiff", bytes_of(image::encode_other_image(busy, "tiff").value()));
  file("photo.jpg", convert::testing::jpeg_photo());
  struct Case {
    const char* source;
    const char* target;
    const char* made;
  };
  const Case cases[] = {{"scan.tiff", "png", "scan.png"}, {"photo.jpg", "png", "photo.png"},
                        {"scan.png", "jpg", "scan.jpg"}, {"photo.png", "tiff", "photo.tiff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const QvRun r = run({"convert", c.source, c.target});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(work_.path() / c.made));
  }
  const auto decoded = [&](const char* name) { return image::decode_image_file(work_.path() / name).value(); };
  EXPECT_EQ(decoded("scan.png").pixels, busy.pixels);
  EXPECT_EQ(decoded("photo.png").pixels, decoded("photo.jpg").pixels);
  EXPECT_EQ(decoded("photo.tiff").pixels, decoded("photo.jpg").pixels);
  const image::Picture jpeg = decoded("scan.jpg");
  EXPECT_EQ(jpeg.size(), busy.size());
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
    const std::string main_part = std::string("<root>") + c.name + "</root>";
    zip::Writer writer;
    ASSERT_TRUE(writer.add("[Content_Types].xml", "<Types/>").ok());
    ASSERT_TRUE(writer.add(c.part, main_part).ok());
    ASSERT_TRUE(writer.add(std::string(c.media) + "image1.jpeg", photo, {zip::Method::Stored, 0, {}}).ok());
    ASSERT_TRUE(writer.add(std::string(c.media) + "image2.png", screen, {zip::Method::Stored, 0, {}}).ok());
    ASSERT_TRUE(writer.add(std::string(c.media) + "image3.png", noisy, {zip::Method::Stored, 0, {}}).ok());
    const std::string package = bytes_of(writer.finish().value());
    const fs::path source = file(c.name, package);
    const std::uint64_t target_kb = package.size() / 1024 / 3;
    const fs::path saved = work_.path() / "small";
    fs::create_directories(saved);
    const QvRun r = run({"convert", source.string(), fs::path(c.name).extension().string().substr(1), "--max-kb",
                         std::to_string(target_kb), "--save-dir", saved.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("note":null)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(R"("quality":null)"), std::string::npos) << r.out;
    const std::string result = read_file(saved / c.name);
    EXPECT_LE(result.size(), target_kb * 1024);
    base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(result.begin(), result.end()));
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive->read_string(c.part, 1 << 20).value(), main_part);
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
    for (std::size_t at = xml.find("<w:"); at != std::string::npos; at = xml.find("<w:", at + 1)) {
      if (xml.compare(at, 5, "<w:t ") == 0 || xml.compare(at, 5, "<w:t>") == 0) {
        const std::size_t from = xml.find('>', at) + 1;
        text += xml.substr(from, xml.find("</w:t>", from) - from);
      } else if (xml.compare(at, 6, "<w:tab") == 0) {
        text += '\t';
      }
      if (xml.compare(at, 7, "<w:p><w") == 0 && !text.empty()) text += '\n';
    }
    std::size_t at = 0;
    for (const std::string& words : c.words) {
      at = text.find(words, at);
      ASSERT_NE(at, std::string::npos) << words << " in " << text;
    }
    std::size_t pictures = 0;
    for (std::size_t p = xml.find("<w:drawing>"); p != std::string::npos; p = xml.find("<w:drawing>", p + 1)) ++pictures;
    EXPECT_EQ(pictures, c.pictures);
  }
  // A password that is not the empty one: no reader opens it without.
  std::string locked = pw::one_page_pdf({"", ""});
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
    EXPECT_EQ(r.out + r.err, c.message);
    EXPECT_FALSE(fs::exists(work_.path() / fs::path(c.name).replace_extension(".docx")));
  }
}

}  // namespace
}  // namespace qv::app
