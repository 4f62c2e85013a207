// What the office helper and the PDF joiner module it loads agree on. The joiner (qpdf and
// the libraries it brings) is needed only when a long document's PDF parts are joined,
// so the helper starts without it; both sides are built together, from this one tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace qv::convert::module {

// The module's file, beside the office helper.
inline constexpr char kPdfJoinFileName[] = "quintavellora-pdf-join.so";
// Its one exported function, a PdfJoinEntryFn.
inline constexpr char kPdfJoinEntryName[] = "qv_pdf_join_entry";

using PdfJoinFn = base::Result<std::vector<std::uint8_t>> (*)(std::span<const std::vector<std::uint8_t>> parts);
using PdfJoinEntryFn = PdfJoinFn (*)();

}  // namespace qv::convert::module
