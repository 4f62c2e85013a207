// Reading a command's arguments with exact JSON types; nothing is converted. The error
// texts are those the page shows for a call the shell rejects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace qv::app {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

base::Result<bool> bool_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
base::Result<std::string> string_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
// Missing or null give nothing.
base::Result<std::optional<std::uint64_t>> optional_u64_arg(const nlohmann::json& args, std::string_view command,
                                                            std::string_view key);
base::Result<std::optional<std::uint8_t>> optional_u8_arg(const nlohmann::json& args, std::string_view command,
                                                          std::string_view key);

}  // namespace qv::app
