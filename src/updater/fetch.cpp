/*
 * Downloads one HTTPS resource into memory with a size limit, progress reports and cancellation.
 * Fetcher::get sets up a curl handle and a Transfer, then blocks in easy_perform while on_data and
 * on_progress work on that Transfer. A callback can only stop the transfer by its return value, so
 * it leaves the reason in the Transfer or the cancel flag, and get turns it into a message
 * afterwards.
 */
#include "updater/fetch.h"

#include <memory>

#include "updater/curl_library.h"

namespace qv::updater {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than this for this long has stalled.
constexpr long kLowSpeedBytes = 64;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;

// Cleanup goes through the loaded function table, so the deleter has to carry a pointer to it.
struct CurlDeleter {
  const CurlLibrary* lib = nullptr;
  void operator()(CURL* c) const { lib->easy_cleanup(c); }
};

// State shared by get and the curl callbacks, which receive it as a void pointer. Its pointers are
// borrowed and must stay valid until easy_perform returns.
struct Transfer {
  const CurlLibrary* lib = nullptr;
  CURL* curl = nullptr;
  std::uint64_t max_bytes = 0;
  const FetchProgress* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::vector<unsigned char> body;
  bool started = false;
  bool too_large = false;
};

// Reports the start at most once, whether on_data or get comes first. The length is negative when
// the server announced none, and is then passed on as no value.
void announce(Transfer& t) {
  if (t.started) return;
  t.started = true;
  curl_off_t length = -1;
  t.lib->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.progress->started) t.progress->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before the bytes are stored, so the body never exceeds the limit: with a limit of 100
  // and 90 bytes held, a chunk of 20 is refused whole.
  if (t.body.size() + n > t.max_bytes) {
    t.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  announce(t);
  t.body.insert(t.body.end(), reinterpret_cast<unsigned char*>(data), reinterpret_cast<unsigned char*>(data) + n);
  if (t.progress->chunk) t.progress->chunk(n);
  return n;
}

// curl also calls this while no data arrives, so a cancel takes effect during a stall. A nonzero
// result aborts the transfer; a total of 0 means the length is not known.
int on_progress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.cancel != nullptr && t.cancel->load()) return 1;
  if (total > 0 && static_cast<std::uint64_t>(total) > t.max_bytes) {
    t.too_large = true;
    return 1;
  }
  return 0;
}

}  // namespace

Fetcher::Fetcher(std::optional<std::filesystem::path> ca_file) : ca_file_(std::move(ca_file)) {}

base::Result<std::vector<unsigned char>> Fetcher::get(const std::string& url, std::uint64_t max_bytes,
                                                      const FetchProgress& progress,
                                                      const std::atomic<bool>* cancel) const {
  if (!url.starts_with("https://")) return base::fail("Refused a download that is not over HTTPS: " + url);
  const auto library = curl_library();
  if (!library) return base::fail(library.error());
  const CurlLibrary& lib = *library.value();
  const std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init(), CurlDeleter{&lib});
  if (!curl) return base::fail("The download library could not start");
  Transfer t{&lib, curl.get(), max_bytes, &progress, cancel, {}, false, false};
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are held to HTTPS as well, since the prefix check above sees only the first address.
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = ca_file_ ? ca_file_->string() : std::string();
  if (ca_file_) lib.easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  // Keeps curl from using signals for its timeouts, which would be a problem in a program with
  // several threads.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  lib.easy_setopt(c, CURLOPT_USERAGENT, "Quintavellora-updater");
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  lib.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // Progress callbacks are off by default; without this on_progress would not run and `cancel`
  // would have no effect.
  lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = lib.easy_perform(c);
  // Tested first because a size stop made by a callback otherwise looks like a write error or an
  // abort. The shift gives whole units of 1048576 bytes: 104857600 >> 20 is 100.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return base::fail("The download is larger than " + std::to_string(max_bytes >> 20) + " MB");
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && cancel != nullptr && cancel->load()) {
    return base::fail("The download was cancelled");
  }
  if (code == CURLE_PARTIAL_FILE) return base::fail("The download ended early: " + url);
  if (code != CURLE_OK) {
    // curl does not fill the error buffer for every failure, hence the fallback to its general
    // text for the code.
    return base::fail("Download of " + url + " failed: " + (error[0] != '\0' ? std::string(error) : lib.easy_strerror(code)));
  }
  long status = 0;
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error such as 404 still counts as a successful transfer for curl, so the status needs
  // its own check. Progress may already have been reported for the body of such an answer.
  if (status != 200) return base::fail("Download of " + url + " failed: the server answered " + std::to_string(status));
  announce(t);  // an empty body still starts
  return std::move(t.body);
}

}  // namespace qv::updater
