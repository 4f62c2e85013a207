// The words a user reads when a conversion fails: the route and the file named, the
// cause in plain words rather than a library's, and what to do where there is something.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::convert {

// "PDF to Word", "Excel to CSV", "Compress PNG": the route as the user picked it.
std::string route_label(std::string_view ext, std::string_view target_label, bool compress_row);

// The refusal of a source that is not there (any more).
std::optional<std::string> missing_source(const std::filesystem::path& source);

// The refusal of a folder given as the source; none for anything else.
std::optional<std::string> folder_source(const std::filesystem::path& source);

// The refusal of a source that is no saved file (a pipe, a device, a socket, a file of the
// running system's own); none for a regular file, a folder or nothing at all.
std::optional<std::string> irregular_source(const std::filesystem::path& source);

// The refusal of a source that cannot be opened for reading; none when it opens.
std::optional<std::string> unreadable_source(const std::filesystem::path& source);

// What a failed open of the source (its errno) means, and what to do about it.
std::string unreadable_cause(int code);

// The refusal of a source of no bytes. A text may be empty when it becomes text, a table
// or a Word document; a page, a picture or a package needs something in it.
std::optional<std::string> empty_source(const std::filesystem::path& source, std::string_view ext,
                                        std::string_view target);

// The refusal of a target that `ext` has no conversion to, naming the file and the
// targets its type has.
std::string unsupported_target(const std::filesystem::path& source, std::string_view ext, std::string_view target);

// The refusal of a typed source that is not there, in the route's words, for a caller that
// never saw the file (the window's files existed when they were picked); none when the
// source exists or the pair is no conversion at all.
std::optional<std::string> source_not_found(const std::filesystem::path& source, std::string_view target);

// The refusal of a source whose content is not what its extension says (a PDF named
// .md, a Word document named .xlsx); none when it fits or cannot be told.
std::optional<std::string> content_mismatch(const std::filesystem::path& source, std::string_view ext);

// `cause` as a route reported it, turned into "{route} failed for {file}: {plain cause}".
std::string failure_text(std::string_view route, const std::filesystem::path& source, std::string_view cause);

}  // namespace qv::convert
