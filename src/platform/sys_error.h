// The outcome of one operating-system call: success, or its errno with the system's text.
#pragma once

#include <cerrno>
#include <string>

namespace qv::platform {

// The system's own text for an errno value ("No such file or directory").
std::string error_text(int code);

class [[nodiscard]] SysStatus {
 public:
  SysStatus() = default;
  static SysStatus from_errno(int code) { return SysStatus(code); }
  static SysStatus last_error() { return SysStatus(errno); }

  bool ok() const noexcept { return code_ == 0; }
  explicit operator bool() const noexcept { return ok(); }
  int code() const noexcept { return code_; }
  bool already_exists() const noexcept { return code_ == EEXIST; }
  bool not_found() const noexcept { return code_ == ENOENT; }
  std::string message() const { return error_text(code_); }

 private:
  explicit SysStatus(int code) : code_(code) {}
  int code_ = 0;
};

}  // namespace qv::platform
