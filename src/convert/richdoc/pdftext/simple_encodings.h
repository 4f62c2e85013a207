// The base encodings of simple PDF fonts: the glyph name of each one-byte code.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qv::convert::richdoc {

enum class BaseEncoding { standard, win_ansi, mac_roman };

// Index: the code; an empty name leaves the code undefined.
using EncodingNames = std::array<std::string_view, 256>;

const EncodingNames& base_encoding_names(BaseEncoding encoding);

// "StandardEncoding", "WinAnsiEncoding" or "MacRomanEncoding", without the slash.
std::optional<BaseEncoding> base_encoding_by_name(std::string_view name);

}  // namespace qv::convert::richdoc
