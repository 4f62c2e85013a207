/*
 * Builds the sentences a user reads when a source is refused or a conversion fails. The checks on
 * a source return std::nullopt when they have no objection and a finished message otherwise; some
 * look only at the path's entry, others sniff the content. For failures reported by a route,
 * failure_text joins the route and the file name with a cause that plain_cause has rewritten. That
 * rewriting recognises fixed pieces of other code's messages, so their exact wording matters: a
 * reworded one drops through to the general tidying at the end of plain_cause.
 */
#include "convert/failure_text.h"

#include <algorithm>
#include <array>
#include <regex>

#include "convert/guards/content_kind.h"
#include "convert/common/message.h"
#include "convert/targets.h"
#include "platform/files.h"
#include "platform/sys_error.h"

namespace qv::convert {
namespace {

using namespace std::string_view_literals;
using guards::content_extension;
using guards::content_phrase;
using guards::ContentKind;
using guards::PictureFormat;
using guards::sniff_content;
using guards::sniff_picture_format;

constexpr std::string_view kPdfUnreadable = "Couldn't open this PDF (it may be damaged or password-protected).";
constexpr std::string_view kPictureCut = "The picture is damaged or cut short (not copied whole?).";
constexpr std::string_view kEncrypted = "The file is encrypted or password-protected: remove the password to convert it.";
constexpr std::string_view kZipUnreadable = "The file is damaged or cut short: its ZIP container could not be read.";
constexpr std::string_view kNotLaidOut =
    "The file asks for a layout that could not be made (it may be damaged). Open it in its program, save it again "
    "and convert the new copy.";

// A library's words, by a piece of them, and what the user reads instead.
struct Plain {
  std::string_view says;
  std::string_view plain;
};
// plain_cause walks this list from the top and stops at the first piece found anywhere in the
// cause, so a specific piece has to stand above a more general one. The match is case-sensitive,
// hence the separate entries for "ZIP" and "Zip".
constexpr std::array kPlain = {
    Plain{"PDF parse failed", kPdfUnreadable},
    Plain{"unable to find trailer", kPdfUnreadable},
    Plain{"more than the file holds", kPictureCut},
    Plain{"Failed to read from given file", kPictureCut},
    Plain{"truncated BMP", kPictureCut},
    Plain{"truncated ICO", kPictureCut},
    Plain{"WebP data", kPictureCut},
    Plain{"Could not read image dimensions", "The picture is empty or damaged: it could not be read."},
    Plain{"encrypted or password-protected", kEncrypted},
    Plain{"encrypted/password-protected", kEncrypted},
    Plain{"invalid password", kEncrypted},
    Plain{"invalid ZIP archive", kZipUnreadable},
    Plain{"invalid Zip archive", kZipUnreadable},
    Plain{"Workbook has no sheets", "The workbook holds no sheet to convert."},
    Plain{"invalid UTF-8 in ", "The file is damaged: part of it is not valid UTF-8 text."},
    // The engine's own words mean nothing to a user.
    Plain{"Typst compilation failed", kNotLaidOut},
    Plain{"engine panicked", kNotLaidOut},
    Plain{"PDF export failed", kNotLaidOut},
};

// The names of the readers' own parts that mean nothing to a user.
constexpr std::array kInternalPrefixes = {"parse error: "sv, "render error: "sv, "Render error: "sv, "ZipError: "sv,
                                          "XmlError: "sv, "Uft8Error: "sv, "I/O error: "sv};

std::string source_name(std::string_view ext) {
  if (ext == "pdf") return "PDF";
  if (ext == "docx") return "Word";
  if (ext == "xlsx" || ext == "xlsm" || ext == "xls" || ext == "xlsb") return "Excel";
  if (ext == "ods") return "Spreadsheet";
  if (ext == "pptx") return "PowerPoint";
  if (ext == "txt") return "Text";
  if (ext == "md") return "Markdown";
  if (ext == "log") return "Log";
  if (ext == "webp") return "WebP";
  std::string upper(ext);
  // Types not named above show their extension in capitals, so "png" gives "PNG". Only ASCII
  // letters change, whatever the locale, and other bytes pass through.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

// "PNG (pages)" is PNG here; "Text (tab)" the tab-separated text it is.
std::string target_name(std::string_view label) {
  // Tested before the cut below, which would shorten this label to "Text" and lose the tab.
  if (label == "Text (tab)") return "tab-separated text";
  const std::size_t paren = label.find(" (");
  return std::string(paren == std::string_view::npos ? label : label.substr(0, paren));
}

// "Excel to PDF failed: " at the start, as the office routes label their own failures.
std::string_view without_label(std::string_view cause) {
  // A label is a capital letter, up to 40 more letters or spaces, and " failed: ". The pattern is
  // static, so it is compiled once.
  static const std::regex kLabel(R"(^[A-Z][A-Za-z ]{0,40} failed: )");
  // Labels can be nested, and each round strips one: "Word to PDF failed: Excel to PDF failed: no
  // memory" leaves "no memory". A match is never empty, so the loop ends.
  std::match_results<std::string_view::const_iterator> m;
  while (std::regex_search(cause.begin(), cause.end(), m, kLabel)) cause.remove_prefix(m.length(0));
  return cause;
}

// What to do about a folder the result cannot be written in, by the system's errno.
struct FolderFault {
  int code;
  std::string_view plain;
};
constexpr std::array kFolderFaults = {
    FolderFault{EACCES, "you may not write to that folder"},
    FolderFault{EPERM, "you may not write to that folder"},
    FolderFault{EROFS, "that folder is on a disk that cannot be written to"},
    FolderFault{ENOSPC, "the disk is full"},
    FolderFault{EDQUOT, "your disk quota is used up"},
};
// Each piece keeps its trailing space, so that what follows it is the folder itself. folder_cause
// also opens the user's message with the same piece.
constexpr std::array kFolderMessages = {"Couldn't create the output file in "sv, "Couldn't save the converted file in "sv,
                                        "Couldn't save the converted pages in "sv};

// "Couldn't create the output file in DIR: Permission denied" with the system's words
// turned into the user's, and the way out; none for any other cause.
std::optional<std::string> folder_cause(std::string_view cause) {
  const auto prefix = std::find_if(kFolderMessages.begin(), kFolderMessages.end(),
                                   [cause](std::string_view p) { return cause.starts_with(p); });
  if (prefix == kFolderMessages.end()) return std::nullopt;
  for (const FolderFault& fault : kFolderFaults) {
    // The system's text is asked for at run time rather than spelled out, so the match follows the
    // wording of the platform. The cause has to end in exactly that text.
    const std::string tail = ": " + platform::error_text(fault.code);
    // The length test keeps the subtraction below from wrapping round, should the opening and the
    // ending ever overlap.
    if (!cause.ends_with(tail) || cause.size() < prefix->size() + tail.size()) continue;
    // The folder is what lies between the two: "Couldn't create the output file in /data:
    // Permission denied" gives "/data".
    std::string folder(cause.substr(prefix->size(), cause.size() - prefix->size() - tail.size()));
    // A source named without its folder has the current folder as its own.
    if (folder.empty()) {
      // The form with an error code does not throw. If the current folder cannot be found, the
      // message is still made, only without a folder name.
      std::error_code ec;
      folder = std::filesystem::current_path(ec).string();
    }
    return message("{}{}: {}. Pick another folder to save in (Settings \u2192 Output, or --save-dir).", *prefix,
                   folder, fault.plain);
  }
  // A known opening with a fault outside the list ends here, and plain_cause treats it like any
  // other cause.
  return std::nullopt;
}

// Tries the specific rewrites first, and the first one that recognises the cause gives the whole
// answer. Only an unrecognised cause keeps its own words, tidied by the steps at the end.
std::string plain_cause(std::string_view cause) {
  // This has to come first, since folder_cause recognises its openings only at the very start of
  // the text.
  cause = without_label(cause);
  // Goes before the table because a folder's name may happen to contain one of the table's pieces,
  // such as "WebP data".
  if (std::optional<std::string> folder = folder_cause(cause)) return *folder;
  for (const Plain& rule : kPlain) {
    if (cause.find(rule.says) != std::string_view::npos) return std::string(rule.plain);
  }
  // Has to match the whole cause, and keeps just the two numbers: "PDF file size (300 MB) exceeds
  // the safety limit of 200 MB" becomes "The file is 300 MB, over the safety limit of 200 MB."
  static const std::regex kSize(R"(^.* file size \((\d+) MB\) exceeds the safety limit of (\d+) MB\.?$)");
  std::match_results<std::string_view::const_iterator> size;
  if (std::regex_match(cause.begin(), cause.end(), size, kSize)) {
    return message("The file is {} MB, over the safety limit of {} MB.", size[1].str(), size[2].str());
  }
  static const std::regex kReaderName(R"(Failed to parse (DOCX|PPTX|XLSX) \([^)]*\): )");
  std::string text = std::regex_replace(std::string(cause), kReaderName, "");
  // These are cut wherever they stand, not just at the front, and the search starts over after
  // each cut. "ZipError: I/O error: no space" is left as "no space", which the last two steps turn
  // into "No space."
  for (const std::string_view prefix : kInternalPrefixes) {
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
  }
  // The cuts above can leave nothing, and front() and back() are undefined on an empty string, so
  // both steps test for that first.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (!text.empty() && text.back() != '.' && text.back() != ')' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

// Two decisions rest on this: empty_source may let an empty file of these types pass, and
// content_mismatch accepts only text content for them.
bool is_text_source(std::string_view ext) {
  return ext == "txt" || ext == "md" || ext == "log" || ext == "csv" || ext == "json";
}

// Meant for the package extensions that content_mismatch has already picked out; an extension not
// listed here is taken for Excel.
guards::ContentKind expected_kind(std::string_view ext) {
  if (ext == "docx") return guards::ContentKind::word;
  if (ext == "pptx") return guards::ContentKind::powerpoint;
  if (ext == "ods") return guards::ContentKind::zip;
  if (ext == "xls") return guards::ContentKind::old_office;
  return guards::ContentKind::excel;  // xlsx, xlsm, xlsb
}

// What the content is, in a message: a picture by its format where it is known.
struct Found {
  std::string phrase;
  std::string_view ext;  // the extension that fits; empty when none does
};

Found found_content(ContentKind kind, const std::filesystem::path& source) {
  if (kind == ContentKind::picture) {
    // A picture whose format cannot be told falls back to the general phrase below. Found keeps
    // ext as a view, so the text behind it must outlive the local format.
    if (const std::optional<PictureFormat> format = sniff_picture_format(source)) {
      return {message("a {} picture", format->name), format->ext};
    }
  }
  return {std::string(content_phrase(kind)), content_extension(kind)};
}

std::string rename_advice(std::string_view ext) {
  // With no fitting extension there is nothing to add, so callers can place the result straight
  // before their full stop.
  if (ext.empty()) return {};
  return message(": rename it to .{} and convert it again", ext);
}

std::string rename_advice(ContentKind kind) { return rename_advice(content_extension(kind)); }

// Only these spellings count, so the extension must arrive normalised: "jpeg" would not be found,
// and content_mismatch would then leave the file unchecked.
bool is_image_source(std::string_view ext) {
  constexpr std::array kImages = {"png"sv, "jpg"sv, "gif"sv, "bmp"sv, "ico"sv, "tiff"sv, "webp"sv};
  return std::find(kImages.begin(), kImages.end(), ext) != kImages.end();
}

// A document or package where a picture or a PDF was expected: the readers of those
// would only call it damaged.
bool is_document_kind(ContentKind kind) {
  // Plain and damaged ZIP content is left out, so content_mismatch does not object to it under a
  // picture's or a PDF's name.
  return kind == ContentKind::pdf || kind == ContentKind::word || kind == ContentKind::excel ||
         kind == ContentKind::powerpoint || kind == ContentKind::old_office;
}

std::string display_name(const std::filesystem::path& source) {
  // A path that ends in a slash has no file name, and is then shown whole.
  const std::string name = source.filename().string();
  return name.empty() ? source.string() : name;
}

std::string_view entry_phrase(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::pipe: return "a pipe";
    case platform::EntryKind::device: return "a device";
    case platform::EntryKind::socket: return "a socket";
    case platform::EntryKind::system_file: return "a file of the running system";
    default: return "a special file";
  }
}

// ".pdf, .txt or .md" and, for a compressible type, the Compress row.
std::string target_list(std::string_view ext, const std::vector<Target>& rows) {
  std::vector<std::string> names;
  bool compress = false;
  for (const Target& row : rows) {
    // The compress row is no separate target, so it is held back for the end of the sentence
    // instead of joining the list.
    if (row.category == "compress") {
      compress = true;
    } else {
      names.push_back("." + std::string(row.ext));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  if (compress) out += message(", or compresses as .{}", ext);
  return out;
}

}  // namespace

std::string route_label(std::string_view ext, std::string_view target_label, bool compress_row) {
  // The target label plays no part for a compress row: "png" gives "Compress PNG". Otherwise
  // "docx" with the label "PDF" gives "Word to PDF".
  if (compress_row) return message("Compress {}", source_name(ext));
  return message("{} to {}", source_name(ext), target_name(target_label));
}

std::optional<std::string> missing_source(const std::filesystem::path& source) {
  if (platform::path_entry_exists(source)) return std::nullopt;
  return std::string("The file is no longer there: it was moved, renamed or deleted.");
}

std::optional<std::string> folder_source(const std::filesystem::path& source) {
  std::error_code ec;
  // A path that cannot be examined counts as no folder, and its trouble is left for the other
  // checks to report.
  if (!std::filesystem::is_directory(source, ec)) return std::nullopt;
  // "." and "photos/" have no file name of their own: the folder's is the one to show.
  std::filesystem::path named = std::filesystem::absolute(source, ec).lexically_normal();
  // "photos/" still ends in a slash after normalising, and its parent path is the same folder
  // without that slash, so the name becomes "photos".
  if (!named.has_filename()) named = named.parent_path();
  // The root folder has no name even then, so the source is shown as it was given.
  const std::string name = named.filename().empty() ? source.string() : named.filename().string();
  return message("{} is a folder, and a folder cannot be converted: pick a file instead.", name);
}

std::optional<std::string> irregular_source(const std::filesystem::path& source) {
  const platform::EntryKind kind = platform::entry_kind(source);
  // A missing source and a folder pass here because missing_source and folder_source have their
  // own words for them.
  if (kind == platform::EntryKind::missing || kind == platform::EntryKind::regular ||
      kind == platform::EntryKind::folder) {
    return std::nullopt;
  }
  return message("{} is {}, not a saved file: only regular files can be converted. Save what it holds to a file and "
                 "convert that file.",
                 display_name(source), entry_phrase(kind));
}

std::string unreadable_cause(int code) {
  // Lack of permission is something the user can ask another person to change, so it gets its own
  // advice; other codes are shown with the system's text.
  if (code == EACCES || code == EPERM) {
    return "The file cannot be read: you have no permission to read it. Ask its owner for read permission (or for a "
           "copy you can read) and convert it again.";
  }
  return "The file cannot be read from its disk (" + platform::error_text(code) +
         "). Copy it to another folder and convert the copy.";
}

std::optional<std::string> unreadable_source(const std::filesystem::path& source) {
  const platform::SysStatus readable = platform::check_readable(source);
  if (readable) return std::nullopt;
  return unreadable_cause(readable.code());
}

std::optional<std::string> empty_source(const std::filesystem::path& source, std::string_view ext,
                                        std::string_view target) {
  // A size that cannot be read counts as 1, so that such a failure is not reported as an empty
  // file.
  if (platform::file_size(source).value_or(1) != 0) return std::nullopt;
  // An empty .txt may become a .docx but not a .pdf, while an empty .png is refused whatever the
  // target.
  if (is_text_source(ext) && target != "pdf") return std::nullopt;
  return std::string("The file is empty (0 bytes): there is nothing in it to convert.");
}

std::string unsupported_target(const std::filesystem::path& source, std::string_view ext, std::string_view target) {
  const std::string name = display_name(source);
  if (ext.empty()) {
    // Only a regular file is sniffed: reading from a pipe could wait for a writer, and a missing
    // file has no content to look at.
    const std::optional<ContentKind> kind =
        platform::entry_kind(source) == platform::EntryKind::regular ? sniff_content(source) : std::nullopt;
    const Found found = kind ? found_content(*kind, source) : Found{};
    // The advice spells out the new name, so it needs an extension that fits: with "pdf" found,
    // "report" is to become "report.pdf". Without one, the general advice below is given.
    if (!found.ext.empty()) {
      return message("Cannot convert {} to .{}: the file has no extension, and it is {}: rename it to {}.{} and "
                     "convert it again.",
                     name, target, found.phrase, name, found.ext);
    }
    return message("Cannot convert {} to .{}: the file has no extension to say what it is. Rename it with the "
                   "extension of its format (.docx, .pdf, .png, ...) and convert it again.",
                   name, target);
  }
  const std::vector<Target> rows = targets_for_extension(ext);
  // No rows means that the type itself is unknown. With rows, only the target is wrong, and the
  // last message lists the ones that work.
  if (rows.empty()) {
    return message("Cannot convert .{} to .{} ({}): .{} files are not a format this program converts.", ext, target,
                   name, ext);
  }
  return message("Cannot convert .{} to .{} ({}): a .{} file converts to {}.", ext, target, name, ext,
                 target_list(ext, rows));
}

std::optional<std::string> source_not_found(const std::filesystem::path& source, std::string_view target) {
  if (platform::path_entry_exists(source)) return std::nullopt;
  const std::string ext = normalize_extension(source);
  const std::vector<Target> rows = targets_for_extension(ext);
  // The first row with this target extension decides the label, and if that is a compress row the
  // route reads "Compress ..." instead of "... to ...".
  const auto row = std::find_if(rows.begin(), rows.end(), [target](const Target& t) { return t.ext == target; });
  // For a pair that is no conversion the missing file is not the main trouble; unsupported_target
  // has the words for that.
  if (row == rows.end()) return std::nullopt;
  // The cause comes through plain_cause unchanged: no rule matches it, and it already has its
  // capital and its full stop.
  return failure_text(route_label(ext, row->label, row->category == "compress"), source,
                      "The file was not found: check its name and folder.");
}

std::optional<std::string> content_mismatch(const std::filesystem::path& source, std::string_view ext) {
  const bool text_source = is_text_source(ext);
  const bool package = ext == "docx" || ext == "pptx" || ext == "xlsx" || ext == "xlsm" || ext == "xlsb" ||
                       ext == "ods" || ext == "xls";
  const bool picture_or_pdf = is_image_source(ext) || ext == "pdf";
  // An extension from none of the three groups is not judged, and neither is content that
  // sniff_content cannot name.
  if (!text_source && !package && !picture_or_pdf) return std::nullopt;
  const std::optional<ContentKind> kind = sniff_content(source);
  if (!kind) return std::nullopt;
  if (text_source) {
    if (*kind == ContentKind::text) return std::nullopt;
    const Found found = found_content(*kind, source);
    return message("The file holds {}, not text{}.", found.phrase, rename_advice(found.ext));
  }
  if (picture_or_pdf) {
    // Only what is known to be something else: a PDF may start after some junk, and a
    // picture's own decoder tells one format from another.
    const bool other = ext == "pdf" ? is_document_kind(*kind) || *kind == ContentKind::picture
                                    : is_document_kind(*kind);
    // is_document_kind counts a PDF as a document, so a real PDF under its own name has to be let
    // off here. For a picture's name, PDF content remains a mismatch.
    if (!other || (ext == "pdf" && *kind == ContentKind::pdf)) return std::nullopt;
    const Found found = found_content(*kind, source);
    return message("The file is {}, not the .{} file its name says{}.", found.phrase, ext, rename_advice(found.ext));
  }
  // Comes before the comparison with the expected kind, which would call the file a mismatch when
  // the trouble is its damaged container.
  if (*kind == guards::ContentKind::damaged_zip) return std::string(kZipUnreadable);
  const guards::ContentKind expected = expected_kind(ext);
  // Has to stand above the equality test: .xlsb expects the same excel kind, so an XML workbook
  // under that name would pass there unnoticed.
  if (*kind == guards::ContentKind::excel && ext == "xlsb" && guards::holds_xml_workbook(source)) {
    return message("The file is an Excel workbook of the .xlsx kind, not the .xlsb file its name says{}.",
                   rename_advice(guards::ContentKind::excel));
  }
  if (*kind == expected) return std::nullopt;
  // An encrypted Office package is a compound file whatever its name: its route says so.
  if (*kind == guards::ContentKind::old_office && ext != "xls") return std::nullopt;
  // An empty or blank file is for the route to call empty.
  if (*kind == ContentKind::text) return std::nullopt;
  if (ext == "ods" && *kind == ContentKind::zip) return std::nullopt;
  // What remains is a real mismatch, such as a Word document named .xlsx, and the advice is added
  // where an extension fits the content.
  const Found found = found_content(*kind, source);
  return message("The file is {}, not the .{} file its name says{}.", found.phrase, ext, rename_advice(found.ext));
}

// Only the file's name is shown, without its folder. plain_cause supplies the end of the sentence,
// so nothing is added after it.
std::string failure_text(std::string_view route, const std::filesystem::path& source, std::string_view cause) {
  return message("{} failed for {}: {}", route, source.filename().string(), plain_cause(cause));
}

}  // namespace qv::convert
