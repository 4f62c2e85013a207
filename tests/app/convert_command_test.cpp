/*
 * Exercises the convert command at two levels. In the first, a stub stands in for the conversion
 * job, so the tests can check what the command adds around it: status events, usage counts, option
 * parsing and the shape of answers and errors. In the second, the built qv program runs as a child
 * process on real files, and its exit status, standard output and the files it leaves are
 * examined. Both levels read stats.json from the fixture's data directory, because the child gets
 * the fixture's data home through XDG_DATA_HOME.
 */
#include "app/convert_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <stdexcept>

#include "app/usage_stats.h"
#include "app_fixture.h"
#include "image/encode.h"
#include "image/picture.h"
#include "../convert/loaded_libraries.h"
#include "../convert/pdf_fixture.h"

namespace qv::app {
namespace {

using nlohmann::json;
using testing::AppTest;
using testing::read_file;
using testing::write_file;

// Holds owning copies of one job call's arguments, since the job receives references and a
// string_view that need not outlive the call.
struct JobCall {
  std::filesystem::path source;
  std::optional<std::filesystem::path> save_dir;
  std::string target;
  std::optional<convert::CompressOptions> options;
};

// Replaces the conversion job with a stub that records its arguments and then throws, refuses or
// succeeds, in that order of precedence. A test sets throws_ or refusal_ before it invokes the
// command, as the job reads both without taking the lock.
class ConvertCommand : public AppTest {
 protected:
  ConvertCommand() {
    app_.set_convert_job([this](const std::filesystem::path& source, const std::optional<std::filesystem::path>& save_dir,
                                std::string_view target, const std::optional<convert::CompressOptions>& options)
                             -> base::Result<convert::ConvertOutput> {
      {
        const std::lock_guard lock(calls_mutex_);  // two jobs may run at once
        calls_.push_back({source, save_dir, std::string(target), options});
      }
      if (throws_) throw std::runtime_error("converter \"fell\" over");
      if (refusal_) return base::fail(*refusal_);
      // The output is the same whatever was asked for, so a test with target png still sees
      // /out/photo.jpg.
      return convert::ConvertOutput{"/out/photo.jpg", std::optional<std::string>("Target missed"), 1234, 80};
    });
  }

  // Returns the status texts in the order they were sent. An event with any other name fails the
  // test, but its text is still collected.
  std::vector<std::string> status_events() {
    std::vector<std::string> texts;
    for (const auto& [name, payload] : shell_.events) {
      EXPECT_EQ(name, "convert-status");
      texts.push_back(payload.get<std::string>());
    }
    return texts;
  }

  std::mutex calls_mutex_;
  std::vector<JobCall> calls_;
  bool throws_ = false;
  std::optional<std::string> refusal_;
};

// The answer and the stats file are compared as text, so key order and spacing are part of what is
// checked.
TEST_F(ConvertCommand, SuccessAnnouncesCountsAndAnswers) {
  const auto answer = invoke("convert", {{"path", "/in/photo.png"}, {"target", "jpg"}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.dump(), R"({"path":"/out/photo.jpg","bytes":1234,"quality":80,"note":"Target missed"})");
  EXPECT_EQ(status_events(), std::vector<std::string>{"Converting .png to .jpg\u2026"});
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"png>jpg":1})");
  EXPECT_TRUE(desktop_.revealed.empty());
}

// An upper-case TIF must come out as tiff in both the status text and the counter key, or one
// format would be counted under two names. The settings lock is held for a single statement and is
// free again before the command runs.
TEST_F(ConvertCommand, ExtensionIsNormalisedAndTheSaveFolderPassed) {
  { app_.settings().lock().value() = Settings{"/saved", false, true, true}; }
  ASSERT_TRUE(invoke("convert", {{"path", "/in/SCAN.TIF"}, {"target", "png"}})->ok);
  EXPECT_EQ(status_events(), std::vector<std::string>{"Converting .tiff to .png\u2026"});
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"tiff>png":1})");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].save_dir, std::filesystem::path("/saved"));
  EXPECT_EQ(desktop_.revealed, std::vector<std::filesystem::path>{"/out/photo.jpg"});
}

// Options exist as soon as one of the two keys has a value; null counts as absent. A missing
// quality becomes 100 while a missing maxKb stays empty, so {"maxKb": 500} gives 500 and 100, and
// {"quality": 0} gives no limit and 0. Zero is a value, not an absence, and 150 reaches the job
// unclamped.
TEST_F(ConvertCommand, CompressionOptions) {
  struct Case {
    json args;
    std::optional<std::uint64_t> max_kb;
    std::optional<std::uint8_t> quality;
    // True when the job must receive no options at all, as opposed to options with empty fields.
    bool none;
  };
  const std::vector<Case> cases = {
      {{{"maxKb", nullptr}, {"quality", nullptr}}, {}, {}, true},
      {json::object(), {}, {}, true},
      {{{"maxKb", 500}}, 500, 100, false},
      {{{"quality", 0}}, {}, 0, false},
      {{{"quality", 150}, {"maxKb", 0}}, 0, 150, false},
      {{{"maxKb", 18446744073709551615u}}, 18446744073709551615u, 100, false},
  };
  for (const Case& c : cases) {
    // All cases share one fixture, so earlier calls are dropped to let the size check and
    // calls_[0] refer to this case.
    calls_.clear();
    json args = c.args;
    args["path"] = "/in/a.png";
    args["target"] = "compress";
    ASSERT_TRUE(invoke("convert", args)->ok) << args.dump();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(!calls_[0].options.has_value(), c.none) << args.dump();
    if (calls_[0].options) {
      EXPECT_EQ(calls_[0].options->max_kb, c.max_kb) << args.dump();
      EXPECT_EQ(calls_[0].options->quality, c.quality) << args.dump();
    }
  }
}

// The seeded file must come back unchanged: a raised count or a new key would both alter its text.
// A source without an extension leaves a bare dot in the status.
TEST_F(ConvertCommand, FailureSendsFailedAndCountsNothing) {
  write_file(data_file("stats.json"), R"({"png>pdf":7})");
  refusal_ = "This conversion isn't supported";
  EXPECT_EQ(error_of("convert", {{"path", "/in/noext"}, {"target", "pdf"}}), "This conversion isn't supported");
  EXPECT_EQ(status_events(), (std::vector<std::string>{"Converting . to .pdf\u2026", "failed"}));
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"png>pdf":7})");
}

// An exception from the job must become an error answer instead of ending the program. The part
// between "task " and " panicked" is left unchecked, and the quotes inside the exception's text
// must come back escaped.
TEST_F(ConvertCommand, JobThatFailsUnexpectedlyIsAJoinFailure) {
  throws_ = true;
  const std::string error = error_of("convert", {{"path", "/in/a.png"}, {"target", "jpg"}});
  EXPECT_TRUE(error.starts_with("task ")) << error;
  EXPECT_TRUE(error.ends_with(R"( panicked with message "converter \"fell\" over")")) << error;
  EXPECT_EQ(status_events(), (std::vector<std::string>{"Converting .png to .jpg\u2026", "failed"}));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "stats.json"));
}

// Both calls are handed over before the loop runs, so the second does not wait for the first one's
// answer. A count of 2 shows that neither update of the stats file overwrote the other.
TEST_F(ConvertCommand, TwoCallsBothStartAtOnce) {
  std::vector<Answer> answers;
  for (int i = 0; i < 2; ++i) {
    Call call{"convert", {{"path", "/in/a.png"}, {"target", "jpg"}}, [&answers](Answer a) { answers.push_back(a); }};
    ASSERT_TRUE(invoke_handler(app_, call));
  }
  loop_.run_until([&answers] { return answers.size() == 2; });
  EXPECT_TRUE(answers[0].ok && answers[1].ok);
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"png>jpg":2})");
}

// The headless driver, on a real picture.
struct ToolRun {
  // Stays -1 when no pipe could be made, and is also -1 when a signal ended the child; a normal
  // exit gives 0 to 255.
  int status = -1;
  std::string out;
};

// Runs qv with its standard output on a pipe, reads until end of file and only then waits for the
// exit status. Waiting first could hang, because a child that fills the pipe blocks until someone
// reads. Standard error is not captured.
ToolRun run_qv(const std::vector<std::string>& args, const std::filesystem::path& data_home,
              bool detect_leaks = false) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  // The child must never return into the test framework: it either becomes qv or leaves through
  // _exit with 127.
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    if (detect_leaks) ::setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    const std::string qv = std::string(QV_BIN) + "/qv";
    // The pointers borrow from qv and args, which stay alive until execv replaces the process.
    // execv also needs the closing null pointer.
    std::vector<char*> argv{const_cast<char*>(qv.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(qv.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent's copy of the write end has to be closed by now; while it stayed open, read would
  // never report end of file.
  ToolRun run;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Only text ended by a newline counts as a line, and empty lines are kept: "a\n\nb" gives "a" and
// "", and the unfinished "b" is dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

// Runs the real program. Sources live in work_, and without a save folder the output lands there
// too, beside its source.
class InvokeTool : public AppTest {
 protected:
  std::filesystem::path write_png() {
    image::Picture picture = image::blank_picture(8, 6, image::Layout::Rgb);
    // The bytes wrap modulo 256, for instance 37 * 7 = 259 is stored as 3, which gives a picture
    // that is not one flat colour.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
    const auto png = image::encode_png(picture);
    EXPECT_TRUE(png);
    const auto path = work_.path() / "photo.png";
    write_file(path, std::string(png->begin(), png->end()));
    return path;
  }
  testing::TempDir work_;
};

// The invoke form prints one line per event and then a final line with the answer, which this test
// takes apart.
TEST_F(InvokeTool, ConvertsCountsAndAnswers) {
  const auto png = write_png();
  const ToolRun run = run_qv({"invoke", "convert", json{{"path", png.string()}, {"target", "jpg"}}.dump()},
                         data_home_.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const auto lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "event convert-status \"Converting .png to .jpg\u2026\"");
  ASSERT_TRUE(lines[1].starts_with("answer ")) << lines[1];
  // Skips the seven characters of "answer " to reach the JSON.
  const json answer = json::parse(lines[1].substr(7));
  const std::filesystem::path out = answer["path"].get<std::string>();
  EXPECT_EQ(out.parent_path(), work_.path());
  EXPECT_EQ(out.extension(), ".jpg");
  EXPECT_EQ(answer["bytes"].get<std::uint64_t>(), std::filesystem::file_size(out));
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"png>jpg":1})");
}

// A refusal still announces the conversion first, then sends "failed", and only then prints the
// error; the exit status is 1.
TEST_F(InvokeTool, RefusedPairFailsAndLeavesTheCountsAlone) {
  const auto png = write_png();
  write_file(data_file("stats.json"), R"({"png>pdf":3})");
  const ToolRun run = run_qv({"invoke", "convert", json{{"path", png.string()}, {"target", "docx"}}.dump()},
                         data_home_.path());
  EXPECT_EQ(run.status, 1);
  const auto lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "event convert-status \"Converting .png to .docx\u2026\"");
  EXPECT_EQ(lines[1], "event convert-status \"failed\"");
  EXPECT_TRUE(lines[2].starts_with("error \"")) << lines[2];
  EXPECT_EQ(read_file(data_dir() / "stats.json"), R"({"png>pdf":3})");
}

// What a converter notes about its result comes back from the conversion's child: a
// workbook of two sheets to CSV, and a picture Compress had to make smaller.
TEST_F(InvokeTool, TheResultsNoteReachesTheAnswer) {
  // Works on a copy, so that the output is written to the temporary folder and not among the
  // fixtures.
  std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES) / "tables" / "sheet.xlsx", work_.path() / "Book1.xlsx");
  image::Picture noise = image::blank_picture(120, 80, image::Layout::Rgb);
  std::uint32_t seed = 7;
  // A fixed seed gives the same noise on every run; the 32-bit product wraps, and the top byte is
  // used, 204 for the first one. PNG packs such bytes hardly at all, so scaling is what is left to
  // make the file smaller.
  for (std::uint8_t& p : noise.pixels) p = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  const auto png = image::encode_png(noise);
  ASSERT_TRUE(png);
  write_file(work_.path() / "noise.png", std::string(png->begin(), png->end()));

  const struct {
    const char* source;
    const char* target;
    const char* note;  // a regular expression
  } cases[] = {
      {"Book1.xlsx", "csv", "Only the first sheet was exported; this workbook has 2 sheets"},
      {"noise.png", "png", "Scaled down: 120×80 became ([0-9]+)×([0-9]+) pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string path = (work_.path() / c.source).string();
    const ToolRun run = run_qv({"invoke", "convert", json{{"path", path}, {"target", c.target}}.dump()}, data_home_.path());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const json answer = json::parse(lines[1].substr(7));
    ASSERT_TRUE(answer["note"].is_string()) << lines[1];
    const std::string note = answer["note"].get<std::string>();
    std::smatch m;
    // The whole note has to match, not just a part of it. The match refers into note, which is why
    // that is a named variable that outlives m.
    ASSERT_TRUE(std::regex_match(note, m, std::regex(c.note))) << note;
    // Size 3 means the full match plus two groups, which only the scaling pattern has.
    if (m.size() == 3) {
      // The note names the size the picture was given.
      const std::string out = read_file(answer["path"].get<std::string>());
      // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
      // each. Width therefore sits at 16 and height at 20, and both end by byte 24.
      ASSERT_GE(out.size(), 24u);
      // Reads a big-endian number as decimal text: bytes 0, 0, 0, 80 give "80". The casts to
      // unsigned keep a byte of 128 or more from being sign-extended over the higher ones.
      const auto be32 = [&](std::size_t at) {
        return std::to_string(static_cast<std::uint8_t>(out[at]) << 24 | static_cast<std::uint8_t>(out[at + 1]) << 16 |
                              static_cast<std::uint8_t>(out[at + 2]) << 8 | static_cast<std::uint8_t>(out[at + 3]));
      };
      EXPECT_EQ(m[1].str(), be32(16));
      EXPECT_EQ(m[2].str(), be32(20));
    }
    // `qv convert` answers with the same record.
    const ToolRun plain = run_qv({"convert", path, c.target}, data_home_.path());
    ASSERT_EQ(plain.status, 0) << plain.out;
    // Here the record is the entire output, with no event line or "answer " prefix, so it is
    // parsed as it stands.
    EXPECT_EQ(json::parse(plain.out)["note"], note) << plain.out;
  }
}

// A save folder given to the driver must be there; one that exists takes the output.
TEST_F(InvokeTool, ConvertWritesIntoAnExistingSaveFolderAndRefusesAMissingOne) {
  const auto png = write_png();
  const auto out_dir = work_.path() / "out";
  std::filesystem::create_directory(out_dir);
  const ToolRun saved = run_qv({"convert", png.string(), "jpg", "--save-dir", out_dir.string()}, data_home_.path());
  EXPECT_EQ(saved.status, 0) << saved.out;
  EXPECT_TRUE(std::filesystem::exists(out_dir / "photo.jpg")) << saved.out;

  // Asks for bmp this time, so the jpg from the first run cannot be mistaken for output of this
  // one.
  const ToolRun missing =
      run_qv({"convert", png.string(), "bmp", "--save-dir", (work_.path() / "gone").string()}, data_home_.path());
  EXPECT_NE(missing.status, 0);
  // The program must not fall back to writing beside the source when the folder is missing.
  EXPECT_FALSE(std::filesystem::exists(work_.path() / "photo.bmp")) << missing.out;
}

// A page drawn with a font that is not embedded goes through fontconfig, whose own leak
// must not turn a finished conversion into a failed run of the sanitized driver.
TEST_F(InvokeTool, PageImagesOfTextExitCleanlyWithLeakChecks) {
  // The stream's /Length is computed from this string, so the text can be edited without breaking
  // the PDF.
  const std::string content = "BT /F1 24 Tf 20 40 Td (Hello) Tj ET";
  const auto pdf = work_.path() / "hello.pdf";
  write_file(pdf, convert::testing::make_pdf({
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>",
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                  }));
  // The last argument turns on leak detection in the child, where a reported leak would make the
  // exit status nonzero.
  const ToolRun run = run_qv({"convert", pdf.string(), "png"}, data_home_.path(), true);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(std::filesystem::exists(work_.path() / "hello.png")) << run.out;
}

// A stop signal to qv ends the conversion's child and takes the staging file with it; qv
// itself then goes by the same signal.
TEST_F(InvokeTool, AStoppedConversionLeavesNoStagingFile) {
  std::string csv = "name,amount,when\n";
  // Thousands of rows keep the conversion busy long enough for the polling below to catch its
  // staging file.
  for (int r = 0; r < 20'000; ++r) csv += "item " + std::to_string(r) + "," + std::to_string(r * 7) + ",2024-01-02\n";
  const auto source = work_.path() / "big.csv";
  write_file(source, csv);
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // Forks directly because run_qv returns only after the program has ended, while this test
    // needs the process id during the run.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
      const std::string qv = std::string(QV_BIN) + "/qv";
      ::execl(qv.c_str(), qv.c_str(), "convert", source.c_str(), "pdf", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Staging files are recognised by their name prefix, in the folder where the output would go.
    const auto staged = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
        if (entry.path().filename().string().starts_with(".zamq-")) return true;
      }
      return false;
    };
    bool seen = false;
    // Polls every 50 ms for at most 600 rounds, about 30 seconds, and stops as soon as the file
    // shows up.
    for (int wait = 0; wait < 600 && !seen; ++wait) {
      seen = staged();
      if (!seen) ::usleep(50'000);
    }
    ASSERT_TRUE(seen);
    ::kill(pid, sig);
    // Waiting comes before the file checks, so they see the folder as qv left it. The cleanup must
    // be complete by the time qv is gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by the signal itself is required; an ordinary exit with some error code would not
    // pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(staged());
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "big.pdf"));
  }
}

// `qv convert` only starts the helper: qv maps none of the libraries of the office package
// and the picture codecs, which took most of its start-up; the other commands run in
// qv-tools, which has them.
TEST(QvProgram, ConvertStartsWithoutTheConvertersLibraries) {
  const std::string qv = qv::test_support::loaded_libraries(std::filesystem::path(QV_BIN) / "qv");
  const std::string tools = qv::test_support::loaded_libraries(std::filesystem::path(QV_BIN) / "qv-tools");
  // Guards the checks that follow: an empty listing would contain none of the libraries and let
  // them pass for nothing.
  ASSERT_NE(qv.find("libc.so"), std::string::npos) << qv;
  // ICU is loaded when a text first needs more than ASCII: the extension's case is ASCII.
  for (const char* library : {"libfreetype", "libfontconfig", "libtiff", "libpng", "libjpeg", "libgumbo", "libicuuc"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(qv.find(library), std::string::npos);
  }
  // The reading holds: the tools load the codecs qv leaves out.
  for (const char* library : {"libpng", "libjpeg"}) {
    SCOPED_TRACE(library);
    EXPECT_NE(tools.find(library), std::string::npos);
  }
}

// Exit status 1 means the command was unknown or failed, while 2 is for a first argument the
// program does not know. Command names are case-sensitive, so "Convert" is not found.
TEST_F(InvokeTool, UnknownCommandAndArgumentErrors) {
  ToolRun run = run_qv({"invoke", "Convert", "{}"}, data_home_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error \"Command Convert not found\"\n");
  run = run_qv({"invoke", "set_always_on_top", "{}"}, data_home_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "error \"invalid args `enable` for command `set_always_on_top`: command set_always_on_top missing "
            "required key enable\"\n");
  // The arguments may be left out for a command that needs none. Nothing has been saved in this
  // data home, so the defaults come back.
  run = run_qv({"invoke", "get_settings"}, data_home_.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "answer " + settings_to_json(Settings{}) + "\n");
  run = run_qv({"Invoke"}, data_home_.path());
  EXPECT_EQ(run.status, 2);
  // Only standard output is captured, so this says that nothing is printed there.
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace qv::app
