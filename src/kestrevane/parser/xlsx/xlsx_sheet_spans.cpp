#include "kestrevane/parser/xlsx/xlsx_sheet_spans.h"

namespace kestrevane::parser::xlsx {
namespace {

constexpr std::string_view kDataOpen = "<sheetData>";
constexpr std::string_view kDataClose = "</sheetData>";
constexpr std::string_view kRowOpen = "<row ";

// Where the start tag at `at` ends, past its '>': a '>' may stand in a quoted value.
std::optional<std::size_t> tag_end(std::string_view xml, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// The root's start tag: the first tag that is no declaration, comment or instruction.
std::optional<std::string_view> root_tag(std::string_view xml) {
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    if (at + 1 >= xml.size() || xml[at + 1] == '?' || xml[at + 1] == '!') continue;
    const auto end = tag_end(xml, at);
    if (!end || xml[*end - 2] == '/') return std::nullopt;
    return xml.substr(at, *end - at);
  }
  return std::nullopt;
}

// Whether the row tag at `at` gives its number.
bool names_its_row(std::string_view xml, std::size_t at) {
  const auto end = tag_end(xml, at);
  if (!end) return false;
  const std::string_view tag = xml.substr(at, *end - at);
  return tag.find(" r=\"") != std::string_view::npos || tag.find(" r='") != std::string_view::npos;
}

// The first row at or past `from`, and before `end`, that gives its number.
std::optional<std::size_t> cut_at(std::string_view xml, std::size_t from, std::size_t end) {
  for (std::size_t at = xml.find(kRowOpen, from); at != std::string_view::npos && at < end;
       at = xml.find(kRowOpen, at + 1)) {
    if (names_its_row(xml, at)) return at;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SheetRowSpans> cut_sheet_rows(std::string_view xml, std::size_t parts) {
  if (parts < 2) return std::nullopt;
  const std::size_t open = xml.find(kDataOpen);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t begin = open + kDataOpen.size();
  const std::size_t end = xml.find(kDataClose, begin);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view rows = xml.substr(begin, end - begin);
  // Markup that is not an element could hold what reads as a row's tag, or `sheetData`'s.
  const std::string_view before = xml.substr(0, open);
  if (rows.find("<!") != std::string_view::npos || rows.find("<?") != std::string_view::npos ||
      before.find("<!") != std::string_view::npos || before.find("<?", 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::string_view> root = root_tag(xml);
  if (!root) return std::nullopt;

  std::vector<std::size_t> cuts{begin};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t target = begin + rows.size() * k / parts;
    const auto at = cut_at(xml, std::max(target, cuts.back() + 1), end);
    if (!at) break;
    cuts.push_back(*at);
  }
  if (cuts.size() < 2) return std::nullopt;
  cuts.push_back(end);

  SheetRowSpans spans;
  spans.outside.reserve(xml.size() - rows.size());
  spans.outside.append(xml.substr(0, begin)).append(xml.substr(end));
  const std::string head = std::string(*root) + std::string(kDataOpen);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    spans.documents.push_back(head + std::string(xml.substr(cuts[k], cuts[k + 1] - cuts[k])) +
                              std::string(kDataClose) + "</worksheet>");
  }
  return spans;
}

}  // namespace kestrevane::parser::xlsx
