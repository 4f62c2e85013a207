// The size check of security.h in a file of its own: every converter calls it, and the
// office helper, which links no PDF reader, must not take the PDF checks with it.
#include <system_error>

#include "convert/common/message.h"
#include "convert/guards/security.h"

namespace qv::convert::guards {

base::Result<void> check_file_size(const std::filesystem::path& path, std::uint64_t limit, std::string_view label) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return base::fail(ec.message());
  if (size > limit) {
    return base::fail(message("{} file size ({} MB) exceeds the safety limit of {} MB.", label,
                                  whole_mb(size), whole_mb(limit)));
  }
  return base::ok();
}

}  // namespace qv::convert::guards
