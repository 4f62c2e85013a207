// Every drawing, under every source profile, legend position and frame, makes markup the
// engine compiles and that carries only finite numbers.
#include <gtest/gtest.h>

#include <string>

#include "kestrevane/charts/render_chart.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::series;

// Turns on many options at once, so that each kind meets settings it may have no use for and must
// still give valid markup. The chart starts as a column chart and then takes the kind asked for.
model::Chart styled(model::ChartKind kind, std::uint8_t profile, model::LegendPosition legend) {
  // The texts carry spaces at both ends and characters the markup reads as syntax, and the values
  // include a negative and a gap.
  model::Chart chart = chart_of(KnownChartKind::Column, {"First quarter of the year", " Q2 ", "Q3", "Q4", "Q5"},
                                {series({10, -20, 30, std::nan(""), 50}, "North_#1"), series({5, 15, 25, 35, 45})});
  chart.kind = std::move(kind);
  chart.source_profile = profile;
  chart.legend_visible = true;
  chart.legend_position = legend;
  chart.title = "Sales [draft]";
  chart.text_style.size = 10;
  chart.category_axis_style.ellipsis = true;
  chart.category_axis_typeface = "Trebuchet MS";
  chart.font_family = "Calibri";
  chart.value_axis_title = "Value";
  chart.category_axis_title = "Quarter";
  chart.gridlines = model::chart_line::Unspecified{};
  chart.value_axis_tick_mark = model::TickMark::Cross;
  chart.title_layout = model::Point{0.1, 0.05};
  // The second series is a line on the second axis whatever the chart's own kind, so mixed
  // drawings and two scales are covered as well.
  chart.series[1].on_secondary_axis = true;
  chart.series[1].kind = KnownChartKind::Line;
  chart.series[0].data_labels.show_value = true;
  chart.series[0].data_labels.show_percent = true;
  chart.series[0].data_labels.position = model::DataLabelPosition::OutsideEnd;
  chart.secondary_value_axis = model::SecondaryValueAxis{};
  model::ChartUserShape note;
  note.from_x = 0.1;
  note.from_y = 0.1;
  note.size_x = 0.4;
  note.size_y = 0.3;
  note.line = model::LineStyle{};
  model::Paragraph paragraph;
  paragraph.style.alignment = 1;
  model::Run run;
  // The lone asterisk would open strong text if it were written unescaped.
  run.text = "Note *";
  run.style.size = 9;
  paragraph.runs.push_back(run);
  note.paragraphs.push_back(paragraph);
  chart.user_shapes.push_back(note);
  return chart;
}

TEST(ChartLayouts, EveryFormCompiles) {
  const model::ChartKind kinds[] = {KnownChartKind::Column, KnownChartKind::Bar, KnownChartKind::Line,
                                    KnownChartKind::Pie,    KnownChartKind::Doughnut,
                                    model::OtherChartKind{"Radar Chart"}, KnownChartKind::Scatter};
  const model::LegendPosition legends[] = {model::LegendPosition::Bottom, model::LegendPosition::Left,
                                           model::LegendPosition::Right, model::LegendPosition::Top,
                                           model::LegendPosition::TopRight};
  // One document is typeset for each profile: 7 kinds by 5 legends make 35 charts, so the engine
  // runs 4 times and not 140.
  for (std::uint8_t profile = 0; profile <= 3; ++profile) {
    std::string document;
    for (const auto& kind : kinds) {
      for (std::size_t l = 0; l < std::size(legends); ++l) {
        const model::Chart chart = styled(kind, profile, legends[l]);
        std::string out;
        // Even places (Bottom, Right, TopRight) get a frame and a sheet offset, odd ones (Left,
        // Top) neither. Reordering the legends changes which positions are drawn in which form.
        if (l % 2 == 0) {
          render_chart(out, chart, FrameSize{360, 240}, SheetOffset{10.3, 20.6});
        } else {
          render_chart(out, chart, std::nullopt, std::nullopt);
        }
        // The cast matters for the message: a std::uint8_t is streamed as a character, not as a
        // number.
        EXPECT_FALSE(testing::has_non_finite(out)) << int(profile) << "\n" << out;
        document += "#block[\n" + out + "]\n";
      }
    }
    // A failure here names only the profile, since its 35 charts are compiled together.
    const auto typeset = markup::testing::typeset_text(document);
    EXPECT_TRUE(typeset.ok()) << "profile " << int(profile) << ": " << (typeset.ok() ? "" : typeset.error());
  }
}

}  // namespace
}  // namespace kestrevane::charts
