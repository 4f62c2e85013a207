#include "base/charset.h"

#include <unicode/ucnv.h>

#include <limits>
#include <memory>

namespace qv::base {

std::optional<std::string> decode_charset_to_utf8(std::string_view bytes, std::string_view charset) {
  if (charset.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
    return std::nullopt;
  }
  const std::string name(charset);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(name.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status) || !from) return std::nullopt;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("utf-8", &status), &ucnv_close);
  if (U_FAILURE(status) || !to) return std::nullopt;
  if (bytes.empty()) return std::string();
  // A byte of a single-byte set can grow to at most three UTF-8 bytes, a multi-byte
  // sequence never beyond four per input byte.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                 nullptr, nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace qv::base
