#include "convert/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/utf8.h"
#include "convert/read_file.h"
#include "convert/security.h"

namespace qv::convert {

base::Result<std::string> read_text_file_lossy(const std::filesystem::path& path) {
  if (auto size_ok = check_file_size(path, kMaxSourceBytes, "Text"); !size_ok) return std::move(size_ok).take_error();
  base::Result<std::string> bytes = read_whole_file(path);
  if (!bytes) return std::move(bytes).take_error();
  std::string text = base::decode_utf8_lossy(*bytes);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(text).starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace qv::convert
