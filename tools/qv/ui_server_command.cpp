#include "ui_server_command.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/call.h"
#include "app/handler.h"
#include "app/main_loop.h"
#include "app/runtime.h"
#include "app/settings.h"
#include "app/setup.h"
#include "convert/job.h"
#include "child_job.h"
#include "ui/app_config.h"
#include "ui/asset.h"

namespace qv::tools {
namespace {

using nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
constexpr std::size_t kMaxIconBytes = 32 * 1024 * 1024;
constexpr int kSocketTimeoutSeconds = 30;

std::string dump(const OrderedJson& value) { return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

void print_line(std::string_view text) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// --- sockets ------------------------------------------------------------------------

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// --- HTTP ---------------------------------------------------------------------------

struct Request {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpError {
  int status;
  std::string text;
};

std::string_view status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

struct Response {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

bool send_response(int fd, const Response& r) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + std::string(status_text(r.status)) + "\r\n";
  head += "Content-Type: " + r.type + "\r\n";
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  return send_all(fd, head) && send_all(fd, r.body);
}

Response text_response(int status, std::string text) { return Response{status, "text/plain; charset=utf-8", std::move(text), {}}; }

Response json_response(const OrderedJson& value) { return Response{200, "application/json", dump(value), {}}; }

// Reads one request: the head up to 16 KiB, a body of Content-Length up to 1 MiB.
std::variant<Request, HttpError> read_request(int fd) {
  std::string data;
  std::size_t head_end = std::string::npos;
  char buffer[4096];
  while (head_end == std::string::npos) {
    if (data.size() > kMaxHeaderBytes) return HttpError{431, "request head too large"};
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HttpError{408, "timed out"};
    if (got <= 0) return HttpError{400, "connection closed"};
    data.append(buffer, static_cast<std::size_t>(got));
    head_end = data.find("\r\n\r\n");
  }
  if (head_end > kMaxHeaderBytes) return HttpError{431, "request head too large"};

  Request request;
  const std::string_view head(data.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t sp1 = request_line.find(' ');
  const std::size_t sp2 = request_line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1 || request_line.substr(sp2 + 1).substr(0, 5) != "HTTP/") {
    return HttpError{400, "bad request line"};
  }
  request.method = std::string(request_line.substr(0, sp1));
  const std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::size_t q = target.find('?');
  request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  if (request.path.empty() || request.path.front() != '/') return HttpError{400, "bad target"};

  while (line_end != std::string_view::npos && line_end < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end == std::string_view::npos ? head.size() - start : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return HttpError{400, "bad header"};
    request.headers[lower(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
  }
  if (!request.header("transfer-encoding").empty()) return HttpError{411, "chunked bodies are not taken"};

  std::size_t length = 0;
  if (const std::string text = request.header("content-length"); !text.empty()) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size()) return HttpError{400, "bad Content-Length"};
    if (length > kMaxBodyBytes) return HttpError{413, "body too large"};
  }
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HttpError{408, "timed out"};
    if (got <= 0) return HttpError{400, "connection closed"};
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  if (request.body.size() > length) request.body.resize(length);
  return request;
}

// --- events -------------------------------------------------------------------------

class EventHub {
 public:
  struct Subscriber {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> queue;
  };

  std::shared_ptr<Subscriber> subscribe() {
    auto subscriber = std::make_shared<Subscriber>();
    const std::lock_guard lock(mutex_);
    subscribers_.push_back(subscriber);
    return subscriber;
  }

  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
    const std::lock_guard lock(mutex_);
    std::erase(subscribers_, subscriber);
  }

  void publish(const std::string& message) {
    const std::lock_guard lock(mutex_);
    for (const auto& subscriber : subscribers_) {
      {
        const std::lock_guard inner(subscriber->mutex);
        subscriber->queue.push_back(message);
      }
      subscriber->ready.notify_one();
    }
  }

  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return subscribers_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

// --- what the tests steer -----------------------------------------------------------

// The dialogs' answers (a path, or nothing for a cancelled dialog) and the convert hold,
// which keeps conversion answers back until released so a test can see the running state.
class TestControls {
 public:
  TestControls()
      : open_(env_text("QV_UI_DIALOG_OPEN")),
        folder_(env_text("QV_UI_DIALOG_FOLDER")),
        image_(env_text("QV_UI_DIALOG_IMAGE")),
        offer_(initial_offer()) {}

  std::optional<std::string> open() { return read(open_); }
  std::optional<std::string> folder() { return read(folder_); }
  std::optional<std::string> image() { return read(image_); }

  void set_dialogs(const json& body) {
    const std::lock_guard lock(mutex_);
    const auto take = [&body](const char* key, std::optional<std::string>& slot) {
      if (!body.contains(key)) return;
      const json& v = body[key];
      if (v.is_string()) slot = v.get<std::string>();
      else slot.reset();
    };
    take("open", open_);
    take("folder", folder_);
    take("image", image_);
  }

  // The fake updater's offer: none (the updater is "not built"), or {version, notes,
  // fail}, where a null version means "no update" and `fail` names the call that fails.
  std::optional<json> offer() {
    const std::lock_guard lock(mutex_);
    return offer_;
  }

  void set_offer(const json& body) {
    const std::lock_guard lock(mutex_);
    if (body.value("available", true)) offer_ = body;
    else offer_.reset();
  }

  // True when the answer was kept back.
  bool hold_or_pass(std::function<void()> deliver) {
    const std::lock_guard lock(mutex_);
    if (!holding_) return false;
    held_.push_back(std::move(deliver));
    return true;
  }

  void set_hold(bool hold) {
    std::vector<std::function<void()>> release;
    {
      const std::lock_guard lock(mutex_);
      holding_ = hold;
      if (!hold) release.swap(held_);
    }
    for (auto& deliver : release) deliver();
  }

  std::size_t held() {
    const std::lock_guard lock(mutex_);
    return held_.size();
  }

 private:
  // QV_UI_UPDATE offers that version from the start (QV_UI_UPDATE_NOTES its notes).
  static std::optional<json> initial_offer() {
    const auto version = env_text("QV_UI_UPDATE");
    if (!version) return std::nullopt;
    json offer = {{"version", *version}};
    if (const auto notes = env_text("QV_UI_UPDATE_NOTES")) offer["notes"] = *notes;
    return offer;
  }

  std::optional<std::string> read(const std::optional<std::string>& slot) {
    const std::lock_guard lock(mutex_);
    return slot;
  }

  std::mutex mutex_;
  std::optional<std::string> open_;
  std::optional<std::string> folder_;
  std::optional<std::string> image_;
  std::optional<json> offer_;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
};

class ServerShell final : public app::Shell {
 public:
  ServerShell(EventHub& hub, TestControls& controls) : hub_(hub), controls_(controls) {}
  app::Window* main_window() override { return nullptr; }
  void emit(std::string_view event, const json& payload) override {
    OrderedJson message = OrderedJson::object();
    message["event"] = event;
    message["payload"] = OrderedJson(payload);
    hub_.publish(dump(message));
  }
  // The test server outlives a quit: the tests go on with the same page.
  void exit(int code) override { print_line("exit " + std::to_string(code)); }
  std::optional<std::filesystem::path> pick_folder() override { return as_path(controls_.folder()); }
  std::optional<std::filesystem::path> pick_image_file() override { return as_path(controls_.image()); }

 private:
  static std::optional<std::filesystem::path> as_path(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::filesystem::path(*text);
  }
  EventHub& hub_;
  TestControls& controls_;
};

class ServerDesktop final : public app::Desktop {
 public:
  void reveal(const std::filesystem::path& path) override { print_line("reveal " + path.string()); }
  base::Result<void> open_uri(const std::string& uri) override {
    print_line("open " + uri);
    return base::ok();
  }
};

// --- the server ---------------------------------------------------------------------

class Server {
 public:
  Server(app::LocalLoop& loop, app::App& app, EventHub& hub, TestControls& controls, std::uint16_t port)
      : loop_(loop), app_(app), hub_(hub), controls_(controls), port_(port), context_(ui::create_app_context()) {}

  void serve(Fd connection) {
    const int fd = connection.get();
    timeval timeout{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto read = read_request(fd);
    if (auto* error = std::get_if<HttpError>(&read)) {
      send_response(fd, text_response(error->status, error->text));
      return;
    }
    const Request& request = std::get<Request>(read);
    if (!host_ok(request.header("host"))) {
      send_response(fd, text_response(403, "wrong host"));
      return;
    }
    if (request.path == "/__qv/events") {
      if (request.method != "GET") send_response(fd, text_response(405, "GET only"));
      else stream_events(fd);
      return;
    }
    send_response(fd, route(request));
  }

 private:
  // Only this server's own address: a page elsewhere that resolves a name to 127.0.0.1
  // cannot talk to it.
  bool host_ok(const std::string& host) const {
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
  }

  // Calls that change things come from this server's page only, as JSON (which a form
  // on another site cannot send without asking first).
  std::optional<Response> refuse_post(const Request& request) const {
    if (request.method != "POST") return text_response(405, "POST only");
    if (lower(request.header("content-type")).rfind("application/json", 0) != 0) {
      return text_response(415, "JSON only");
    }
    const std::string origin = request.header("origin");
    const std::string port = ":" + std::to_string(port_);
    if (!origin.empty() && origin != "http://127.0.0.1" + port && origin != "http://localhost" + port) {
      return text_response(403, "wrong origin");
    }
    return std::nullopt;
  }

  Response route(const Request& request) {
    const std::string& path = request.path;
    if (path.rfind("/__qv/", 0) == 0) {
      if (path == "/__qv/icon") return icon(request);
      if (path == "/__qv/test/subscribers") return json_response(OrderedJson{{"count", hub_.count()}});
      if (path == "/__qv/test/held") return json_response(OrderedJson{{"count", controls_.held()}});
      if (auto refused = refuse_post(request)) return *refused;
      const json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
      if (!body.is_object()) return text_response(400, "the body is not a JSON object");
      if (path == "/__qv/invoke") return invoke(body);
      if (path == "/__qv/plugin") return plugin(body);
      if (path == "/__qv/test/dialog") {
        controls_.set_dialogs(body);
        return json_response(OrderedJson{{"ok", true}});
      }
      if (path == "/__qv/test/update") {
        controls_.set_offer(body);
        return json_response(OrderedJson{{"ok", true}});
      }
      if (path == "/__qv/test/hold") {
        controls_.set_hold(body.value("hold", false));
        return json_response(OrderedJson{{"ok", true}});
      }
      return text_response(404, "not found");
    }
    if (request.method != "GET" && request.method != "HEAD") return text_response(405, "GET only");
    const auto found = ui::asset(path);
    if (!found) return text_response(404, "not found");
    Response r;
    r.type = std::string(found->mime);
    if (request.method == "GET") {
      r.body.assign(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size());
    }
    if (r.type.rfind("text/html", 0) == 0) r.headers.emplace_back("Content-Security-Policy", ui::csp_text(context_));
    return r;
  }

  static OrderedJson answer_json(const app::Answer& answer) {
    OrderedJson out = OrderedJson::object();
    out["ok"] = answer.ok;
    if (answer.ok) out["answer"] = answer.value;
    else out["error"] = answer.value.is_string() ? answer.value : OrderedJson(dump(answer.value));
    return out;
  }

  // Runs the call on the main loop, as the window does, and waits for its answer.
  Response invoke(const json& body) {
    if (!body.contains("cmd") || !body["cmd"].is_string()) return text_response(400, "no cmd");
    std::string name = body["cmd"].get<std::string>();
    json args = body.contains("args") ? body["args"] : json::object();
    auto promise = std::make_shared<std::promise<app::Answer>>();
    auto answered = promise->get_future();
    const bool holdable = name == "convert";
    app::Reply reply = [this, promise, holdable](app::Answer answer) {
      auto shared = std::make_shared<app::Answer>(std::move(answer));
      auto deliver = [promise, shared] { promise->set_value(std::move(*shared)); };
      if (!holdable || !controls_.hold_or_pass(deliver)) deliver();
    };
    loop_.post([this, name = std::move(name), args = std::move(args), reply = std::move(reply)]() mutable {
      app::Call call{name, std::move(args), reply};
      if (!app::invoke_handler(app_, call)) reply(app::Answer::failure(app::command_not_found_text(name)));
    });
    return json_response(answer_json(answered.get()));
  }

  Response plugin(const json& body) {
    const std::string name = body.value("plugin", "");
    const std::string op = body.value("op", "");
    const auto ok = [](OrderedJson value) { return json_response(OrderedJson{{"ok", true}, {"answer", std::move(value)}}); };
    const auto fail = [](std::string text) { return json_response(OrderedJson{{"ok", false}, {"error", std::move(text)}}); };
    if (name == "dialog" && op == "open") {
      const auto path = controls_.open();
      return ok(path ? OrderedJson(*path) : OrderedJson(nullptr));
    }
    if (name == "app" && op == "version") return ok(context_.identity.version);
    if (name == "updater") return updater(op);
    if (name == "process" && op == "restart") {
      print_line("restart");
      return ok(nullptr);
    }
    return fail("Unknown plug-in call " + name + "." + op);
  }

  // A stand-in for the updater plug-in: answers from the test's offer, announces a
  // 4,000,000-byte download in four chunks, and lets the hold keep the download back.
  Response updater(const std::string& op) {
    const auto ok = [](OrderedJson value) { return json_response(OrderedJson{{"ok", true}, {"answer", std::move(value)}}); };
    const auto fail = [](std::string text) { return json_response(OrderedJson{{"ok", false}, {"error", std::move(text)}}); };
    const auto offer = controls_.offer();
    if (!offer) return fail(std::string(ui::kUpdatesNotSetUp));
    if (offer->value("fail", std::string()) == op) return fail("the test made " + op + " fail");
    const json& version = offer->contains("version") ? (*offer)["version"] : json(nullptr);
    if (op == "check") {
      if (!version.is_string()) return ok(nullptr);
      OrderedJson answer = {{"version", version.get<std::string>()}};
      if (offer->contains("notes")) answer["notes"] = OrderedJson((*offer)["notes"]);
      return ok(answer);
    }
    if (op == "download") {
      const auto note = [this](OrderedJson payload) {
        OrderedJson message = OrderedJson::object();
        message["event"] = "update-download";
        message["payload"] = std::move(payload);
        hub_.publish(dump(message));
      };
      note({{"kind", "started"}, {"total", 4000000}});
      for (int i = 0; i < 4; ++i) note({{"kind", "progress"}, {"chunk", 1000000}});
      auto promise = std::make_shared<std::promise<void>>();
      auto released = promise->get_future();
      auto deliver = [promise] { promise->set_value(); };
      if (!controls_.hold_or_pass(deliver)) deliver();
      released.wait();
      print_line("downloaded");
      return ok(nullptr);
    }
    if (op == "install") {
      print_line("install " + (version.is_string() ? version.get<std::string>() : std::string()));
      return ok(nullptr);
    }
    return fail("Unknown plug-in call updater." + op);
  }

  Response icon(const Request& request) {
    if (request.method != "GET") return text_response(405, "GET only");
    const auto path = app::custom_icon_path();
    if (!path) return text_response(404, "no icon");
    std::ifstream in(*path, std::ios::binary);
    if (!in) return text_response(404, "no icon");
    std::string bytes;
    bytes.resize(kMaxIconBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxIconBytes) return text_response(413, "icon too large");
    return Response{200, "image/png", std::move(bytes), {}};
  }

  void stream_events(int fd) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 500\n\n";
    if (!send_all(fd, head)) return;
    const auto subscriber = hub_.subscribe();
    for (;;) {
      std::deque<std::string> batch;
      {
        std::unique_lock lock(subscriber->mutex);
        subscriber->ready.wait_for(lock, std::chrono::seconds(10), [&] { return !subscriber->queue.empty(); });
        batch.swap(subscriber->queue);
      }
      std::string out;
      for (const std::string& message : batch) out += "data: " + message + "\n\n";
      // A comment line when idle finds out whether the page is still there.
      if (out.empty()) out = ": idle\n\n";
      if (!send_all(fd, out)) break;
    }
    hub_.unsubscribe(subscriber);
  }

  app::LocalLoop& loop_;
  app::App& app_;
  EventHub& hub_;
  TestControls& controls_;
  std::uint16_t port_;
  ui::AppContext context_;
};

std::optional<std::uint16_t> parse_port(std::span<char*> args) {
  if (args.size() != 2 || std::string_view(args[0]) != "--port") return std::nullopt;
  const std::string_view text(args[1]);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int run_ui_server(std::span<char*> args) {
  const auto requested = parse_port(args);
  if (!requested) {
    std::fputs("usage: qv ui-server --port N   (0 picks a free port)\n", stderr);
    return 2;
  }

  // Signals are taken by one thread; every other thread starts with them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) {
    std::perror("qv ui-server: socket");
    return 1;
  }
  const int yes = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(*requested);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 64) != 0) {
    std::perror("qv ui-server: bind");
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  EventHub hub;
  TestControls controls;
  ServerShell shell(hub, controls);
  ServerDesktop desktop;
  app::LocalLoop loop;
  app::Runtime runtime(loop);
  app::App application(shell, desktop, runtime, app::current_program_paths(), convert_in_child());
  // The widget's start-up minus the clean-up of old files, which is no business of a test.
  app::setup_app(application, [] {});
  Server server(loop, application, hub, controls, port);

  bool stop = false;
  std::thread([&loop, &stop, signals] {
    int received = 0;
    sigwait(&signals, &received);
    loop.post([&stop] { stop = true; });
  }).detach();
  std::thread([&server, fd = listener.get()] {
    for (;;) {
      const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
        return;
      }
      std::thread([&server, connection] { server.serve(Fd(connection)); }).detach();
    }
  }).detach();

  print_line("qv ui-server listening on http://127.0.0.1:" + std::to_string(port) + "/");
  loop.run_until([&stop] { return stop; });
  print_line("qv ui-server stopped");
  // Connection threads may still sit in a read; leave without unwinding under them.
  std::_Exit(0);
}

}  // namespace qv::tools
