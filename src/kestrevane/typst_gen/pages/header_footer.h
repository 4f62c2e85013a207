// Headers, footers and page borders of flow sections and sheet pages: their paragraphs,
// their anchored objects in the page layers, the footer's placement and the top-margin
// estimate that keeps the body clear of a tall header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/model/page.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// --- paragraphs ---

// Items, borders or a marker. The marker is `aux_text`: the text a list gives a header
// paragraph, which keeps the paragraph's line even when it has no items.
bool fragment_has_content(const model::ParagraphFragment& paragraph);
bool fragment_in_flow(const model::ParagraphFragment& paragraph);
bool fragment_is_visible(const model::ParagraphFragment& paragraph);
bool fragment_is_blank(const model::ParagraphFragment& paragraph);
bool is_flow_paragraph(const model::ParagraphFragment& paragraph);
bool header_footer_is_visible(const model::HeaderFooter& part);
bool paragraphs_have_page_fields(std::span<const model::ParagraphFragment> paragraphs);

// The runs as measuring sees them: each page field is a "1" in its style.
std::vector<model::Run> header_paragraph_runs(const model::ParagraphFragment& paragraph);
std::optional<double> header_paragraph_box_height(const model::ParagraphFragment& paragraph,
                                                  const std::optional<model::TextStyle>& fallback, bool make_probe);
double header_paragraph_line_height(const model::ParagraphFragment& paragraph);

struct HeaderLineSplit {
  double above = 0.0;  // pt above the baseline
  double below = 0.0;
};
std::optional<HeaderLineSplit> header_paragraph_line_split(const model::ParagraphFragment& paragraph);
double header_border_extent(const model::ParagraphFragment& paragraph);
// Descent of the runs' primary family below the baseline, in em.
std::optional<double> runs_bottom_edge_em(std::span<const model::Run> runs);

void write_header_footer_paragraph(std::string& out, const model::ParagraphFragment& paragraph,
                                   TypstGenContext& context);
void write_empty_header_paragraph(std::string& out, const model::ParagraphFragment& paragraph, bool decoration,
                                  bool use_line_split);

// A table of the part's flow (no position of its own, linked to the paragraph it stands
// before): written between the paragraphs rather than in a page layer.
bool is_flow_table(const model::AnchoredObject& object);
using ParagraphSpanWriter = void (*)(std::string& out, std::span<const model::ParagraphFragment> paragraphs,
                                     double descent, TypstGenContext& context);
// The paragraphs in runs between the flow tables, each run through `write`.
void write_part_flow(std::string& out, const model::HeaderFooter& part, double descent, ParagraphSpanWriter write,
                     TypstGenContext& context);

// --- layers ---

// The anchored objects of the layer (background: behind the text) at page coordinates.
ConvertOutcome<std::string> write_header_footer_layer(std::uint8_t page_number_format,
                                                      const model::HeaderFooter* header,
                                                      const model::HeaderFooter* footer,
                                                      const model::FlowPage& section, Size2 page, bool background,
                                                      TypstGenContext& context);

// --- placement ---

std::vector<double> paragraph_gaps(std::span<const model::ParagraphFragment> paragraphs, bool drop_first);
void write_header_paragraphs(std::string& out, std::span<const model::ParagraphFragment> paragraphs,
                             TypstGenContext& context);

struct FooterValue {
  std::string text;
  bool needs_zero_descent = false;
};
FooterValue write_footer_content(const model::HeaderFooter& footer, const model::FlowPage& section,
                                 TypstGenContext& context);
bool footer_needs_half_raise(std::span<const model::ParagraphFragment> paragraphs);

struct Band {
  double top = 0.0;
  double bottom = 0.0;
};
std::optional<Band> anchored_picture_band(double left_edge, double right_edge, const model::AnchoredObject& object);

std::string continuing_section_condition(std::uint64_t section_number, double y);
void write_border_line(std::string& out, const model::LineStyle& side, double x, double y, double length,
                       bool vertical);
// Capital height over units per em, or the ascender when the face gives none.
std::optional<double> cached_font_cap_height(std::string_view family);
std::optional<double> runs_metric_offset(std::span<const model::Run> runs);

// --- estimate ---

bool header_uses_line_metrics(std::span<const model::ParagraphFragment> paragraphs, bool drop_first_gap);
std::optional<double> header_first_line_offset(std::span<const model::ParagraphFragment> paragraphs);
std::uint64_t count_wrapped_lines(std::span<const model::Run> runs, double width);

struct HeaderRoom {
  bool later_page = false;
  bool measure_tables = false;
  double own_top = 0.0;       // the section's top margin
  double page_height = 0.0;
  double text_width = 0.0;
};
// The top margin `top` raised to where the header reaches, or `top` itself.
double header_top_requirement(const model::HeaderFooter& header, const HeaderRoom& room, double top,
                              TypstGenContext& context);
// The bottom margin `bottom` raised to where the footer reaches up, or `bottom` itself.
double footer_bottom_requirement(const model::HeaderFooter& footer, double text_width, double bottom,
                                 TypstGenContext& context);

// --- section rule ---

std::string section_start_page_query(std::uint64_t section_number);
std::string build_context_chain(const std::vector<std::pair<std::string, std::string>>& variants,
                                const std::string& fallback, std::string_view open, std::string_view close);

struct HeaderValue {
  std::string text;
  bool zero_gap = false;  // needs ", header-ascent: 0pt"
};
HeaderValue write_header_content(const model::HeaderFooter& header, double left, double right, double page_width,
                                 double top, TypstGenContext& context);

// The page rule of a flow section with its headers, footers, layers and page borders.
ConvertOutcome<void> write_flow_section_rule(std::string& out, const model::FlowPage& section, Size2 size,
                                             bool later_page, TypstGenContext& context);
// After a page rule that sets none of these: "#set page(header: none)\n" and its
// sisters for what the previous rule set, so nothing of it shows on the new pages.
void write_page_part_switch_offs(std::string& out, TypstGenContext& context, bool header, bool footer,
                                 bool background, bool foreground);

// --- sheet pages ---

// The inside of a sheet page's header or footer value. `bottom_edges`: the footer's
// per-paragraph bottom edges when it stands in a block of fixed height.
void write_sheet_header_footer(std::string& out, const model::HeaderFooter& part, double page_width, double left,
                               double right, TypstGenContext& context, bool header,
                               const std::vector<std::optional<double>>* bottom_edges);
std::optional<double> runs_scaled_descent(std::span<const model::Run> runs, double k);

}  // namespace kestrevane::typst_gen
