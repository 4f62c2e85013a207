/*
 * Builds minimal charts and reads rendered markup back, so that tests can compare numbers rather
 * than text. The builders fill only the fields they are given and leave the rest at the model's
 * defaults; the readers search the plain text with patterns that must follow the renderer's exact
 * wording.
 */
#include "tests/kestrevane/charts/chart_fixtures.h"

#include <regex>
#include <string>

namespace kestrevane::charts::testing {

model::ChartSeries series(std::vector<double> values, const char* name) {
  model::ChartSeries s;
  s.values = std::move(values);
  if (name) s.name = name;
  return s;
}

model::Chart chart_of(model::KnownChartKind kind, std::vector<std::string> categories,
                      std::vector<model::ChartSeries> list) {
  model::Chart c;
  c.kind = kind;
  c.categories = std::move(categories);
  c.series = std::move(list);
  return c;
}

std::vector<Rect> rects_in(std::string_view markup) {
  static const std::regex kPlain(
      R"(dx: (-?[0-9.]+)pt, dy: (-?[0-9.]+)pt, rect\(width: ([0-9.]+)pt, height: ([0-9.]+)pt)");
  static const std::regex kClipped(
      R"(#place\(top \+ left, dx: (-?[0-9.]+)pt, dy: (-?[0-9.]+)pt, box\(width: [0-9.]+pt, height: [0-9.]+pt, clip: true\)\[#place\(top \+ left, dx: (-?[0-9.]+)pt, dy: (-?[0-9.]+)pt, rect\(width: ([0-9.]+)pt, height: ([0-9.]+)pt)");
  std::vector<Rect> out;
  std::string text(markup);
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find("rect(width:", start);
    if (at == std::string::npos) break;
    const std::size_t line_start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    // On a last line without a newline find gives npos, and substr then stops at the end of the
    // text.
    const std::string line = text.substr(line_start, text.find('\n', at) - line_start);
    std::smatch m;
    // The clipped form is tried first, since the plain pattern also matches its inner part and
    // would give offsets from the clip box. Both offsets are added: a box at 10 with a bar at -2
    // gives 8.
    if (std::regex_search(line, m, kClipped)) {
      out.push_back({std::stod(m[1]) + std::stod(m[3]), std::stod(m[2]) + std::stod(m[4]), std::stod(m[5]),
                     std::stod(m[6])});
    } else if (std::regex_search(line, m, kPlain)) {
      out.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    start = at + 1;
  }
  return out;
}

bool has_non_finite(std::string_view markup) {
  // A unit or delimiter must follow, so a label such as [inf] does not count, while infpt does.
  static const std::regex kBad(R"((^|[^A-Za-z])(NaN|-?inf)(pt|deg|%|[,)\s]))");
  const std::string text(markup);
  return std::regex_search(text, kBad);
}

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  // Continues behind each match, so matches never overlap; the needle must not be empty, or the
  // search would stay in place.
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace kestrevane::charts::testing
