// A small PDF of plain text: A4 pages of 68 lines in 9-point Courier, which every PDF
// reader has built in, so no font is embedded; page contents are deflated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv::convert::richdoc {

inline constexpr std::size_t kCompactPageLines = 68;

// `lines` as compact_text_lines gives them (WinAnsiEncoding bytes, at most 94 each).
std::string write_compact_text_pdf(const std::vector<std::string>& lines);

}  // namespace qv::convert::richdoc
