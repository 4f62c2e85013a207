// The helper program's side of a conversion in a child process: the request read from
// its arguments, its limits, the conversion and the answer written to descriptor 3. The
// general helper and the office helper run it with the converters each carries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/dispatch.h"

namespace qv::convert::child {

inline constexpr int kAnswerFd = 3;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer maps terabytes of shadow memory, so an address-space limit would stop
// the helper before it starts; its own resident-size watchdog stands in.
inline constexpr bool kAddressSpaceLimitWorks = false;
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif

using Arguments = std::map<std::string, std::string, std::less<>>;

std::optional<Arguments> split_arguments(std::span<char* const> args);
ResolvedCompression compression_of(const Arguments& args);
// The request of a conversion, once the helper is bound to its parent and limited.
std::optional<DispatchRequest> request_of(const Arguments& args);

// The answer of a conversion as the helper writes it, and as the parent reads it back into
// its own slots: every slot travels, so nothing a converter reports stays in the helper.
std::string answer_of(const base::Result<void>& result, const DispatchSlots& slots);
// An answer that does not read is the conversion's failure.
base::Result<void> take_answer(std::string_view text, DispatchSlots& slots);

using ConvertStep = base::Result<void> (*)(const DispatchRequest& request, DispatchSlots& slots);
// Answers a request of another mode (the pages of a PDF as pictures); none when the
// helper carries no such converter.
using ModeStep = std::string (*)(const Arguments& args);

// The helper's whole run; the process ends with it, its memory never torn down.
[[noreturn]] void serve(std::span<char* const> args, ConvertStep convert, ModeStep page_images);

}  // namespace qv::convert::child
