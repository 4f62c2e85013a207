// Decoding PDF streams without letting one of them grow past a budget.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>

#include "base/result.h"

namespace qv::convert::pdf {

enum class StreamRead { Decoded, Undecodable, OverBudget };

// Appends the decoded data of `stream` to `out` and takes its size from `budget`,
// stopping as soon as the data outgrows it.
StreamRead read_stream_data(QPDFObjectHandle stream, std::uint64_t& budget, std::string& out);

// The same with the failure as a text: `what` names the stream and `cap` the whole budget
// ("the content of page 2").
base::Result<void> append_stream_data(QPDFObjectHandle stream, std::uint64_t& budget, std::string& out,
                                      const std::string& what, std::uint64_t cap);

}  // namespace qv::convert::pdf
