#include "updater/updater.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <iterator>
#include <memory>

#include "signing.h"
#include "tls_server.h"
#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/service.h"

namespace qv::updater {
namespace {

namespace fs = std::filesystem;
using testing::KeyPair;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old program\n";
constexpr std::string_view kNewProgram = "#!/bin/sh\necho new program 0.3.0\n";
constexpr std::string_view kComment = "timestamp:1700000000\tfile:quintavellora.gz";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, std::string_view data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::vector<unsigned char> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// One update server for the whole suite; each test publishes under its own folder.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qv-updater-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = new fs::path(pattern);
    server_ = new testing::TlsServer(*folder_);
    key_ = new KeyPair(testing::make_key_pair());
  }
  static void TearDownTestSuite() {
    // The server goes first, since it serves files from the folder removed below. The error_code
    // form of remove_all keeps a failed cleanup from throwing.
    delete server_;
    delete key_;
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
  }

  void SetUp() override {
    // A server that failed to start is reported by each test here, before anything is published.
    ASSERT_TRUE(server_->ok());
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterized tests contain slashes, which would turn one folder into several.
    for (char& c : name_) {
      if (c == '/') c = '_';
    }
    program_dir_ = *folder_ / "installed" / name_;
    program_ = program_dir_ / "quintavellora";
    write_file(program_, kOldProgram);
    fs::permissions(program_, fs::perms(0755));
  }

  struct Release {
    std::string version = "0.3.0";
    std::string archive = testing::gzip(kNewProgram);
    std::string signature;  // made from `archive` with the suite's key when empty
    std::string file = "quintavellora-0.3.0.gz";
    bool announce_size = true;
  };

  // Publishes `release` and answers the manifest's address.
  std::string publish(Release release) {
    const fs::path dir = server_->root() / name_;
    write_file(dir / release.file, release.archive);
    // Signing happens only here, after the test has changed the archive, so a damaged archive
    // still gets a valid signature unless the test supplies its own.
    if (release.signature.empty()) release.signature = testing::base64(testing::sign(*key_, release.archive, kComment));
    write_manifest(dir, release);
    return server_->url(name_ + "/quintavellora/latest.json");
  }

  void write_manifest(const fs::path& dir, const Release& r) {
    // The signature goes into the JSON as it stands, so it must need no escaping or be escaped
    // already. Base64 needs none; a plain minisign text does, because of its line breaks and tab.
    std::string entry = "{\"url\": \"" + server_->url(name_ + "/" + r.file) + "\", \"format\": \"gzip\", ";
    if (r.announce_size) entry += "\"size\": " + std::to_string(r.archive.size()) + ", ";
    entry += "\"signature\": \"" + r.signature + "\"}";
    write_file(dir / "quintavellora" / "latest.json",
               "{\"version\": \"" + r.version + "\", \"notes\": \"- Faster\\n- Smaller\", \"pub_date\": "
               "\"2025-01-31T12:00:00Z\", \"platforms\": {\"" + std::string(current_platform()) + "\": " + entry + "}}");
  }

  Updater updater(const std::string& endpoint, std::string pubkey = {}) {
    // An empty `pubkey` stands for the suite's key, so a test that wants an unusable key has to
    // pass something non-empty. The installed version is 0.2.5 here, which the versions on offer
    // are measured against.
    Config config{endpoint, pubkey.empty() ? testing::configured_key(*key_) : std::move(pubkey), "0.2.5", program_};
    return Updater(std::move(config), [this]() -> base::Result<void> {
      ++restarts_;
      return base::ok();
    }, server_->certificate());
  }

  // The program is the old one, with nothing left beside it.
  void expect_untouched() {
    EXPECT_EQ(read_file(program_), kOldProgram);
    // The one entry is the program itself; a leftover temporary file or a new folder would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_), fs::directory_iterator()), 1);
    EXPECT_EQ(restarts_, 0);
  }

  // Check, download and install; answers the first failure.
  std::string update(Updater& u) {
    auto found = u.check();
    if (!found) return found.error();
    // A check can succeed and still offer nothing, for example for an older version; the reason is
    // then in `note`, and it is returned like an error.
    if (!found->offer) return found->note;
    auto package = u.download(*found->offer);
    if (!package) return package.error();
    auto installed = u.install(*package);
    // An empty string means that every step succeeded.
    return installed ? std::string() : installed.error();
  }

  static fs::path* folder_;
  static testing::TlsServer* server_;
  static KeyPair* key_;
  std::string name_;
  fs::path program_dir_;
  fs::path program_;
  // Starts at 0 for each test, because GoogleTest builds a new fixture object for each one.
  int restarts_ = 0;
};

fs::path* UpdaterTest::folder_ = nullptr;
testing::TlsServer* UpdaterTest::server_ = nullptr;
KeyPair* UpdaterTest::key_ = nullptr;

TEST_F(UpdaterTest, GoodUpdateInstallsAndRequestsTheRestart) {
  Release release;
  const std::size_t size = release.archive.size();
  Updater u = updater(publish(release));
  auto found = u.check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->offer);
  EXPECT_EQ(found->offer->version, "0.3.0");
  EXPECT_EQ(found->offer->notes, "- Faster\n- Smaller");

  std::optional<std::uint64_t> total;
  int starts = 0;
  std::uint64_t received = 0;
  // The start callback must come exactly once and before any data, which the byte callback checks
  // on each call. The pieces must add up to the archive's compressed size.
  FetchProgress progress{[&](std::optional<std::uint64_t> t) {
                           ++starts;
                           total = t;
                         },
                         [&](std::uint64_t n) {
                           EXPECT_EQ(starts, 1);
                           received += n;
                         }};
  auto package = u.download(*found->offer, progress);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(total, size);
  EXPECT_EQ(received, size);
  EXPECT_EQ(read_file(program_), kOldProgram) << "a download alone installs nothing";

  auto installed = u.install(*package);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(program_), kNewProgram);
  // The new file must end up with the mode SetUp gave the old one, or the program could not be
  // started again.
  EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(restarts_, 1);
}

TEST_F(UpdaterTest, PrehashedSignatureInPlainTextVerifies) {
  Release release;
  release.signature = testing::sign(*key_, release.archive, kComment, true);
  // The manifest is JSON: the text's line breaks and tabs are escaped there.
  std::string escaped;
  // The signature is sent as text and not as base64, so the manifest has to carry its control
  // characters as JSON escapes. Being non-empty, it is left alone by publish().
  for (const char c : release.signature) {
    escaped += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
  }
  release.signature = escaped;
  release.announce_size = false;
  Updater u = updater(publish(release));
  EXPECT_EQ(update(u), "");
  EXPECT_EQ(read_file(program_), kNewProgram);
  EXPECT_EQ(restarts_, 1);
}

TEST_F(UpdaterTest, EachBadUpdateInstallsNothingAndSaysSo) {
  const KeyPair other = testing::make_key_pair();
  const std::string archive = testing::gzip(kNewProgram);
  const std::string good_sig = testing::sign(*key_, archive, kComment);
  std::string altered_comment = good_sig;
  // Both strings are 11 characters long, so only one digit changes: 1700000000 becomes 2700000000.
  // The signature over the archive still holds, which leaves the one covering the trusted comment
  // to catch it.
  altered_comment.replace(altered_comment.find("timestamp:1"), 11, "timestamp:2");

  struct Case {
    std::string label;
    Release release;
    std::string pubkey;  // empty: the suite's key
    std::string says;
  };
  Release bad_sig;
  // Made with the right key but over other bytes, so the key matches and only the content check
  // can refuse it.
  bad_sig.signature = testing::base64(testing::sign(*key_, testing::gzip("something else"), kComment));
  Release wrong_key;
  wrong_key.signature = testing::base64(testing::sign(other, archive, kComment));
  Release comment;
  comment.signature = testing::base64(altered_comment);
  Release truncated;
  // The ".cut" ending makes the server announce twice the real length. With no size in the
  // manifest, that header is the only length that disagrees with what arrives.
  truncated.file = "quintavellora-0.3.0.gz.cut";
  truncated.announce_size = false;
  Release short_of_size;
  // The server sends this half with a correct length and the manifest gives no size, so nothing
  // but the signature of the whole archive shows that bytes are lacking.
  short_of_size.archive = archive.substr(0, archive.size() / 2);
  short_of_size.signature = testing::base64(good_sig);
  short_of_size.announce_size = false;
  Release downgrade;
  downgrade.version = "0.2.4";
  Release same;
  same.version = "0.2.5";
  Release damaged;  // signed as it is, but not a whole gzip stream
  // A gzip stream ends in an 8-byte trailer, a CRC-32 and the length. Dropping 6 bytes leaves 2 of
  // them, so all the compressed data is there but its end cannot be checked. publish() signs these
  // bytes, so the refusal has to come from unpacking.
  damaged.archive = archive.substr(0, archive.size() - 6);
  Release unreadable;
  unreadable.version = "not-a-version";

  const std::vector<Case> cases = {
      {"bad signature", bad_sig, "", "not what was signed"},
      {"wrong key", wrong_key, "", "another key"},
      {"same key, other key file", Release{}, testing::configured_key(other), "another key"},
      {"altered trusted comment", comment, "", "trusted comment"},
      {"truncated download", truncated, "", "ended early"},
      {"shorter than signed", short_of_size, "", "not what was signed"},
      {"downgrade", downgrade, "", "0.2.4 on offer is not newer than the installed version 0.2.5"},
      {"same version", same, "", "not newer"},
      {"damaged archive", damaged, "", "unchanged"},
      {"unreadable version", unreadable, "", "unreadable version"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    // Each case publishes under its own folder, such as "bad0", but all share the one installed
    // program, so a case that changed it would also spoil those after it.
    name_ = "bad" + std::to_string(i);
    Updater u = updater(publish(c.release), c.pubkey);
    const std::string said = update(u);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    expect_untouched();
  }
}

TEST_F(UpdaterTest, ADowngradeOfferedDirectlyIsRefused) {
  Release release;
  release.version = "0.2.4";
  Updater u = updater(publish(release));
  // Built by hand to get past check(), which would not have offered this version. The archive and
  // its signature are genuine, so the version is the only ground for refusal.
  Offer offer{"0.2.4", "", "", server_->url(name_ + "/" + release.file), "gzip", std::nullopt,
              testing::base64(testing::sign(*key_, release.archive, kComment))};
  const auto package = u.download(offer);
  ASSERT_FALSE(package);
  EXPECT_NE(package.error().find("not newer"), std::string::npos);
  // Even a package put together by hand is not installed.
  const auto installed = u.install(Package{offer, bytes_of(release.archive)});
  ASSERT_FALSE(installed);
  expect_untouched();
}

TEST_F(UpdaterTest, TheServerMustProveItsIdentity) {
  const std::string endpoint = publish(Release{});
  // The configuration is put together here because updater() always passes the server's
  // certificate along.
  Config config{endpoint, testing::configured_key(*key_), "0.2.5", program_};
  // The system's store does not know the test's certificate.
  Updater u(config, [this]() -> base::Result<void> { return ++restarts_, base::ok(); });
  const auto found = u.check();
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("Download of"), std::string::npos) << found.error();

  // Nor does plain HTTP get through.
  config.endpoint = "http://127.0.0.1:1/quintavellora/latest.json";
  Updater plain(config, [] { return base::ok(); }, server_->certificate());
  const auto refused = plain.check();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not over HTTPS"), std::string::npos);
  expect_untouched();
}

TEST_F(UpdaterTest, NoConfiguredKeyRefusesEveryUpdate) {
  // A space and not an empty string, which updater() would replace with the suite's key.
  Updater u = updater(publish(Release{}), " ");
  EXPECT_NE(update(u).find("signing key is unusable"), std::string::npos);
  expect_untouched();
}

TEST_F(UpdaterTest, AFailedRestartIsReportedAfterTheInstall) {
  Config config{publish(Release{}), testing::configured_key(*key_), "0.2.5", program_};
  // The restart fails only after the files are in place, so the error must say that the update was
  // installed, and the new program stays.
  Updater u(config, [] { return base::Result<void>(base::fail("no display")); }, server_->certificate());
  EXPECT_NE(update(u).find("installed but the program couldn't restart: no display"), std::string::npos);
  EXPECT_EQ(read_file(program_), kNewProgram);
}

TEST_F(UpdaterTest, AnArchiveThatUnpacksTooLargeLeavesTheProgram) {
  // 4096 equal characters compress to far less than 1024 bytes, so the limit can only be exceeded
  // by the unpacked size.
  const std::string archive = testing::gzip(std::string(4096, 'x'));
  const auto done = install_program(bytes_of(archive), program_, 1024);
  ASSERT_FALSE(done);
  expect_untouched();
}

TEST_F(UpdaterTest, AMissingFolderLeavesNothingBehind) {
  // The archive is good and well within the limit; only the folder "gone" is lacking. Had the
  // installer created it, expect_untouched() would count a second entry.
  const auto done = install_program(bytes_of(testing::gzip(kNewProgram)), program_dir_ / "gone" / "quintavellora", 1 << 20);
  ASSERT_FALSE(done);
  expect_untouched();
}

// The main loop of the tests: posted work runs on the test's thread, in order.
class Loop {
 public:
  // The returned function keeps a pointer to this loop, so the loop must outlive whatever posts to
  // it. The test declares it before the service, which is therefore destroyed first.
  Service::Post post() {
    return [this](std::function<void()> work) {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      ready_.notify_one();
    };
  }
  // Runs posted work until `done` holds; false after the deadline.
  bool run_until(const std::function<bool()>& done) {
    // One deadline of 60 seconds covers the whole call, not each piece of work.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, until, [this] { return !queue_.empty(); })) return false;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      // The work runs without the lock, so it may post more work itself; the mutex is not
      // recursive and would otherwise deadlock.
      lock.unlock();
      work();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

TEST_F(UpdaterTest, TheServiceKeepsTheOfferAndTheDownloadForTheNextStep) {
  Loop loop;
  const std::string endpoint = publish(Release{});
  Service service(updater(endpoint), loop.post());

  std::optional<base::Result<bool>> refused;
  // The callback writes to a local variable, so the test must wait in run_until() before going on.
  // The optional shows whether an answer has come, the result inside it what the answer was.
  service.install("0.3.0", [&](base::Result<bool> r) { refused = std::move(r); });
  ASSERT_TRUE(loop.run_until([&] { return refused.has_value(); }));
  ASSERT_FALSE(*refused);
  EXPECT_NE(refused->error().find("has not been downloaded"), std::string::npos);

  std::optional<base::Result<std::optional<Offer>>> checked;
  service.check([&](base::Result<std::optional<Offer>> r) { checked = std::move(r); });
  ASSERT_TRUE(loop.run_until([&] { return checked.has_value(); }));
  ASSERT_TRUE(*checked) << checked->error();
  ASSERT_TRUE(checked->value());

  std::optional<base::Result<bool>> fetched;
  std::uint64_t received = 0;
  FetchProgress progress{[](std::optional<std::uint64_t>) {}, [&](std::uint64_t n) { received += n; }};
  service.download("0.4.0", progress, [&](base::Result<bool> r) { fetched = std::move(r); });
  ASSERT_TRUE(loop.run_until([&] { return fetched.has_value(); }));
  EXPECT_FALSE(*fetched) << "only the version on offer downloads";
  // Without the reset the next run_until() would see the old answer and return at once.
  fetched.reset();
  service.download("0.3.0", progress, [&](base::Result<bool> r) { fetched = std::move(r); });
  ASSERT_TRUE(loop.run_until([&] { return fetched.has_value(); }));
  ASSERT_TRUE(*fetched) << fetched->error();
  // `received` is counted over both download calls, so this also shows that the refused "0.4.0"
  // reported no bytes.
  EXPECT_EQ(received, Release{}.archive.size());
  EXPECT_EQ(read_file(program_), kOldProgram);

  std::optional<base::Result<bool>> installed;
  service.install("0.3.0", [&](base::Result<bool> r) { installed = std::move(r); });
  ASSERT_TRUE(loop.run_until([&] { return installed.has_value(); }));
  ASSERT_TRUE(*installed) << installed->error();
  EXPECT_EQ(read_file(program_), kNewProgram);
  EXPECT_EQ(restarts_, 1);
}

}  // namespace
}  // namespace qv::updater
