/*
 * Writes the Typst markup for a sheet's header or footer. The entry point snaps the part to a grid
 * of its print scale when that is below 1, then tries a layout that stacks paragraphs by alignment
 * using measured line heights. If that layout declines, it falls back to a three-column grid or to
 * plain lines joined by breaks. Pitches and descents come from font metrics, and the descent
 * helper is also open to callers that work out footer edges. All output is appended to one string,
 * so a layout must decline before it writes anything.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/text/run_fonts.h"

namespace kestrevane::typst_gen {
namespace {

using model::ParagraphFragment;
using Edges = std::vector<std::optional<double>>;

double sheet_round2(double value) { return std::round(value * 100) / 100; }
std::string negative_pt(double value) { return "-" + pt(value); }

// A missing, zero, negative or non-finite scale counts as 1, so callers can divide by the result.
double scale_of(const model::HeaderFooter& part) {
  return part.scale && *part.scale > 0 && std::isfinite(*part.scale) ? *part.scale : 1.0;
}

// The tabled pitch of a known family at a standard size, else the family's own metrics.
std::optional<double> run_line_pitch(const model::Run& run, double k) {
  if (!run.style.font_family) return std::nullopt;
  const double size = finite_or(run.style.size.value_or(11.0), 11.0);
  // The table is asked at the unscaled size and its answer scaled back: at size 11 and k 0.5 it is
  // looked up at 22 and the pitch halved.
  if (const auto tabled = known_font_size_metric(*run.style.font_family, size / k)) return *tabled * k;
  const fonts::FontLineMetrics metrics = fonts::family_line_metrics(*run.style.font_family);
  if (!metrics.present || !(metrics.line_height > 0)) return std::nullopt;
  const double pitch = size * metrics.line_height;
  return std::isfinite(pitch) ? std::optional(pitch) : std::nullopt;
}

// The tallest run sets the pitch. No runs, or a single run of unknown pitch, gives no value, which
// makes write_section_lines decline the whole part.
std::optional<double> paragraph_line_pitch(const ParagraphFragment& paragraph, double k) {
  const auto runs = header_paragraph_runs(paragraph);
  if (runs.empty()) return std::nullopt;
  double pitch = 0.0;
  for (const model::Run& run : runs) {
    const auto one = run_line_pitch(run, k);
    if (!one) return std::nullopt;
    pitch = std::max(pitch, *one);
  }
  return pitch;
}

void write_section_paragraph(std::string& out, const ParagraphFragment& paragraph, TypstGenContext& context,
                             double k) {
  // Only left-aligned paragraphs without the flag are shifted, by one scale unit to the right; the
  // others are written as they are.
  if (paragraph.style.alignment != 0 || paragraph.sheet_flag) {
    write_header_footer_paragraph(out, paragraph, context);
    return;
  }
  out += "#move(dx: " + pt(sheet_round2(k)) + ")[";
  write_header_footer_paragraph(out, paragraph, context);
  out += "]";
}

bool sheet_has_picture(const ParagraphFragment& paragraph) {
  return std::any_of(paragraph.items.begin(), paragraph.items.end(),
                     [](const auto& entry) { return std::holds_alternative<model::Image>(entry); });
}

// Returns false only before the first append to `out`, so the caller can write another layout into
// the same string. Keep every new check above the grid output.
bool write_section_lines(std::string& out, const model::HeaderFooter& part, TypstGenContext& context,
                         const Edges* given) {
  const auto& paragraphs = part.paragraphs;
  const double k = scale_of(part);
  std::vector<std::size_t> sections[3];
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    // The alignment test also guards the index into the three sections on the next line.
    if (sheet_has_picture(paragraphs[i]) || paragraphs[i].style.alignment > 2) return false;
    sections[paragraphs[i].style.alignment].push_back(i);
  }
  // Stacking matters only when some section holds two or more paragraphs; otherwise the caller's
  // simpler layouts serve.
  if (std::none_of(std::begin(sections), std::end(sections), [](const auto& s) { return s.size() >= 2; })) {
    return false;
  }
  std::vector<double> pitches;
  for (const auto& paragraph : paragraphs) {
    const auto pitch = paragraph_line_pitch(paragraph, k);
    if (!pitch) return false;
    pitches.push_back(*pitch);
  }
  // A null edge list is what marks a header; a footer has to bring its own edges.
  const bool header = given == nullptr;
  Edges edges;
  if (given) {
    edges = *given;
  } else {
    for (const auto& paragraph : paragraphs) {
      // The descent is rounded to whole scale units and then turned back into points: 4.2 units at
      // k 0.5 become 4, or 2pt. A null entry is still pushed so that indexes match the paragraphs.
      const auto d = runs_scaled_descent(header_paragraph_runs(paragraph), k);
      edges.push_back(d ? std::optional(std::round(*d) * k) : std::nullopt);
    }
  }
  const auto filled = std::count_if(std::begin(sections), std::end(sections), [](const auto& s) { return !s.empty(); });
  const bool grid = filled >= 2;
  if (grid) {
    const char* word = header ? "top" : "bottom";
    out += std::string("#grid(columns: (1fr, 1fr, 1fr), align: (left + ") + word + ", center + " + word +
           ", right + " + word + "), ";
  }
  for (const auto& section : sections) {
    // A box of 300% of a one-third column spans the full width, so a section's text wraps at the
    // whole line and not at its column.
    if (grid) out += "[#box(width: 300%)[";
    if (section.empty()) {
      // An empty section still closes its cell, which keeps later sections in their own columns.
      if (grid) out += "]], ";
      continue;
    }
    out += "#layout(size => { ";
    for (const std::size_t i : section) {
      out += "let line_" + std::to_string(i) + " = block(width: size.width)[";
      if (i < edges.size() && edges[i]) {
        // A lone header line has its baseline one unit lower. With pitch 15, edge 4 and k 1, the
        // edges become 12 above and 3 below, still 15 in all.
        const double e = *edges[i] - (header && section.size() == 1 ? k : 0.0);
        out += "#set text(top-edge: " + pt(pitches[i] - e) + ", bottom-edge: " + negative_pt(e) +
               "); #set par(leading: 0pt); ";
      }
      write_section_paragraph(out, paragraphs[i], context, k);
      out += "]; ";
    }
    const auto name = [](const char* stem, std::size_t i) { return std::string(stem) + std::to_string(i); };
    if (header) {
      // Header offsets run downwards from the first line. Each adds the larger of the pitch and
      // the measured height, so a 15pt line that wraps to 30pt pushes the next one to 30pt.
      out += "let " + name("offset_", section.front()) + " = 0pt; ";
      for (std::size_t n = 1; n < section.size(); ++n) {
        const std::size_t i = section[n - 1];
        const std::size_t j = section[n];
        out += "let " + name("offset_", j) + " = " + name("offset_", i) + " + calc.max(" + pt(pitches[i]) +
               ", measure(" + name("line_", i) + ").height); ";
      }
      // The block is only as tall as the first line's pitch; later lines are placed and overflow
      // it without adding to its height.
      out += "block(width: size.width, height: " + pt(pitches[section.front()]) + ")[";
      for (const std::size_t i : section) {
        out += "#place(top, dy: " + name("offset_", i) + ", " + name("line_", i) + ")";
      }
    } else {
      // Footer offsets are built from the last line upwards, because each one refers to the offset
      // of the line below, which must already be defined.
      out += "let " + name("offset_", section.back()) + " = 0pt; ";
      for (std::size_t n = section.size() - 1; n > 0; --n) {
        const std::size_t i = section[n - 1];
        const std::size_t j = section[n];
        out += "let " + name("offset_", i) + " = " + name("offset_", j) + " + calc.max(" + pt(pitches[j]) +
               ", measure(" + name("line_", j) + ").height); ";
      }
      // Unlike the header's, this block covers the highest reach of its lines, wrapped ones
      // included.
      out += "block(width: size.width, height: calc.max(";
      for (const std::size_t i : section) {
        out += "measure(" + name("line_", i) + ").height + " + name("offset_", i) + ", ";
      }
      out += "))[";
      for (const std::size_t i : section) {
        out += "#place(bottom, dy: -" + name("offset_", i) + ", " + name("line_", i) + ")";
      }
    }
    out += "] })";
    if (grid) out += "]], ";
  }
  if (grid) out += ")";
  return true;
}

}  // namespace

// The result is in units of `k`, not points. Runs without a usable family or descent are skipped,
// and there is no value if none remain.
std::optional<double> runs_scaled_descent(std::span<const model::Run> runs, double k) {
  std::optional<double> deepest;
  for (const model::Run& run : runs) {
    const auto family = runs_primary_font_family(std::span(&run, 1));
    if (!family) continue;
    const fonts::FontLineMetrics metrics = fonts::family_line_metrics(*family);
    if (!metrics.present || !(metrics.descent > 0)) continue;
    const double value = metrics.descent * finite_or(run.style.size.value_or(11.0), 11.0) / k;
    if (std::isfinite(value)) deepest = std::max(deepest.value_or(value), value);
  }
  return deepest;
}

void write_sheet_header_footer(std::string& out, const model::HeaderFooter& part, double page_width, double left,
                               double right, TypstGenContext& context, bool header, const Edges* bottom_edges) {
  const double k = scale_of(part);
  const bool scaled = part.scale && *part.scale > 0 && *part.scale < 1;
  if (scaled) {
    const double s = *part.scale;
    // The left edge moves out to a multiple of the scale and the right edge likewise. At scale 0.8
    // with margins of 50 on a 600 page, they land on 49.6 and 550.4, so the block shifts by -0.4
    // and is 500.8 wide.
    const double ls = sheet_round2(std::floor(left / s) * s);
    const double rs = sheet_round2(std::ceil((page_width - right) / s) * s);
    out += "#move(dx: " + pt(sheet_round2(ls - left)) + ")[#block(width: " + pt(sheet_round2(rs - ls)) + ")[";
  }
  // A footer without edges skips the measured layout altogether.
  const bool measured = (header && write_section_lines(out, part, context, nullptr)) ||
                        (!header && bottom_edges && write_section_lines(out, part, context, bottom_edges));
  if (!measured) {
    const auto& paragraphs = part.paragraphs;
    const auto edge_of = [&](std::size_t i) -> std::optional<double> {
      if (bottom_edges && i < bottom_edges->size()) return (*bottom_edges)[i];
      return std::nullopt;
    };
    bool grid = paragraphs.size() == 2 || paragraphs.size() == 3;
    for (std::size_t i = 0; grid && i < paragraphs.size(); ++i) {
      if (paragraphs[i].style.alignment > 2) grid = false;
      // Neighbours of equal alignment would share a column, so they are written as successive
      // lines instead.
      if (i > 0 && paragraphs[i].style.alignment == paragraphs[i - 1].style.alignment) grid = false;
    }
    if (grid) {
      out += "#grid(columns: (1fr, 1fr, 1fr), ";
      out += bottom_edges ? "align: (left + bottom, center + bottom, right + bottom), " : "align: (left, center, right), ";
      for (std::uint8_t alignment = 0; alignment < 3; ++alignment) {
        out += "[#box(width: 300%)[";
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
          if (paragraphs[i].style.alignment != alignment) continue;
          if (const auto e = edge_of(i)) out += "#set text(bottom-edge: " + negative_pt(*e) + "); ";
          write_section_paragraph(out, paragraphs[i], context, k);
          break;
        }
        out += "]], ";
      }
      out += ")";
    } else {
      for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i) out += "\\\n";
        // A Typst set rule lasts to the end of its content block, so an edge set here stays in
        // force for following paragraphs until another replaces it.
        if (const auto e = edge_of(i)) out += "#set text(bottom-edge: " + negative_pt(*e) + "); ";
        write_section_paragraph(out, paragraphs[i], context, k);
      }
    }
  }
  if (scaled) out += "]]";
}

}  // namespace kestrevane::typst_gen
