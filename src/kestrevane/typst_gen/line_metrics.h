// The vertical size of a paragraph's lines, the settings that fix its line box, and the
// opening of the slide baseline-snapping call.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/run_fonts.h"

namespace kestrevane::typst_gen {

// Ascent, descent and line height in em of the runs' primary family.
struct FontLineMetrics {
  double ascent = 0.0;
  double descent = 0.0;
  double line_height = 0.0;
  double units_per_em = 0.0;
};

// The East Asian line of `metrics` in em, as `fonts::east_asian_line_em` widens it.
double east_asian_line_em(const FontLineMetrics& metrics);

// The runs' primary family, its line gap left out for East Asian text.
std::optional<FontLineMetrics> measure_runs_font_metrics(std::span<const model::Run> runs);

double paragraph_line_height(const model::Paragraph& paragraph);
double paragraph_line_pitch(const model::Paragraph& paragraph);
std::optional<std::string> format_paragraph_text_edges(std::span<const model::Run> runs,
                                                       const model::ParagraphStyle& style);
// The first paragraph's line edges for a whole slide list. Items of other sizes keep lines
// of their own size: the edges then go as multiples of each line's size, as PowerPoint
// measures each line by its own text.
std::optional<std::string> format_list_text_edges(const model::List& list, const model::Paragraph& first);
void write_text_edges(std::string& out, const std::optional<model::TextEdges>& edges);

// A text edge of `em` at `size`, in points when one of the runs is drawn at a fraction of
// its size (em edges would come down with it), else in em.
std::string text_edge_length(double em, double size, std::span<const model::Run> runs);

// The slide baseline-snapping record.
struct SnapBaseline {
  std::optional<double> nonfinal_seat;
  std::optional<std::pair<double, double>> size_seats;
  double raw_seat = 0.0;
  double layout_seat = 0.0;
  bool round_position = true;
  bool round_lines = false;
};

void write_pptx_snap_baseline(std::string& out, const SnapBaseline& record, bool marker);

}  // namespace kestrevane::typst_gen
