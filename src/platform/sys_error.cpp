#include "platform/sys_error.h"

#include <cstring>

namespace qv::platform {

std::string error_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string(buffer);
}

}  // namespace qv::platform
