// Code page 437, the encoding of ZIP entry names written without the UTF-8 flag.
#pragma once

#include <string>
#include <string_view>

namespace qv::zip {

// UTF-8 text of CP437 bytes. Bytes below 0x80 map to themselves, so control characters
// (NUL among them) stay visible as such to callers that test names; the upper half takes
// the code page's letters, symbols and box drawing. Never fails.
std::string decode_cp437(std::string_view bytes);

}  // namespace qv::zip
