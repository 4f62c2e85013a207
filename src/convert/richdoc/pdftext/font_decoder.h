// How the strings shown with one PDF font become text: through the font's ToUnicode map
// where it gives a code, else through its simple encoding and the glyph names.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/richdoc/pdftext/cmap_reader.h"

namespace qv::convert::richdoc {

// Each stream a font carries decodes to at most this much.
inline constexpr std::uint64_t kMaxFontMapBytes = 33'554'432;

class FontDecoder {
 public:
  // `font` is a font dictionary; `label` names it in failures ("font F1 of page 2").
  // Fails only when a stream it needs cannot be decoded.
  static base::Result<FontDecoder> read(QPDFObjectHandle font, const std::string& label);

  // Appends the UTF-8 text of a shown string; a code without text gives U+FFFD.
  void append_text(std::string_view bytes, std::string& out) const;

 private:
  enum class CodeLengths { one_byte, two_bytes, encoding_map, to_unicode_map };

  void append_composite(std::string_view bytes, std::string& out) const;
  std::size_t code_length(std::string_view bytes) const;
  void read_simple_encoding(QPDFObjectHandle font, bool type3);

  CodeLengths lengths_ = CodeLengths::one_byte;
  bool utf16_codes_ = false;  // a composite font whose codes are UTF-16 already
  std::optional<CMap> to_unicode_;
  std::optional<CMap> encoding_;
  std::array<std::string, 256> simple_;  // UTF-8 text of each one-byte code
};

}  // namespace qv::convert::richdoc
