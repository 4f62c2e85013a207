/*
 * Turns header and footer paragraphs into Typst markup and works out where a footer stands. Two
 * writers share the paragraph work: one stacks blocks with measured line edges, the other lets
 * paragraphs flow with a computed leading, and header_uses_line_metrics helps pick between them.
 * For footers, write_footer_content hands the chosen writer to write_part_flow as a callback and
 * wraps the result in a bottom-aligned block, or in plain content when no usable distance is
 * given. Anchored pictures in the way make it emit code that lifts the footer at layout time. Cap
 * heights come from a shared cache behind a mutex.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "base/unicode.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/text/font_families.h"
#include "kestrevane/typst_gen/text/run_fonts.h"

namespace kestrevane::typst_gen {
namespace {

using model::ParagraphFragment;

// An absent, non-finite or negative spacing counts as 0, so callers can add and compare the result
// without further checks.
double non_negative(std::optional<double> value) { return std::max(0.0, finite_or(value.value_or(0.0), 0.0)); }
double placement_round2(double value) { return std::round(value * 100) / 100; }

bool has_picture(const ParagraphFragment& paragraph) {
  return std::any_of(paragraph.items.begin(), paragraph.items.end(),
                     [](const auto& entry) { return std::holds_alternative<model::Image>(entry); });
}

// The maximum starts from the first finite size, not from the fallback: runs of 8 and 9 give 9.
// The 11 is used only when no run has a finite size.
double largest_size(std::span<const model::Run> runs) {
  std::optional<double> size;
  for (const model::Run& run : runs) {
    if (run.style.size && std::isfinite(*run.style.size)) size = std::max(size.value_or(*run.style.size), *run.style.size);
  }
  return size.value_or(11.0);
}

// Cap height as a fraction of the em, so callers multiply it by a font size. With 2048 units per
// em, a cap height of 1434 gives about 0.70.
std::optional<double> face_cap_height(std::string_view family) {
  const auto font = fonts::resolve_family_font(family);
  if (!font) return std::nullopt;
  const auto data = fonts::font_face_data(*font);
  if (!data) return std::nullopt;
  const auto& metrics = data->metrics();
  const double units = metrics.units_per_em();
  if (!(units > 0)) return std::nullopt;
  // The OS/2 table holds sCapHeight from version 2 on, as a signed 16-bit value at byte 88, hence
  // the version test and the cast. A missing, zero or negative value falls through to the
  // ascender.
  if (const auto os2 = metrics.os2(); os2 && metrics.os2_vertical() && metrics.os2_vertical()->version >= 2) {
    if (const auto raw = fonts::read_u16(*os2, 88)) {
      const auto cap = static_cast<std::int16_t>(*raw);
      if (cap > 0) return cap / units;
    }
  }
  return metrics.ascender() / units;
}

// Maps a lower-cased family name to its cap height. A family that gave none is stored as nullopt
// too, so the failed lookup is not repeated. The mutex guards the map.
struct CapHeightCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<double>> entries;
};

CapHeightCache& cap_height_cache() {
  static CapHeightCache cache;
  return cache;
}

// Paragraph by paragraph, each in an unbreakable block with its measured edges.
void write_metric_paragraphs(std::string& out, std::span<const ParagraphFragment> all, bool drop_first,
                             TypstGenContext& context) {
  // The fragments are copied because paragraph_gaps wants them side by side in a span; this also
  // keeps gaps[i] matched to taken[i] once other paragraphs are dropped.
  std::vector<ParagraphFragment> taken;
  for (const ParagraphFragment& paragraph : all) {
    if (is_flow_paragraph(paragraph)) taken.push_back(paragraph);
  }
  const std::vector<double> gaps = paragraph_gaps(taken, drop_first);
  out += "#set block(breakable: false)\n";
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (gaps[i] > 0) out += "#v(" + pt(gaps[i]) + ")\n";
    out += "#block(width: 100%, above: 0pt, below: 0pt)[";
    if (const auto split = header_paragraph_line_split(taken[i])) {
      out += "#set text(top-edge: " + pt(split->above) + ", bottom-edge: -" + pt(split->below) +
             ")\n#set par(leading: 0pt)\n";
    }
    // The flag is raised just for this paragraph's writer and then put back, so a nested or later
    // call sees the value its own caller had set.
    const bool saved = std::exchange(context.header_footer_line_split, true);
    if (fragment_is_blank(taken[i])) {
      write_empty_header_paragraph(out, taken[i], false, true);
    } else {
      write_header_footer_paragraph(out, taken[i], context);
    }
    context.header_footer_line_split = saved;
    out += "]\n";
  }
}

void write_flow_paragraphs(std::string& out, std::span<const ParagraphFragment> all, double descent,
                           TypstGenContext& context) {
  // Holds pointers into the caller's paragraphs, which must stay in place until the loop at the
  // end has written them.
  std::vector<const ParagraphFragment*> visible;
  for (const ParagraphFragment& paragraph : all) {
    if (fragment_is_visible(paragraph)) visible.push_back(&paragraph);
  }
  // One visible bordered paragraph switches the whole part to stacked blocks, and the leading
  // worked out further down is then not used.
  if (std::any_of(visible.begin(), visible.end(), [](const auto* p) { return p->borders.has_value(); })) {
    // An empty paragraph keeps its line too: one under a footer's text lifts the text.
    for (const ParagraphFragment& paragraph : all) {
      const bool blank = fragment_is_blank(paragraph);
      if (!blank && !fragment_is_visible(paragraph)) continue;
      const auto height = header_paragraph_box_height(paragraph, std::nullopt, blank);
      // A blank paragraph without a known height would add nothing but an empty block, so it is
      // left out; one with a height is written as an empty block that holds the space.
      if (blank && !height) continue;
      out += "#block(width: 100%, above: 0pt, below: 0pt";
      if (height) out += ", height: " + pt(*height);
      out += ")[";
      if (!blank) write_header_footer_paragraph(out, paragraph, context);
      out += "]\n";
    }
    return;
  }
  const bool single = visible.size() < 2;
  std::optional<double> leading;
  if (!visible.empty()) {
    // The first visible paragraph decides the leading for the whole part; the fonts and sizes of
    // later ones are not looked at.
    const auto runs = header_paragraph_runs(*visible.front());
    const auto family = runs_primary_font_family(runs);
    if (family) {
      const bool cjk = runs_use_cjk_font(runs);
      const auto metrics = fonts::measure_runs_font_metrics(*family, cjk);
      const auto cap = cached_font_cap_height(*family);
      if (metrics && metrics->present && cap && metrics->line_height > 0) {
        // Typst's leading is the gap between one line's bottom edge and the next one's top edge,
        // which is the cap height by default, so both are taken off the line height. For line
        // height 1.2, cap 0.7 and descent 0.2 at size 10 the leading is 3pt; a CJK font widens the
        // line to 1.56 and gives 6.6pt. A negative gap becomes 0.
        const double gap = std::max(metrics->line_height * (cjk ? 1.3 : 1.0) - *cap - descent, 0.0);
        const double value = gap * largest_size(runs);
        if (std::isfinite(value)) leading = value;
      }
    }
  }
  if (leading) {
    out += "#set par(leading: " + pt(*leading) + ")\n";
    if (!single) out += "#set par(spacing: " + pt(*leading) + ")\n#set block(breakable: false)\n";
  } else if (!single) {
    // Without usable metrics the paragraph spacing is set to Typst's default leading, so
    // paragraphs stand as close as lines instead of at the wider default spacing.
    out += "#set par(spacing: 0.65em)\n#set block(breakable: false)\n";
  }
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (i) out += "\n#parbreak()\n";
    write_header_footer_paragraph(out, *visible[i], context);
  }
}

void write_flow_span(std::string& out, std::span<const ParagraphFragment> paragraphs, double descent,
                     TypstGenContext& context) {
  write_flow_paragraphs(out, paragraphs, descent, context);
}

// Takes the descent to match write_flow_span, as both go to write_part_flow through the same
// parameter, but leaves it unused: measured line edges already cover the depth. The space before
// the span's first paragraph is dropped.
void write_metric_span(std::string& out, std::span<const ParagraphFragment> paragraphs, double,
                       TypstGenContext& context) {
  write_metric_paragraphs(out, paragraphs, true, context);
}

// Writes the footer as a Typst expression without a fixed height. When footer_needs_half_raise
// holds, the content is measured and moved up by half its height, so a 24pt footer rises 12pt.
// Measuring needs a context, as page fields do in the other form.
void write_plain_footer(std::string& out, const model::HeaderFooter& footer, TypstGenContext& context) {
  const auto& paragraphs = footer.paragraphs;
  if (footer_needs_half_raise(paragraphs)) {
    out += "context { let footer_content = block(width: 100%)[";
    write_part_flow(out, footer, 0.0, write_flow_span, context);
    out += "]; move(dy: -measure(footer_content).height / 2)[#footer_content] }";
    return;
  }
  if (paragraphs_have_page_fields(paragraphs)) out += "context ";
  out += "[";
  write_part_flow(out, footer, 0.0, write_flow_span, context);
  out += "]";
}

}  // namespace

// Returns one gap per paragraph, standing above it. Neighbouring spacings collapse to the larger
// instead of adding up: 10 after and 6 before give 10. The first paragraph has its own space
// before, or 0 with drop_first.
std::vector<double> paragraph_gaps(std::span<const ParagraphFragment> paragraphs, bool drop_first) {
  std::vector<double> gaps;
  gaps.reserve(paragraphs.size());
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const double before = non_negative(paragraphs[i].style.space_before);
    if (i == 0) {
      gaps.push_back(drop_first ? 0.0 : before);
    } else {
      gaps.push_back(std::max(before, non_negative(paragraphs[i - 1].style.space_after)));
    }
  }
  return gaps;
}

void write_header_paragraphs(std::string& out, std::span<const ParagraphFragment> paragraphs,
                             TypstGenContext& context) {
  // Empty paragraphs beside a header's table keep their lines and spacing, as Word's do.
  const bool only_blank = std::none_of(paragraphs.begin(), paragraphs.end(), fragment_is_visible) &&
                          std::any_of(paragraphs.begin(), paragraphs.end(), fragment_is_blank);
  if (only_blank || header_uses_line_metrics(paragraphs, false)) {
    write_metric_paragraphs(out, paragraphs, false, context);
  } else {
    write_flow_paragraphs(out, paragraphs, 0.0, context);
  }
}

// True for two or more visible paragraphs, or for a single one that holds a picture.
bool footer_needs_half_raise(std::span<const ParagraphFragment> paragraphs) {
  std::size_t visible = 0;
  for (const ParagraphFragment& paragraph : paragraphs) {
    if (!fragment_is_visible(paragraph)) continue;
    ++visible;
    if (has_picture(paragraph)) return true;
  }
  return visible >= 2;
}

// Gives the vertical extent, outer distances included, that footer text must keep clear of, or
// nullopt when the object is no picture or does not block the text.
std::optional<Band> anchored_picture_band(double left_edge, double right_edge, const model::AnchoredObject& object) {
  const auto* picture = std::get_if<model::inline_object::Image>(&object.object);
  if (!picture || picture->wrap == 3 || picture->wrap == 4 || picture->wrap == 5) return std::nullopt;
  const auto& placement = object.placement;
  // For these two wrap values the picture counts only if it spans the text column with its side
  // distances. For a column from 72 to 540, a picture at x 60 and 490 wide reaches 550 and counts;
  // at 400 wide it ends at 460 and does not.
  if (picture->wrap == 0 || picture->wrap == 1) {
    if (!placement.x) return std::nullopt;
    if (!(*placement.x - picture->distances.left <= left_edge &&
          *placement.x + object.width + picture->distances.right >= right_edge)) {
      return std::nullopt;
    }
  }
  if (placement.v_anchor != 0 || !placement.y) return std::nullopt;
  const Band band{*placement.y - picture->distances.top, *placement.y + object.height + picture->distances.bottom};
  if (!std::isfinite(band.top) || !std::isfinite(band.bottom)) return std::nullopt;
  return band;
}

namespace {

// Empty paragraphs after a footer's last table show nothing, but Word still stacks their
// lines and spacing under the table: they lift it as high.
std::string trailing_space_after_table(const model::HeaderFooter& footer, const model::FlowPage& section,
                                       TypstGenContext& context) {
  std::optional<std::uint64_t> last;
  for (const model::AnchoredObject& object : footer.anchored) {
    // The largest paragraph link among the flow tables marks the last table, whatever order the
    // anchored objects come in.
    if (is_flow_table(object)) last = std::max(last.value_or(0), *object.paragraph_link);
  }
  if (!last || *last >= footer.paragraphs.size()) return {};
  model::HeaderFooter tail;
  // The tail gets the paragraphs from that link on and no anchored objects, and its distance is 0,
  // so the height asked for below is that of the empty lines and not of the table.
  tail.paragraphs.assign(footer.paragraphs.begin() + static_cast<std::ptrdiff_t>(*last), footer.paragraphs.end());
  if (std::any_of(tail.paragraphs.begin(), tail.paragraphs.end(), fragment_is_visible)) return {};
  tail.distance = 0.0;
  const double width = section.width - section.margin_left - section.margin_right;
  const double height = footer_bottom_requirement(tail, width, 0.0, context);
  if (!(height > 0) || !std::isfinite(height)) return {};
  return "#v(" + pt(height) + ")";
}

}  // namespace

FooterValue write_footer_content(const model::HeaderFooter& footer, const model::FlowPage& section,
                                 TypstGenContext& context) {
  const auto& paragraphs = footer.paragraphs;
  const double bottom = context.effective_bottom_margin.value_or(section.margin_bottom);
  // The room is what lies between the footer's distance and the bottom margin: a margin of 72 and
  // a distance of 36 leave 36. A missing distance or no room leads to the plain form.
  const double room = footer.distance ? placement_round2(bottom - *footer.distance) : 0.0;
  FooterValue value;
  if (!footer.distance || !(room > 0)) {
    write_plain_footer(value.text, footer, context);
    return value;
  }
  std::string& out = value.text;
  if (paragraphs_have_page_fields(paragraphs)) out += "context ";
  double descent = 0.0;
  std::string edge = "\"descender\"";
  if (!paragraphs.empty()) {
    // The edge text and the descent must change together: the writer subtracts the descent from
    // its leading because the emitted bottom edge already includes that depth.
    if (const auto e = runs_bottom_edge_em(header_paragraph_runs(paragraphs.back()))) {
      edge = "-" + num(*e) + "em";
      descent = *e;
    }
  }
  const bool metric = header_uses_line_metrics(paragraphs, true);
  double after = 0.0;
  // Looks from the end for the last paragraph that the chosen writer treats as content, since its
  // space after lifts the text. The test differs by writer, so blank paragraphs are passed over in
  // flow mode.
  for (auto it = paragraphs.rbegin(); it != paragraphs.rend(); ++it) {
    if (metric ? is_flow_paragraph(*it) : fragment_is_visible(*it)) {
      after = non_negative(it->style.space_after);
      break;
    }
  }
  // The block ends above the trailing space: room 36 with 8 after gives a height of 28.
  const double height = placement_round2(std::max(room - after, 0.0));
  out += "block(width: 100%, height: " + pt(height) + ")[#set text(bottom-edge: " + edge + "); ";
  std::vector<Band> bands;
  for (const auto& object : footer.anchored) {
    if (auto band = anchored_picture_band(section.margin_left, section.width - section.margin_right, object)) {
      bands.push_back(*band);
    }
  }
  if (bands.empty()) {
    out += "#place(bottom, block(width: 100%)[";
  } else {
    // Lowest picture first, because the emitted loop goes through the list once and only moves the
    // edge up; a picture higher on the page must be tested after the lower ones have raised the
    // text.
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top > b.top; });
    out += "#context { let story = block(width: 100%)[";
  }
  write_part_flow(out, footer, descent, metric ? write_metric_span : write_flow_span, context);
  out += trailing_space_after_table(footer, section, context);
  if (bands.empty()) {
    out += "])]";
  } else {
    // The measured story starts at the first line's cap height, so the part of the line above it
    // is added here. Bordered and metric parts get no such addition, nor does a first paragraph
    // with a picture.
    double extra = 0.0;
    const bool bordered = std::any_of(paragraphs.begin(), paragraphs.end(), [](const ParagraphFragment& p) {
      return fragment_is_visible(p) && p.borders.has_value();
    });
    if (!bordered && !metric) {
      const auto first = std::find_if(paragraphs.begin(), paragraphs.end(), fragment_is_visible);
      if (first != paragraphs.end() && !has_picture(*first)) {
        extra = runs_metric_offset(header_paragraph_runs(*first)).value_or(0.0);
      }
    }
    // The page position of the text's foot, with the space after included. For a 792pt page,
    // margin 72, height 28 and 8 after it is 756, which is the page height less the distance of
    // 36.
    const double y0 = height + (section.height - bottom) + after;
    std::string list;
    // The comma after each pair matters: with one band, Typst would otherwise read the outer
    // parentheses as grouping and loop over the pair's two lengths.
    for (const Band& band : bands) list += "(" + pt(band.top) + ", " + pt(band.bottom) + "), ";
    // With the foot at 756, a height of 20 and a band from 700 to 745, the text's top at 736 lies
    // inside the band, so the edge becomes 700 and the story moves by -56pt. With no overlap dy
    // stays 0.
    out += "]; let height = measure(story, width: " +
           pt(section.width - section.margin_left - section.margin_right) + ").height + " + pt(after + extra) +
           "; let edge = " + pt(y0) + "; for (above, below) in (" + list +
           ") { if edge - height < below and above < edge { edge = above } }; place(bottom, dy: edge - " + pt(y0) +
           ", story) }]";
  }
  value.needs_zero_descent = true;
  return value;
}

std::optional<double> cached_font_cap_height(std::string_view family) {
  // Scoped font sources can resolve a family to another face, so these results neither read nor
  // enter the shared cache.
  if (scoped_font_sources()) return face_cap_height(family);
  CapHeightCache& cache = cap_height_cache();
  const std::string key = qv::base::to_lower(family);
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto hit = cache.entries.find(key); hit != cache.entries.end()) return hit->second;
  }
  // Resolved with no lock held; a value another thread stored meanwhile is replaced.
  const std::optional<double> value = face_cap_height(family);
  const std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign(key, value);
  return value;
}

// The distance from the line's top to the cap height, in points. An ascent ratio of 0.9, no line
// gap and a cap height of 0.7 at size 10 give 2. A missing metric gives nullopt.
std::optional<double> runs_metric_offset(std::span<const model::Run> runs) {
  const auto family = runs_primary_font_family(runs);
  if (!family) return std::nullopt;
  const auto ratio = fonts::cached_font_ascent_ratio(*family);
  if (!ratio) return std::nullopt;
  double top = *ratio;
  if (runs_use_cjk_font(runs)) {
    const auto metrics = fonts::measure_runs_font_metrics(*family, true);
    if (!metrics || !metrics->present) return std::nullopt;
    // Half of the extra 0.3 line height that write_flow_paragraphs allows for CJK text goes above
    // the line.
    top += 0.15000000000000002 * metrics->line_height;
  } else {
    top += fonts::family_line_gap(*family).value_or(0.0);
  }
  const auto cap = cached_font_cap_height(*family);
  if (!cap) return std::nullopt;
  const double offset = (top - *cap) * largest_size(runs);
  if (!std::isfinite(offset)) return std::nullopt;
  return offset;
}

// Builds a Typst condition that must run in a context and needs the section's label in the
// document. The 0.01pt tolerance keeps a start that differs from y by rounding alone.
std::string continuing_section_condition(std::uint64_t section_number, double y) {
  return "{ let start = locate(<zvk-sec-" + std::to_string(section_number) +
         ">).position(); start.page == here().page() and start.y <= " + pt(y + 0.01) + " }";
}

void write_border_line(std::string& out, const model::LineStyle& side, double x, double y, double length,
                       bool vertical) {
  // Written as a negated comparison so that a NaN length is refused as well.
  if (!(length > 0) || !std::isfinite(length) || !std::isfinite(x) || !std::isfinite(y)) return;
  const bool twin = side.dash == model::DashStyle::Double;
  const double w = std::max(0.0, finite_or(side.width, 0.0));
  // Each line of a double side is drawn as a single line of the full width.
  model::LineStyle single = side;
  if (twin) single.dash = model::DashStyle::Solid;
  const std::string stroke = format_border_stroke(single);
  // The two lines sit one width either side of the position. With width 1 at y 50 their centres
  // are 49 and 51, which leaves a gap of 1 between them.
  const std::vector<double> offsets = twin ? std::vector<double>{-1.0, 1.0} : std::vector<double>{0.0};
  for (const double o : offsets) {
    const double dx = vertical ? x + o * w : x;
    const double dy = vertical ? y : y + o * w;
    out += "#place(top + left, dx: " + pt(dx) + ", dy: " + pt(dy) + ", line(length: " + pt(length) +
           ", angle: " + (vertical ? "90" : "0") + "deg, stroke: " + stroke + "))";
  }
}

}  // namespace kestrevane::typst_gen
