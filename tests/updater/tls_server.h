// A loopback HTTPS server for the tests: python3's http.server behind TLS with a
// self-signed certificate for 127.0.0.1 made with openssl. Files under `root()` are
// served by path; a file whose name ends ".cut" is sent with twice its real length
// announced, and the connection then closes: a download cut short.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qv::updater::testing {

class TlsServer {
 public:
  // Fails the calling test (and leaves `ok()` false) when the server cannot start.
  explicit TlsServer(const std::filesystem::path& folder);
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  ~TlsServer();

  bool ok() const { return port_ != 0; }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& certificate() const { return cert_; }
  std::string url(const std::string& path) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path cert_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace qv::updater::testing
