/*
 * Builds the Typst page rule of a flow section: margins first, then header and footer values, then
 * background and foreground layers. The order matters, because header text is laid out against the
 * final top margin and the footer limit is computed from it. Content that differs by page becomes
 * one if/else chain, tested when Typst lays out a page. The shared context carries which parts the
 * previous rule set, so that a rule without them can switch them off, and receives the margins and
 * first-page corrections worked out here.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/pages/page_setup.h"

namespace kestrevane::typst_gen {
namespace {

using model::HeaderFooter;

double setup_round2(double value) { return std::round(value * 100) / 100; }

// One branch of the per-page choice: a Typst condition and the part shown where it holds. The
// pointer refers into the section or the list of continuing sets, so both must outlive it.
struct Variant {
  std::string condition;
  const HeaderFooter* part = nullptr;  // absent: nothing visible on those pages
};

// A part that is present but has nothing visible counts as absent content, not as an absent
// variant: its pages stay empty instead of showing the default part.
const HeaderFooter* visible_or_null(const std::optional<HeaderFooter>& part) {
  return part && header_footer_is_visible(*part) ? &*part : nullptr;
}

// Even and odd follow the number the page shows, as Word counts them: a restart on the
// page gives that page its new number.
constexpr std::string_view kEvenPageCondition =
    "calc.even({ let restarts = query(<zvk-page-restart>).filter(r => r.location().page() == here().page()); "
    "if restarts.len() == 0 { counter(page).get().first() } else { restarts.last().value } })";

// The first-page variants win over the even-page one: a title page that falls on an even
// number still shows its first-page header.
std::vector<Variant> collect_page_variants(const std::string& condition, const std::optional<HeaderFooter>& own,
                                           const std::optional<HeaderFooter>& even,
                                           const std::vector<HeaderFooterSet>& continuing, bool header,
                                           double top) {
  // Order is priority here, since the chain built from this list takes the first condition that
  // holds.
  std::vector<Variant> variants;
  if (own) variants.push_back({condition, visible_or_null(own)});
  for (const HeaderFooterSet& record : continuing) {
    const auto& first = header ? record.first_header : record.first_footer;
    if (first) variants.push_back({continuing_section_condition(record.section_number, top), visible_or_null(first)});
  }
  if (even) variants.push_back({std::string(kEvenPageCondition), visible_or_null(even)});
  return variants;
}

// Writes ", header: …" (or footer); true when it wrote content.
bool write_part(std::string& out, const model::FlowPage& section, Size2 size, double top, bool header,
                const std::string& condition, const std::vector<HeaderFooterSet>& continuing,
                TypstGenContext& context) {
  const auto& fallback = header ? section.header : section.footer;
  const auto& own_first = header ? section.first_header : section.first_footer;
  const auto& even = header ? section.even_header : section.even_footer;
  // Brings header and footer values to one shape; for a footer, zero_gap carries the request for
  // zero descent.
  const auto value_of = [&](const HeaderFooter& part) -> HeaderValue {
    if (header) return write_header_content(part, section.margin_left, section.margin_right, size.width, top, context);
    FooterValue footer = write_footer_content(part, section, context);
    return {std::move(footer.text), footer.needs_zero_descent};
  };
  HeaderValue fallback_value;
  const HeaderFooter* shown = visible_or_null(fallback);
  if (shown) fallback_value = value_of(*shown);
  const auto variants = collect_page_variants(condition, own_first, even, continuing, header, top);
  const bool any_part = std::any_of(variants.begin(), variants.end(), [](const Variant& v) { return v.part; });
  // With nothing visible on any page no argument is written, and the caller decides whether an
  // earlier header or footer has to be set to none.
  if (!shown && !any_part) return false;
  // The gap is one setting for the whole page rule, so a single variant that needs 0pt imposes it
  // on all the others.
  bool zero_gap = fallback_value.zero_gap;
  std::vector<std::pair<std::string, std::string>> branches;
  for (const Variant& variant : variants) {
    HeaderValue value;
    if (variant.part) value = value_of(*variant.part);
    zero_gap = zero_gap || value.zero_gap;
    branches.emplace_back(variant.condition, std::move(value.text));
  }
  const std::string name = header ? "header" : "footer";
  if (zero_gap) out += header ? ", header-ascent: 0pt" : ", footer-descent: 0pt";
  out += ", " + name + ": ";
  // The values are code expressions, hence braces around the branches; an absent variant gives an
  // empty block, which shows nothing.
  out += branches.empty() ? fallback_value.text : build_context_chain(branches, fallback_value.text, "{ ", " }");
  return true;
}

bool any_border(const model::PageBorders& borders) {
  return std::any_of(borders.sides.begin(), borders.sides.end(), [](const auto& side) { return side.has_value(); });
}

// Strokes are placed by their centre line. A plain side 2pt wide reaches 1pt to each side of it; a
// double one 2pt wide reaches 3pt, being counted as three widths across.
std::string border_text(const model::FlowPage& section, Size2 size, std::uint64_t section_number) {
  const model::PageBorders& borders = section.page_borders;
  const auto& sides = borders.sides;  // top, bottom, left, right
  const auto half = [&](std::size_t i) {
    if (!sides[i]) return 0.0;
    const double w = std::max(0.0, finite_or(sides[i]->width, 0.0));
    return sides[i]->dash == model::DashStyle::Double ? w * 1.5 : w * 0.5;
  };
  const auto space = [&](std::size_t i) { return finite_or(borders.spacings[i], 0.0); };
  const bool from_edge = borders.offset_from_page_edge != 0;
  const double margins[4] = {section.margin_top, section.margin_bottom, section.margin_left, section.margin_right};
  // Distance of each side's centre from its own page edge. With 2pt wide lines, 24pt spacing from
  // the edge gives 25; 4pt spacing from the text with a 72pt margin gives 72 - 5 = 67. A missing
  // side falls back to the page edge or the margin, so the remaining lines still have an end
  // point.
  double position[4];
  for (std::size_t i = 0; i < 4; ++i) {
    if (from_edge) {
      position[i] = sides[i] ? space(i) + half(i) : 0.0;
    } else {
      position[i] = sides[i] ? margins[i] - (space(i) + half(i)) : margins[i];
    }
  }
  const double top_y = position[0];
  const double left_x = position[2];
  const double right_x = size.width - position[3];
  const double bottom_y = size.height - position[1];
  std::string out;
  // Horizontal lines run on by half the width of the vertical ones at both ends, which fills the
  // corners: with left_x at 67 and a 2pt left line they start at 66.
  const double start = left_x - half(2);
  const double across = right_x - left_x + half(2) + half(3);
  if (sides[0]) write_border_line(out, *sides[0], start, top_y, across, false);
  if (sides[1]) write_border_line(out, *sides[1], start, bottom_y, across, false);
  if (sides[2]) write_border_line(out, *sides[2], left_x, top_y, bottom_y - top_y, true);
  if (sides[3]) write_border_line(out, *sides[3], right_x, top_y, bottom_y - top_y, true);
  // An unset display puts the border on every page of the section; On limits it to the page where
  // the section starts, and the remaining value to the pages other than that one.
  if (out.empty() || borders.display == model::TriState::NotSet) return out;
  const char* test = borders.display == model::TriState::On ? "==" : "!=";
  return "#context { if here().page() " + std::string(test) + " " + section_start_page_query(section_number) +
         " [" + out + "] }";
}

void write_switch_offs(std::string& out, TypstGenContext& context, bool header, bool footer, bool background,
                       bool foreground) {
  // The first members are references, so assigning to flag in the loop updates the context itself.
  const std::pair<bool&, std::pair<bool, const char*>> parts[] = {
      {context.header_in_force, {header, "header"}},
      {context.footer_in_force, {footer, "footer"}},
      {context.background_borders, {background, "background"}},
      {context.foreground_borders, {foreground, "foreground"}},
  };
  for (const auto& [flag, now] : parts) {
    // Typst set rules stay in force until replaced, so a part that was on and is now off needs an
    // explicit none.
    if (flag && !now.first) out += std::string("#set page(") + now.second + ": none)\n";
    flag = now.first;
  }
}

// A header taller than its page left the body one line a page, and the engine lays the
// header out again on every page: a damaged file's thousands of header paragraphs took
// minutes and gigabytes. The body keeps at least an inch, as it would with no header.
double bounded_header_top(double top, double own_top, double page_height, double bottom) {
  constexpr double kMinBodyHeightPt = 72.0;
  const double limit = std::max(own_top, page_height - bottom - kMinBodyHeightPt);
  return std::isfinite(limit) ? std::min(top, limit) : top;
}

}  // namespace

void write_page_part_switch_offs(std::string& out, TypstGenContext& context, bool header, bool footer,
                                 bool background, bool foreground) {
  write_switch_offs(out, context, header, footer, background, foreground);
}

ConvertOutcome<void> write_flow_section_rule(std::string& out, const model::FlowPage& section, Size2 size,
                                             bool later_page, TypstGenContext& context) {
  const Margins4 margins{section.margin_top, section.margin_bottom, section.margin_left, section.margin_right};
  // Reset for each section before any early return, so no correction computed for the previous
  // section carries over.
  context.page_size_in_force = size;
  context.page_margins_in_force = margins;
  context.later_pages_foot_pending = false;
  context.first_page_reach = 0.0;
  const bool borders = any_border(section.page_borders);
  // Copied because the variants point into these records while the context goes to writers that
  // may change it.
  const std::vector<HeaderFooterSet> continuing = context.continuous_header_sets;
  if (!section.header && !section.footer && !section.first_header && !section.first_footer &&
      !section.even_header && !section.even_footer && !borders && continuing.empty()) {
    Margins4 rule = margins;
    // One rule covers the first page and the later ones, so the larger top margin wins and the
    // surplus is recorded: 72 raised to 100 gives a lift of 28 for the first page.
    context.first_page_lift = 0.0;
    if (!later_page && context.later_pages_top && *context.later_pages_top > rule.top) {
      context.first_page_lift = *context.later_pages_top - rule.top;
      rule.top = *context.later_pages_top;
    }
    write_page_setup_line(out, size.width, size.height, rule);
    context.effective_top_margin = rule.top;
    context.effective_bottom_margin.reset();
    // The background counts as still in use when there is a behind layer, because the next line
    // sets it anew.
    write_switch_offs(out, context, false, false, context.behind_layer, false);
    if (context.behind_layer) out += "#set page(background: zvk-behind-layer())\n";
    return {};
  }
  double top = section.margin_top;
  const HeaderRoom room{.later_page = later_page,
                        .measure_tables = later_page || !section.first_header,
                        .own_top = section.margin_top,
                        .page_height = size.height,
                        .text_width = size.width - section.margin_left - section.margin_right};
  // Each call starts from the result of the one before, so top ends at the tallest need among the
  // headers this rule serves.
  if (section.header) top = header_top_requirement(*section.header, room, top, context);
  if (section.first_header && !later_page) top = header_top_requirement(*section.first_header, room, top, context);
  if (section.even_header) top = header_top_requirement(*section.even_header, room, top, context);
  top = bounded_header_top(top, section.margin_top, size.height, margins.bottom);
  // Taken before the later pages' margin is applied; the difference between the two becomes the
  // first page's lift.
  const double first_text_top = top;
  if (!later_page && context.later_pages_top && *context.later_pages_top > top) top = *context.later_pages_top;
  context.effective_top_margin = top;
  double bottom = margins.bottom;
  if (section.footer) bottom = footer_bottom_requirement(*section.footer, room.text_width, bottom, context);
  if (section.even_footer) bottom = footer_bottom_requirement(*section.even_footer, room.text_width, bottom, context);
  // Uses the final top, so it must come after the header estimates. With a 792pt page, top 100 and
  // a 72pt margin, a footer asking for 700 is held to 620, leaving 72pt of body.
  const auto bounded_bottom = [&](double value) {
    return std::min(value, std::max(margins.bottom, size.height - top - 72.0));
  };
  if (section.first_footer && !later_page) {
    // Measured from the section's own margin, not from bottom, so the default and even footers do
    // not count towards the title page.
    const double first = bounded_bottom(
        footer_bottom_requirement(*section.first_footer, room.text_width, margins.bottom, context));
    // A title page that a page break ends keeps the room its own footer leaves it, the
    // later pages taking theirs from that break on; wherever else the text goes on to the
    // second page, the first page's body still ends above its own footer, not theirs.
    const bool breaks_page = std::any_of(section.blocks.begin(), section.blocks.end(), [](const model::Block& b) {
      return std::holds_alternative<model::block::PageBreak>(b.kind);
    });
    // If the first footer needs 72 and the others 110, a page break gives bottom 72 with the rest
    // pending; without a break bottom stays 110 and the reach is 38. A first footer needing 130
    // gives a reach of -20. Differences up to 0.01pt are ignored as rounding noise.
    if (breaks_page && first < bounded_bottom(bottom) - 0.01) {
      context.later_pages_foot_pending = true;
      bottom = first;
    } else if (std::abs(bounded_bottom(bottom) - first) > 0.01) {
      context.first_page_reach = bounded_bottom(bottom) - first;
    }
  }
  bottom = bounded_bottom(bottom);
  context.effective_bottom_margin = bottom;
  context.first_page_lift = top - first_text_top;
  // The title page's own header is measured alone. With a rule top of 110 and a first header that
  // needs 80, the lift becomes 30. Alignments 1 and 2 keep the lift set above.
  if (section.first_header && !later_page && section.vertical_alignment != 1 && section.vertical_alignment != 2) {
    const double first_top = bounded_header_top(
        header_top_requirement(*section.first_header, room, section.margin_top, context), section.margin_top,
        size.height, margins.bottom);
    if (first_top < top - 0.01 && std::isfinite(first_top)) context.first_page_lift = top - first_top;
  }
  // The call is left open here; everything below appends arguments to it until the closing
  // parenthesis. An error return on the way leaves the unfinished rule in out.
  out += "#set page(width: " + pt(size.width) + ", height: " + pt(size.height) + ", margin: (top: " + pt(top) +
         ", bottom: " + pt(bottom) + ", left: " + pt(margins.left) + ", right: " + pt(margins.right) + ")";
  const std::string condition = "here().page() == " + section_start_page_query(context.section_index);
  const bool header = write_part(out, section, size, top, true, condition, continuing, context);
  const bool footer = write_part(out, section, size, top, false, condition, continuing, context);
  // Must read the flags before they are overwritten below, as they still describe the previous
  // rule.
  if (!header && context.header_in_force) out += ", header: none";
  if (!footer && context.footer_in_force) out += ", footer: none";
  context.header_in_force = header;
  context.footer_in_force = footer;

  const std::uint8_t format = context.number_format;
  for (const bool background : {true, false}) {
    const auto layer = [&](const std::optional<HeaderFooter>& h,
                           const std::optional<HeaderFooter>& f) -> ConvertOutcome<std::string> {
      return write_header_footer_layer(format, h ? &*h : nullptr, f ? &*f : nullptr, section, size, background,
                                       context);
    };
    auto fallback = layer(section.header, section.footer);
    if (!fallback) return fallback.error();
    std::vector<std::pair<std::string, std::string>> variants;
    // A layer holds header and footer objects together, so a variant that replaces one of them
    // must bring the section's default for the other. A section with just a first footer still
    // draws its normal header's objects on the title page.
    if (section.first_header || section.first_footer) {
      auto text = layer(section.first_header ? section.first_header : section.header,
                        section.first_footer ? section.first_footer : section.footer);
      if (!text) return text.error();
      variants.emplace_back(condition, std::move(text.value()));
    }
    // A continuing section falls back to its own default parts, not to those of the section that
    // wrote the rule.
    for (const HeaderFooterSet& record : continuing) {
      auto text = layer(record.first_header ? record.first_header : record.header,
                        record.first_footer ? record.first_footer : record.footer);
      if (!text) return text.error();
      variants.emplace_back(continuing_section_condition(record.section_number, top), std::move(text.value()));
    }
    if (section.even_header || section.even_footer) {
      auto text = layer(section.even_header ? section.even_header : section.header,
                        section.even_footer ? section.even_footer : section.footer);
      if (!text) return text.error();
      variants.emplace_back(std::string(kEvenPageCondition), std::move(text.value()));
    }
    const bool border_layer = borders && (section.page_borders.behind_text != 0) == background;
    const std::string lines = border_layer ? border_text(section, size, context.section_index) : std::string();
    // Later content is drawn on top: border lines go beneath the objects in the background and
    // over them in the foreground. Each variant gets its own copy, because the chain shows just
    // one branch.
    const auto place = [&](std::string& text) { text = background ? lines + text : text + lines; };
    place(fallback.value());
    for (auto& variant : variants) place(variant.second);
    if (background && context.behind_layer) {
      // Over the header's own objects behind the text, as the body stands over the header.
      fallback.value() += "#zvk-behind-layer()";
      for (auto& variant : variants) variant.second += "#zvk-behind-layer()";
    }
    bool& flag = background ? context.background_borders : context.foreground_borders;
    // One non-empty branch is enough to write the layer; the others then stand as empty content.
    const bool any = !fallback.value().empty() || std::any_of(variants.begin(), variants.end(),
                                                              [](const auto& v) { return !v.second.empty(); });
    const std::string name = background ? "background" : "foreground";
    if (any) {
      out += ", " + name + ": " +
             (variants.empty() ? "[" + fallback.value() + "]" : build_context_chain(variants, fallback.value(), "[", "]"));
    } else if (flag) {
      out += ", " + name + ": none";
    }
    flag = any;
  }
  out += ")\n";
  return {};
}

// Relies on the section's label being in the document, since first() on an empty query result is
// an error in Typst.
std::string section_start_page_query(std::uint64_t section_number) {
  return "query(<zvk-sec-" + std::to_string(section_number) + ">).first().location().page()";
}

// Two variants give "context { if A [x] else if B [y] else [z] }". With no variants the fallback
// stands alone inside the context block.
std::string build_context_chain(const std::vector<std::pair<std::string, std::string>>& variants,
                                const std::string& fallback, std::string_view open, std::string_view close) {
  std::string out = "context { ";
  for (const auto& [condition, content] : variants) {
    out += "if " + condition + " ";
    out += open;
    out += content;
    out += close;
    out += " else ";
  }
  out += open;
  out += fallback;
  out += close;
  out += " }";
  return out;
}

namespace {

// Fits write_header_paragraphs to the writer signature that write_part_flow expects; the descent
// has no use in a header.
void write_header_span(std::string& out, std::span<const model::ParagraphFragment> paragraphs, double,
                       TypstGenContext& context) {
  write_header_paragraphs(out, paragraphs, context);
}

}  // namespace

HeaderValue write_header_content(const HeaderFooter& header, double left, double right, double page_width,
                                 double top, TypstGenContext& context) {
  HeaderValue value;
  std::string& out = value.text;
  const bool fields = paragraphs_have_page_fields(header.paragraphs);
  if (header.distance) {
    // Height from the header's distance down to the body: top 90 and distance 36 give 54. With the
    // gap at zero the block ends at the body, so it begins exactly 36pt from the page edge. A
    // difference that rounds to zero or less takes the plain form at the end.
    const double room = setup_round2(top - *header.distance);
    if (room > 0) {
      value.zero_gap = true;
      if (const auto offset = header_first_line_offset(header.paragraphs)) {
        out += "context { let header_content = block(width: 100%)[";
        write_part_flow(out, header, 0.0, write_header_span, context);
        // The offset moves the text down no further than the free space allows. With offset 3 and
        // room 54, a header 40pt high moves 3pt, one of 53pt moves 1pt and one of 60pt stays at
        // the top. Measuring needs the real text width, or lines would not wrap as they do on the
        // page.
        out += "]; block(width: 100%, height: " + pt(room) + ")[#place(top, dy: calc.min(" + pt(*offset) +
               ", calc.max(0pt, " + pt(room) + " - measure(header_content, width: " +
               pt(setup_round2(std::max(0.0, page_width - left - right))) + ").height)), header_content)] }";
        return value;
      }
      // Page fields are resolved per page and need a context; the form above already opens one for
      // measuring.
      if (fields) out += "context ";
      out += "block(width: 100%, height: " + pt(room) + ")[#place(top, block(width: 100%)[";
      write_part_flow(out, header, 0.0, write_header_span, context);
      out += "])]";
      return value;
    }
  }
  out += fields ? "context [" : "[";
  write_part_flow(out, header, 0.0, write_header_span, context);
  out += "]";
  return value;
}

}  // namespace kestrevane::typst_gen
