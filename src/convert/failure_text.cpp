#include "convert/failure_text.h"

#include <algorithm>
#include <array>
#include <regex>

#include "convert/content_kind.h"
#include "convert/message.h"
#include "convert/targets.h"
#include "platform/files.h"

namespace qv::convert {
namespace {

using namespace std::string_view_literals;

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
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

// "PNG (pages)" is PNG here; "Text (tab)" the tab-separated text it is.
std::string target_name(std::string_view label) {
  if (label == "Text (tab)") return "tab-separated text";
  const std::size_t paren = label.find(" (");
  return std::string(paren == std::string_view::npos ? label : label.substr(0, paren));
}

// "Excel to PDF failed: " at the start, as the office routes label their own failures.
std::string_view without_label(std::string_view cause) {
  static const std::regex kLabel(R"(^[A-Z][A-Za-z ]{0,40} failed: )");
  std::match_results<std::string_view::const_iterator> m;
  while (std::regex_search(cause.begin(), cause.end(), m, kLabel)) cause.remove_prefix(m.length(0));
  return cause;
}

std::string plain_cause(std::string_view cause) {
  cause = without_label(cause);
  for (const Plain& rule : kPlain) {
    if (cause.find(rule.says) != std::string_view::npos) return std::string(rule.plain);
  }
  static const std::regex kSize(R"(^.* file size \((\d+) MB\) exceeds the safety limit of (\d+) MB\.?$)");
  std::match_results<std::string_view::const_iterator> size;
  if (std::regex_match(cause.begin(), cause.end(), size, kSize)) {
    return message("The file is {} MB, over the safety limit of {} MB.", size[1].str(), size[2].str());
  }
  static const std::regex kReaderName(R"(Failed to parse (DOCX|PPTX|XLSX) \([^)]*\): )");
  std::string text = std::regex_replace(std::string(cause), kReaderName, "");
  for (const std::string_view prefix : kInternalPrefixes) {
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
  }
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (!text.empty() && text.back() != '.' && text.back() != ')' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

bool is_text_source(std::string_view ext) {
  return ext == "txt" || ext == "md" || ext == "log" || ext == "csv" || ext == "json";
}

ContentKind expected_kind(std::string_view ext) {
  if (ext == "docx") return ContentKind::word;
  if (ext == "pptx") return ContentKind::powerpoint;
  if (ext == "ods") return ContentKind::zip;
  if (ext == "xls") return ContentKind::old_office;
  return ContentKind::excel;  // xlsx, xlsm, xlsb
}

std::string rename_advice(ContentKind kind) {
  const std::string_view ext = content_extension(kind);
  if (ext.empty()) return {};
  return message(": rename it to .{} and convert it again", ext);
}

}  // namespace

std::string route_label(std::string_view ext, std::string_view target_label, bool compress_row) {
  if (compress_row) return message("Compress {}", source_name(ext));
  return message("{} to {}", source_name(ext), target_name(target_label));
}

std::optional<std::string> missing_source(const std::filesystem::path& source) {
  if (platform::path_entry_exists(source)) return std::nullopt;
  return std::string("The file is no longer there: it was moved, renamed or deleted.");
}

std::optional<std::string> folder_source(const std::filesystem::path& source) {
  std::error_code ec;
  if (!std::filesystem::is_directory(source, ec)) return std::nullopt;
  // "." and "photos/" have no file name of their own: the folder's is the one to show.
  std::filesystem::path named = std::filesystem::absolute(source, ec).lexically_normal();
  if (!named.has_filename()) named = named.parent_path();
  const std::string name = named.filename().empty() ? source.string() : named.filename().string();
  return message("{} is a folder, and a folder cannot be converted: pick a file instead.", name);
}

std::optional<std::string> source_not_found(const std::filesystem::path& source, std::string_view target) {
  if (platform::path_entry_exists(source)) return std::nullopt;
  const std::string ext = normalize_extension(source);
  const std::vector<Target> rows = targets_for_extension(ext);
  const auto row = std::find_if(rows.begin(), rows.end(), [target](const Target& t) { return t.ext == target; });
  if (row == rows.end()) return std::nullopt;
  return failure_text(route_label(ext, row->label, row->category == "compress"), source,
                      "The file was not found: check its name and folder.");
}

std::optional<std::string> content_mismatch(const std::filesystem::path& source, std::string_view ext) {
  const bool text_source = is_text_source(ext);
  const bool package = ext == "docx" || ext == "pptx" || ext == "xlsx" || ext == "xlsm" || ext == "xlsb" ||
                       ext == "ods" || ext == "xls";
  if (!text_source && !package) return std::nullopt;
  const std::optional<ContentKind> kind = sniff_content(source);
  if (!kind) return std::nullopt;
  if (text_source) {
    if (*kind == ContentKind::text) return std::nullopt;
    return message("The file holds {}, not text{}.", content_phrase(*kind), rename_advice(*kind));
  }
  if (*kind == ContentKind::damaged_zip) return std::string(kZipUnreadable);
  const ContentKind expected = expected_kind(ext);
  if (*kind == ContentKind::excel && ext == "xlsb" && holds_xml_workbook(source)) {
    return message("The file is an Excel workbook of the .xlsx kind, not the .xlsb file its name says{}.",
                   rename_advice(ContentKind::excel));
  }
  if (*kind == expected) return std::nullopt;
  // An encrypted Office package is a compound file whatever its name: its route says so.
  if (*kind == ContentKind::old_office && ext != "xls") return std::nullopt;
  // An empty or blank file is for the route to call empty.
  if (*kind == ContentKind::text) return std::nullopt;
  if (ext == "ods" && *kind == ContentKind::zip) return std::nullopt;
  return message("The file is {}, not the .{} file its name says{}.", content_phrase(*kind), ext,
                 rename_advice(*kind));
}

std::string failure_text(std::string_view route, const std::filesystem::path& source, std::string_view cause) {
  return message("{} failed for {}: {}", route, source.filename().string(), plain_cause(cause));
}

}  // namespace qv::convert
