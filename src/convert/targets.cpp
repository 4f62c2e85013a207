/*
 * Chooses the conversions to offer for a file from its extension alone. The extension is first
 * reduced to one lower-case spelling, which then selects a fixed table of rows; the row equal to
 * the source is dropped, and a compress row may follow. The string views in the rows point at
 * static text, so returned targets stay valid after the caller's extension string is gone. Row
 * order in the tables is the order of the result.
 */
#include "convert/targets.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/unicode.h"
#include "base/utf8.h"

namespace qv::convert {
namespace {

using namespace std::string_view_literals;

// Holds both spellings of JPEG and TIFF, since the image test may be asked about an extension that
// was not normalised.
constexpr std::array kImageSources = {"png"sv, "jpg"sv, "jpeg"sv, "gif"sv, "bmp"sv,
                                      "ico"sv, "tiff"sv, "tif"sv,  "webp"sv};
constexpr std::array kSpreadsheetSources = {"xlsx"sv, "xlsm"sv, "xls"sv, "xlsb"sv, "ods"sv};
// Only normalised spellings are listed, so "jpeg" would find no match here.
constexpr std::array kCompressibleSources = {"jpg"sv, "png"sv, "pdf"sv, "docx"sv, "xlsx"sv, "pptx"sv};

constexpr std::array kImageRows = {
    Target{"png", "PNG", "image"},  Target{"jpg", "JPG", "image"},   Target{"webp", "WebP", "image"},
    Target{"gif", "GIF", "image"},  Target{"bmp", "BMP", "image"},   Target{"tiff", "TIFF", "image"},
    Target{"ico", "ICO", "image"},  Target{"pdf", "PDF", "doc"},
};
constexpr std::array kSpreadsheetRows = {
    Target{"csv", "CSV", "sheet"},   Target{"txt", "Text (tab)", "sheet"}, Target{"json", "JSON", "data"},
    Target{"html", "HTML", "data"},  Target{"md", "Markdown", "data"},
};
// Kept apart from the other spreadsheet rows because only xlsx and xlsm get it; xls, xlsb and ods
// do not.
constexpr std::array kSpreadsheetPdfRow = {Target{"pdf", "PDF", "doc"}};
constexpr std::array kCsvRows = {
    Target{"xlsx", "Excel", "sheet"}, Target{"pdf", "PDF", "doc"},    Target{"txt", "Text (tab)", "sheet"},
    Target{"json", "JSON", "data"},   Target{"html", "HTML", "data"}, Target{"md", "Markdown", "data"},
};
constexpr std::array kTxtRows = {
    Target{"pdf", "PDF", "doc"}, Target{"docx", "Word", "doc"}, Target{"xlsx", "Excel", "sheet"},
    Target{"csv", "CSV", "sheet"},
};
constexpr std::array kJsonRows = {
    Target{"xlsx", "Excel", "sheet"}, Target{"csv", "CSV", "sheet"}, Target{"html", "HTML", "data"},
    Target{"md", "Markdown", "data"},
};
constexpr std::array kMarkdownRows = {
    Target{"pdf", "PDF", "doc"}, Target{"docx", "Word", "doc"}, Target{"txt", "Text", "doc"},
};
constexpr std::array kDocxRows = {
    Target{"pdf", "PDF", "doc"},   Target{"txt", "Text", "doc"},      Target{"xlsx", "Excel (tables)", "doc"},
    Target{"html", "HTML", "doc"}, Target{"md", "Markdown", "doc"},
};
constexpr std::array kPptxRows = {Target{"pdf", "PDF", "doc"}, Target{"txt", "Text", "doc"}};
constexpr std::array kPdfRows = {
    Target{"docx", "Word", "doc"},          Target{"txt", "Text", "doc"},
    Target{"png", "PNG (pages)", "image"},  Target{"jpg", "JPG (pages)", "image"},
    Target{"webp", "WebP (pages)", "image"}, Target{"tiff", "TIFF (pages)", "image"},
    Target{"bmp", "BMP (pages)", "image"},
};

// Compares exactly, case included, so callers pass lower-case extensions.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view ext) {
  return std::find(set.begin(), set.end(), ext) != set.end();
}

void append(std::vector<Target>& out, std::span<const Target> rows) { out.insert(out.end(), rows.begin(), rows.end()); }

// The table rows for a source, which may still include the source's own format: png gets all eight
// image rows, png among them. An unknown extension matches no branch and gives an empty list.
std::vector<Target> base_rows(std::string_view ext) {
  std::vector<Target> rows;
  if (contains(kImageSources, ext)) {
    append(rows, kImageRows);
  } else if (contains(kSpreadsheetSources, ext)) {
    append(rows, kSpreadsheetRows);
    if (ext == "xlsx" || ext == "xlsm") append(rows, kSpreadsheetPdfRow);
  } else if (ext == "csv") {
    append(rows, kCsvRows);
  } else if (ext == "txt") {
    append(rows, kTxtRows);
  } else if (ext == "json") {
    append(rows, kJsonRows);
  } else if (ext == "md" || ext == "log") {
    append(rows, kMarkdownRows);
  } else if (ext == "docx") {
    append(rows, kDocxRows);
  } else if (ext == "pptx") {
    append(rows, kPptxRows);
  } else if (ext == "pdf") {
    append(rows, kPdfRows);
  }
  return rows;
}

}  // namespace

std::string normalize_extension(const std::filesystem::path& path) {
  // Only the last component counts, so a dot in a directory name is ignored; "a.tar.gz" gives
  // "gz".
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return {};
  const std::string_view raw = std::string_view(name).substr(dot + 1);
  // A name that ends in a dot has nothing after it and counts as having no extension.
  if (raw.empty() || !base::is_valid_utf8(raw)) return {};
  // Lower-casing comes before the alias checks, so "photo.JPEG" becomes "jpg" as well.
  std::string ext = base::to_lower(raw);
  if (ext == "tif") return "tiff";
  if (ext == "jpeg") return "jpg";
  return ext;
}

std::vector<Target> targets_for_extension(std::string_view ext) {
  std::vector<Target> rows = base_rows(ext);
  // Matches the exact spelling, which is why the input must be normalised: "jpeg" would keep the
  // jpg row. For "jpg", eight rows become seven, and the compress row brings them back to eight.
  std::erase_if(rows, [ext](const Target& t) { return t.ext == ext; });
  if (!rows.empty() && contains(kCompressibleSources, ext)) {
    // The row's ext must outlive the call, so it points into the static table.
    const auto found = std::find(kCompressibleSources.begin(), kCompressibleSources.end(), ext);
    // This row carries the source's own extension, so it has to be added after the erase above,
    // which would remove it.
    rows.push_back(Target{*found, "Compress", "compress"});
  }
  return rows;
}

bool is_image_extension(std::string_view ext) { return contains(kImageSources, ext); }

}  // namespace qv::convert
