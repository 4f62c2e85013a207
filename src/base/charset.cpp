#include "base/charset.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>

namespace qv::base {

std::optional<std::string> decode_charset_to_utf8(std::string_view bytes, std::string_view charset) {
  if (charset.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  const std::string name(charset);
  // Opened here first: the string constructor would quietly fall back on an unknown name.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> known(ucnv_open(name.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status) || !known) return std::nullopt;
  const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), known.get(), status);
  if (U_FAILURE(status) || text.isBogus()) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace qv::base
