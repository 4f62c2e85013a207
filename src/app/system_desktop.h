// The desktop of a real session: the file manager and the default browser.
#pragma once

#include "app/shell.h"

namespace qv::app {

class SystemDesktop final : public Desktop {
 public:
  void reveal(const std::filesystem::path& path) override;
  base::Result<void> open_uri(const std::string& uri) override;
};

}  // namespace qv::app
