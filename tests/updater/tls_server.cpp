/*
 * Starts a Python HTTPS server as a child process and keeps it for the object's lifetime. The
 * constructor writes the script, has openssl make a key and certificate, spawns python3 with its
 * stdout on a pipe, and reads the chosen port from there. That port is the one sign of success:
 * until it is known it stays 0, and each failure adds a test failure and leaves it so. The
 * destructor ends the child and reaps it.
 */
#include "tls_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

extern char** environ;

namespace qv::updater::testing {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(30);

// Binding to port 0 lets the kernel pick a free port, which is printed only once the socket
// listens and is wrapped in TLS. The flush is needed because Python buffers stdout when it is a
// pipe. realpath resolves ".." and links before the prefix test, so a path leading out of the root
// gets a 404.
constexpr const char* kServerScript = R"PY(
import http.server, os, ssl, sys
root, cert, key = sys.argv[1:4]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        rel = self.path.split("?")[0].lstrip("/")
        full = os.path.realpath(os.path.join(root, rel))
        if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(full, "rb") as f:
            data = f.read()
        cut = full.endswith(".cut")
        self.send_response(200)
        self.send_header("Content-Length", str(len(data) * 2 if cut else len(data)))
        if cut:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
        if cut:
            self.close_connection = True

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

TlsServer::TlsServer(const std::filesystem::path& folder) : root_(folder / "www"), cert_(folder / "cert.pem") {
  std::filesystem::create_directories(root_);
  const std::filesystem::path key = folder / "key.pem";
  const std::filesystem::path script = folder / "server.py";
  std::ofstream(script) << kServerScript;
  // Clients match the host in the URL against subjectAltName, so it must name the same address as
  // url() does.
  const int made = run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                       "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                       key.string() + "' -out '" + cert_.string() + "' 2>/dev/null");
  if (made != 0) {
    ADD_FAILURE() << "openssl could not make the certificate";
    return;
  }
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // These strings must outlive the spawn call, because argv only points into them.
  const std::string root = root_.string(), cert = cert_.string(), key_path = key.string(), py = script.string();
  std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(py.c_str()),
                             const_cast<char*>(root.c_str()), const_cast<char*>(cert.c_str()),
                             const_cast<char*>(key_path.c_str()), nullptr};
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling some
    // other process.
    pid_ = -1;
    ADD_FAILURE() << "python3 could not start";
    return;
  }
  // Wait for the port line, within the deadline.
  std::string line;
  const auto until = std::chrono::steady_clock::now() + kStartDeadline;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // The parent has closed its write end, so a script that dies early gives end of file here
    // instead of using up the deadline.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // An empty line gives 0, so a timeout, an early exit and a read error all end as "no port". pid_
  // stays set, and the destructor still stops the child.
  port_ = std::atoi(line.c_str());
  if (port_ == 0) ADD_FAILURE() << "the test server did not announce its port";
}

TlsServer::~TlsServer() {
  // kill() with 0 or -1 would reach a whole process group or more, so only a real child may get
  // past this line.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string TlsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace qv::updater::testing
