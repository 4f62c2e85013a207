// The page <-> shell wire format: the JSON messages the page posts to the handler "qv"
// and the scripts the shell evaluates to answer, to send events and to report drops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace qv::shell {

inline constexpr std::string_view kHandlerName = "qv";
inline constexpr std::string_view kAppPrefix = "qv://app/";

struct InvokeMessage {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args;  // an object, or null for none
};

struct PluginMessage {
  std::uint64_t id = 0;
  std::string plugin;
  std::string op;
  nlohmann::json args;
};

using Message = std::variant<InvokeMessage, PluginMessage>;

// Reads one posted message; the error says what is wrong with it (for standard error).
base::Result<Message> parse_message(std::string_view text);

// Whether `uri` lies on the app's own origin.
bool is_app_uri(std::string_view uri);

// `payload` is the JSON answer when `ok`, else the error text.
std::string reply_script(std::uint64_t id, bool ok, const nlohmann::ordered_json& payload);
std::string event_script(std::string_view name, const nlohmann::json& payload);

enum class DropKind { enter, over, drop, leave };
std::string drop_script(DropKind kind, const std::vector<std::filesystem::path>& paths, int x, int y);

// The local paths of a text/uri-list selection; other schemes are left out.
std::vector<std::filesystem::path> paths_of_uri_list(const std::vector<std::string>& uris);

// JSON text that is safe whatever the bytes inside (invalid UTF-8 becomes U+FFFD).
std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace qv::shell
