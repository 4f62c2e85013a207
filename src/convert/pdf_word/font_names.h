// From a PDF font's PostScript name to the Word family and style its text is set in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::convert::pdf_word {

// "ABCDEF+TimesNewRomanPS-BoldMT" gives "Times New Roman"; a name without a known family
// gives its base name as written.
std::string map_pdf_font_name(std::string_view name);

struct FontStyle {
  bool bold = false;
  bool italic = false;
};

// `weight` is the font's weight class when it gives one; `italic_flag` what the font says.
FontStyle pdf_font_style(std::string_view name, std::optional<std::uint32_t> weight, bool italic_flag);

}  // namespace qv::convert::pdf_word
