/*
 * Converts bytes to UTF-8 through ICU in two stages, first to UTF-16 and then to UTF-8. Any
 * failure, including ICU not being available, gives nothing instead of partial text.
 */
#include "base/charset.h"

#include <limits>
#include <memory>

#include "base/icu_library.h"

namespace qv::base {

std::optional<std::string> decode_charset_to_utf8(std::string_view bytes, std::string_view charset) {
  // ICU takes lengths as int32_t, so longer input is refused before the casts below.
  if (charset.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return std::nullopt;
  // The converter needs a terminated string, which a string_view does not promise.
  const std::string name(charset);
  // Opened here first: an unknown name must fail rather than fall back on a default.
  UErrorCode status = U_ZERO_ERROR;
  const auto closer = [icu](UConverter* c) { icu->converter_close(c); };
  const std::unique_ptr<UConverter, decltype(closer)> known(icu->converter_open(name.c_str(), &status), closer);
  if (U_FAILURE(status) || !known) return std::nullopt;
  const auto length = static_cast<int32_t>(bytes.size());
  // Asked for its length first: a byte may give two UTF-16 units.
  const int32_t needed = icu->converter_to_uchars(known.get(), nullptr, 0, bytes.data(), length, &status);
  // The overflow status is expected here: the call had no room and only reported the length.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  // ICU calls return at once when handed a failed status, so it is cleared before each real
  // conversion.
  status = U_ZERO_ERROR;
  icu->converter_to_uchars(known.get(), text.data(), needed, bytes.data(), length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes 4 bytes for 2
  // units. Ten units reserve 30 bytes, and the rest is trimmed after the conversion.
  std::string out(text.size() * 3, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  icu->str_to_utf8(out.data(), static_cast<int32_t>(out.size()), &written, text.data(),
                   static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace qv::base
