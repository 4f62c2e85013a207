// The charts of a DOCX body, filed under the index of the body element that holds them,
// for the pre-scan to hand to the body walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "kestrevane/model/chart.h"
#include "kestrevane/parser/chart/chart_part.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "zip/archive.h"

namespace kestrevane::parser::chart {

// The theme inputs the charts are read with; the caller reads them from the theme part.
struct DocxChartTheme {
  ThemeColorMap colors;
  std::vector<model::Rgb> accents;
  ThemeFonts fonts;
  std::vector<ThemeLineStyle> line_styles;
};

// Empty unless both "word/document.xml" and "word/_rels/document.xml.rels" read.
// `dropped_series` adds up the series the charts' size bound left out.
std::map<std::uint64_t, std::vector<model::Chart>> collect_docx_body_charts(const qv::zip::Archive& archive,
                                                                           const DocxChartTheme& theme,
                                                                           std::size_t* dropped_series = nullptr);

}  // namespace kestrevane::parser::chart
