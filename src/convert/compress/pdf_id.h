// A deterministic /ID for a written PDF, made from its bytes on several threads in place
// of the writer's one-thread digest of the whole output.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/compress/document.h"

namespace qv::convert::compress {

// The writer's fixed ID (its static-ID mode), as it prints it.
inline constexpr std::string_view kPlaceholderId = "31415926535897932384626433832795";

// Replaces the placeholder in the last trailer's /ID of `pdf` (the second entry, and the
// first when it is the placeholder too) with a digest of the file as written, the same
// length, so no offset moves. False, with `pdf` unchanged, when the trailer does not
// show the placeholder there.
bool stamp_content_id(Bytes& pdf, std::size_t threads);

}  // namespace qv::convert::compress
