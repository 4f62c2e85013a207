// The Typst body of a chart: a bar or column plot, a line, scatter, pie or radar drawing, or a
// framed table of its values when no plot fits.
#pragma once

#include <optional>
#include <string>

#include "kestrevane/charts/chart_markup.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

void render_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                  const std::optional<SheetOffset>& offset);

void write_bar_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                    const std::optional<SheetOffset>& offset);
void write_line_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                     const std::optional<SheetOffset>& offset);
void write_scatter_plot(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                        const std::optional<SheetOffset>& offset);
void write_pie_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame);
void write_radar_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                       const std::optional<SheetOffset>& offset);
void write_data_table(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame);

double title_band_height(const model::Chart& chart);

}  // namespace kestrevane::charts
