/*
 * Compares texts with series names exactly, byte for byte, passing over unnamed series.
 */
#include "kestrevane/parser/chart/chart_series_names.h"

namespace kestrevane::parser::chart {

std::optional<std::string> find_first_name_in_series(const std::vector<std::string>& texts,
                                                     std::size_t& cursor,
                                                     std::span<const model::ChartSeries> series) {
  while (cursor < texts.size()) {
    // The cursor steps on before the comparison, so a later call resumes behind this text.
    const std::string& text = texts[cursor++];
    for (const model::ChartSeries& one : series) {
      if (one.name && *one.name == text) return text;
    }
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::chart
