#include "convert/common/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::convert {
namespace {

template <class Container>
base::Result<Container> read_all(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::fail(platform::error_text(errno));
  if (S_ISDIR(st.st_mode)) return base::fail(platform::error_text(EISDIR));
  Container out;
  // The size is a hint only: the file may grow or shrink while it is read. One byte
  // over it lets the read that finds the end land without moving the whole buffer.
  out.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 0);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() + 65536);
    const ssize_t got = ::read(fd.get(), out.data() + used, out.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::fail(platform::error_text(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.resize(used);
  return out;
}

}  // namespace

base::Result<std::string> read_whole_file(const std::filesystem::path& path) { return read_all<std::string>(path); }

base::Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
  return read_all<std::vector<std::uint8_t>>(path);
}

}  // namespace qv::convert
