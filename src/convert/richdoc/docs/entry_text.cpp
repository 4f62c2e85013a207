/*
 * Gets the XML parts of a Word document out of its zip package as checked text. The public readers
 * apply the guards to the archive first, then read the body, where a failure ends the conversion;
 * the styles part is optional. Both parts go through one bounded read, which checks size by the
 * bytes that actually come out, not by a size the archive states.
 */
#include "convert/richdoc/docs/entry_text.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "convert/guards/archive_guard.h"
#include "convert/common/message.h"
#include "convert/common/read_file.h"
#include "convert/guards/security.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::string_view kBodyEntry = "word/document.xml";
constexpr std::string_view kBodyLabel = "DOCX document.xml";
constexpr std::string_view kStylesEntry = "word/styles.xml";
constexpr std::string_view kStylesLabel = "DOCX styles.xml";

base::Result<std::string> read_body(const zip::Archive& archive) {
  base::Result<zip::EntryReader> entry = archive.open_entry(kBodyEntry);
  if (!entry) return base::fail(message("Not a valid .docx: {}", entry.error()));
  return read_entry_text_limited(*entry, kMaxDocxBodyBytes, kBodyLabel);
}

}  // namespace

base::Result<std::string> read_entry_text_limited(zip::EntryReader& entry, std::uint64_t limit,
                                                  std::string_view label) {
  // One byte over the limit is enough to tell too long from just fitting: with a limit of 10, at
  // most 11 bytes are read, and 11 means refusal.
  const std::uint64_t wanted = limit + 1;
  std::string text;
  std::array<std::uint8_t, 65'536> chunk{};
  while (text.size() < wanted) {
    // The last read asks for just what is left, so the text can't grow past the wanted count.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), wanted - text.size()));
    base::Result<std::size_t> got = entry.read(std::span(chunk.data(), room));
    if (!got) return base::fail(message("Failed to read {}: {}", label, got.error()));
    if (*got == 0) break;
    text.append(reinterpret_cast<const char*>(chunk.data()), *got);
  }
  if (!base::is_valid_utf8(text)) {
    return base::fail(message("Failed to read {}: stream did not contain valid UTF-8", label));
  }
  if (text.size() > limit) {
    return base::fail(message(
        "{} exceeds the safety limit of {} MB decompressed. Conversion refused to prevent memory exhaustion.", label,
        guards::whole_mb(limit)));
  }
  return text;
}

base::Result<std::string> read_docx_body_guarded(const std::filesystem::path& source) {
  base::Result<zip::Archive> archive = guards::open_zip_guarded(source, ".docx");
  if (!archive) return std::move(archive).take_error();
  return read_body(*archive);
}

base::Result<DocxBodyAndStyles> read_docx_body_and_styles_guarded(const std::filesystem::path& source) {
  base::Result<zip::Archive> archive = guards::open_zip_guarded(source, ".docx");
  if (!archive) return std::move(archive).take_error();
  base::Result<std::string> body = read_body(*archive);
  if (!body) return std::move(body).take_error();
  DocxBodyAndStyles parts{std::move(*body), std::nullopt};
  if (base::Result<zip::EntryReader> entry = archive->open_entry(kStylesEntry); entry) {
    // Failure to open or read the styles, too large or not UTF-8 included, leaves them unset and
    // the body is still returned.
    if (base::Result<std::string> styles = read_entry_text_limited(*entry, kMaxDocxBodyBytes, kStylesLabel); styles) {
      parts.styles = std::move(*styles);
    }
  }
  return parts;
}

base::Result<std::string> read_docx_body_checked(const std::filesystem::path& source) {
  // Size is checked before the file is loaded into memory.
  if (auto sized = guards::check_file_size(source, guards::kMaxSourceBytes, "Word document"); !sized) return std::move(sized).take_error();
  base::Result<std::vector<std::uint8_t>> bytes = read_whole_file_bytes(source);
  if (!bytes) return std::move(bytes).take_error();
  // Must come before the archive is opened: an encrypted package isn't a zip itself and would be
  // reported as an invalid .docx, and the bytes are moved away below.
  if (guards::is_encrypted_office_package(*bytes)) {
    return base::fail(guards::encrypted_package_message("Word document"));
  }
  base::Result<zip::Archive> archive = zip::Archive::open(std::move(bytes).value());
  if (!archive) return base::fail(message("Not a valid .docx: {}", archive.error()));
  if (auto guarded = guards::guard_archive(*archive, guards::ArchiveLimits{}); !guarded) return std::move(guarded).take_error();
  return read_body(*archive);
}

}  // namespace qv::convert::richdoc
