/*
 * Turns the page's posted JSON into typed messages, and the shell's answers, events and drops into
 * scripts for the page. Parsing checks every field before it builds a message, so a receiver can
 * rely on an id in range and on args that are an object or null. The script builders pass their
 * data through one JSON writer, so that it lands in the script as a literal and not as code. Each
 * script first tests that its receiving function exists.
 */
#include "shell/protocol.h"

#include <glib.h>


#include "base/utf8.h"

namespace qv::shell {
namespace {

using Json = nlohmann::json;

// Ids are echoed back as JavaScript numbers, which are exact only up to 2^53.
constexpr std::uint64_t kMaxId = (std::uint64_t{1} << 53);

base::Result<std::uint64_t> id_of(const Json& message) {
  const auto it = message.find("id");
  if (it == message.end() || !it->is_number_integer()) return base::fail("the message has no integer id");
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > kMaxId) return base::fail("the message id is out of range");
  return it->get<std::uint64_t>();
}

// An empty text passes; only a missing member or another type fails.
base::Result<std::string> string_member(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return base::fail(std::string("the message has no text \"") + key + "\"");
  return it->get<std::string>();
}

// Missing args and an explicit null give the same null; an array or a plain value is refused.
base::Result<Json> args_of(const Json& message) {
  const auto it = message.find("args");
  if (it == message.end() || it->is_null()) return Json(nullptr);
  if (!it->is_object()) return base::fail("the message's args are not an object");
  return *it;
}

std::string_view drop_kind_name(DropKind kind) {
  switch (kind) {
    case DropKind::enter: return "enter";
    case DropKind::over: return "over";
    case DropKind::drop: return "drop";
    case DropKind::leave: return "leave";
  }
  // Reached only with a value outside the enumeration.
  return "leave";
}

}  // namespace

base::Result<Message> parse_message(std::string_view text) {
  // With exceptions off, broken text yields a discarded value, which the next line turns into an
  // error.
  const Json message = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return base::fail("the message is not a JSON object");
  auto id = id_of(message);
  if (!id) return std::move(id).take_error();
  auto kind = string_member(message, "kind");
  if (!kind) return std::move(kind).take_error();
  // Checked before the kind is looked at, so bad args fail a message of any kind.
  auto args = args_of(message);
  if (!args) return std::move(args).take_error();
  if (*kind == "invoke") {
    auto cmd = string_member(message, "cmd");
    if (!cmd) return std::move(cmd).take_error();
    return Message{InvokeMessage{*id, std::move(*cmd), std::move(*args)}};
  }
  if (*kind == "plugin") {
    auto plugin = string_member(message, "plugin");
    if (!plugin) return std::move(plugin).take_error();
    auto op = string_member(message, "op");
    if (!op) return std::move(op).take_error();
    return Message{PluginMessage{*id, std::move(*plugin), std::move(*op), std::move(*args)}};
  }
  return base::fail("unknown message kind \"" + *kind + "\"");
}

bool is_app_uri(std::string_view uri) { return uri.starts_with(kAppPrefix); }

// Writes compact text and leaves valid non-ASCII characters as they are. The library's default
// handler would throw on invalid UTF-8.
std::string to_json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Id 7 with ok and a null payload calls window.__qv_reply(7,true,null).
std::string reply_script(std::uint64_t id, bool ok, const nlohmann::ordered_json& payload) {
  // A page without the bridge module (or one being replaced) has no __qv_reply.
  return "typeof window.__qv_reply === 'function' && window.__qv_reply(" + std::to_string(id) + "," +
         (ok ? "true" : "false") + "," + to_json_text(payload) + ");";
}

// The name is written as JSON too, so a quote inside it cannot end the string early.
std::string event_script(std::string_view name, const nlohmann::json& payload) {
  return "typeof window.__qv_event === 'function' && window.__qv_event(" +
         to_json_text(nlohmann::ordered_json(std::string(name))) + "," + to_json_text(nlohmann::ordered_json(payload)) +
         ");";
}

// The two lists run in step: folders[i] tells whether paths[i] is a folder.
std::string drop_script(DropKind kind, const std::vector<std::filesystem::path>& paths, int x, int y) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The page cannot look at the disk: it learns here which of the paths are folders.
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const auto& p : paths) {
    list.push_back(base::decode_utf8_lossy(p.native()));
    std::error_code ec;
    // Asks about the real path, not the repaired text. A path that is gone or unreadable counts as
    // no folder instead of throwing.
    folders.push_back(std::filesystem::is_directory(p, ec));
  }
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["paths"] = std::move(list);
  payload["folders"] = std::move(folders);
  payload["position"] = nlohmann::ordered_json{{"x", x}, {"y", y}};
  return "typeof window.__qv_drop === 'function' && window.__qv_drop(\"" + std::string(drop_kind_name(kind)) + "\"," +
         to_json_text(payload) + ");";
}

std::vector<std::filesystem::path> paths_of_uri_list(const std::vector<std::string>& uris) {
  std::vector<std::filesystem::path> paths;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another host is no path on this machine.
    const bool local = host == nullptr || std::string_view(host) == "localhost";
    if (file != nullptr && local) paths.emplace_back(file);
    // Both strings belong to the caller, also when the path was not taken; g_free accepts null.
    g_free(file);
    g_free(host);
  }
  return paths;
}

}  // namespace qv::shell
