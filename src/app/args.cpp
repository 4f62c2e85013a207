/*
 * Looks up one key of a command's JSON arguments, checks its type and returns the value or an
 * error text naming the key and the command. The public readers share one course: find gives a
 * pointer or null, a missing key becomes an error or an empty optional, and a value of the wrong
 * kind is put into words by describe. All failures go through invalid_args_text, so they share one
 * wording.
 */
#include "app/args.h"

namespace qv::app {
namespace {

using Json = nlohmann::json;

// How a value of the wrong type is named in the reason.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "unit value";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // With the default handler dump throws on invalid UTF-8; replace substitutes the bad bytes, so
    // building an error text cannot fail on them.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

// Integers built in memory are signed even when not negative; parsed ones are unsigned.
bool is_non_negative(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Arguments that are not an object, null included, count as having no keys, so a required key is
// then reported as missing. The pointer refers into args and lives no longer than it.
const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

base::Error missing(std::string_view command, std::string_view key) {
  return base::fail(invalid_args_text(
      key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
}

base::Error wrong_type(std::string_view command, std::string_view key, const Json& value, std::string_view expected) {
  return base::fail(
      invalid_args_text(key, command, "invalid type: " + describe(value) + ", expected " + std::string(expected)));
}

}  // namespace

// A convert call without its path gives: invalid args `path` for command `convert`: command
// convert missing required key path.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

base::Result<bool> bool_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return missing(command, key);
  if (!value->is_boolean()) return wrong_type(command, key, *value, "a boolean");
  return value->get<bool>();
}

base::Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return missing(command, key);
  if (!value->is_string()) return wrong_type(command, key, *value, "a string");
  return value->get<std::string>();
}

base::Result<std::optional<std::uint64_t>> optional_u64_arg(const Json& args, std::string_view command,
                                                            std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
  // The sign is checked before the conversion, because a negative number read as unsigned would
  // wrap to a huge one.
  if (is_non_negative(*value)) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
  // An integer reaching this point is negative: -5 is an invalid value, while 1.5 or a string
  // falls through to an invalid type.
  if (value->is_number_integer()) {
    return base::fail(invalid_args_text(key, command, "invalid value: " + describe(*value) + ", expected u64"));
  }
  return wrong_type(command, key, *value, "u64");
}

base::Result<std::optional<std::uint8_t>> optional_u8_arg(const Json& args, std::string_view command,
                                                          std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::uint8_t>();
  // Compared at 64 bits before narrowing: 255 passes, while 300 would become 44 if cast first and
  // is refused as an invalid value instead. 80.0 is a float in JSON and is refused as a wrong
  // type.
  if (is_non_negative(*value) && value->get<std::uint64_t>() <= 255) {
    return std::optional<std::uint8_t>(static_cast<std::uint8_t>(value->get<std::uint64_t>()));
  }
  if (value->is_number_integer()) {
    return base::fail(invalid_args_text(key, command, "invalid value: " + describe(*value) + ", expected u8"));
  }
  return wrong_type(command, key, *value, "u8");
}

}  // namespace qv::app
