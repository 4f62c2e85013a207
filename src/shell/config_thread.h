// Builds the application context on a thread of its own with an 8 MiB stack, and waits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "base/result.h"
#include "ui/app_config.h"

namespace qv::shell {

inline constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

enum class ConfigFailure { cannot_start, failed_inside };

struct ConfigError {
  ConfigFailure failure;
  std::string message;
};

// `make` runs on the new thread; a failure inside it (an exception) is reported, not thrown.
std::variant<ui::AppContext, ConfigError> make_context_on_thread(const std::function<ui::AppContext()>& make);

}  // namespace qv::shell
