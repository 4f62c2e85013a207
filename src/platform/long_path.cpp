#include "platform/long_path.h"

#include <algorithm>

namespace qv::platform {
namespace {

constexpr std::size_t kLongPathUnits = 240;

bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// Absolute in the Windows sense: C:\ or C:/, a UNC share, or a verbatim or device path.
bool is_windows_absolute(std::u16string_view path) {
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == u':' && is_separator(path[2])) return true;
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

}  // namespace

std::u16string windows_long_path(std::u16string_view path) {
  std::u16string out(path);
  if (path.size() < kLongPathUnits || !is_windows_absolute(path) || path.starts_with(u"\\\\?\\")) {
    return out;
  }
  std::replace(out.begin(), out.end(), u'/', u'\\');
  if (out.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + out.substr(2);
  return u"\\\\?\\" + out;
}

}  // namespace qv::platform
