// One archive entry read whole as UTF-8 text, with a cap on how much is decompressed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "zip/entry_reader.h"

namespace qv::convert::richdoc {

inline constexpr std::uint64_t kMaxDocxBodyBytes = 67'108'864;   // 64 MiB
inline constexpr std::uint64_t kMaxSlidePartBytes = 16'777'216;  // 16 MiB

// Reads at most `limit` + 1 bytes, so that an entry one byte past the limit is told apart
// from one that fits exactly. `label` names the entry in messages.
base::Result<std::string> read_entry_text_limited(zip::EntryReader& entry, std::uint64_t limit,
                                                  std::string_view label);

// "word/document.xml" of a Word package behind the ".docx" archive guard.
base::Result<std::string> read_docx_body_guarded(const std::filesystem::path& source);

struct DocxBodyAndStyles {
  std::string body;
  std::optional<std::string> styles;  // "word/styles.xml", none when missing or unreadable
};

// The body as `read_docx_body_guarded` reads it, and the styles part beside it.
base::Result<DocxBodyAndStyles> read_docx_body_and_styles_guarded(const std::filesystem::path& source);

// The same body behind the "Word document" size guard and the plain archive guard.
base::Result<std::string> read_docx_body_checked(const std::filesystem::path& source);

}  // namespace qv::convert::richdoc
