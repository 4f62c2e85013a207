/*
 * Turns runs that hold tabs into one Typst `#context` block, in which the engine measures the text
 * and works out each tab's advance at layout time. The runs are cut at their tabs into segments;
 * segment 0 seeds the content so far, and each later segment adds a fill and its text to it. The
 * bindings are numbered and refer back to index n - 1, so segments must be written in order, after
 * the helpers. In Lines mode the current line is tracked beside the whole content, to decide where
 * a tab breaks the line. Both public writers share this path and differ in mode and run writer.
 */
#include "kestrevane/typst_gen/text/tab_stops.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using model::TabStop;
using qv::base::fmt_number;

using RunWriter = std::function<ConvertOutcome<void>(std::string&, std::span<const Run>)>;

// Only plain runs are searched for tabs, breaks and word ends. The others travel whole, since a
// cut piece would lose their footnote, text box or math.
bool is_plain(const Run& run) { return !run.footnote && !run.text_box && !run.math; }

std::string stop_pt(double value) { return fmt_number(value) + "pt"; }

std::string name(std::string_view stem, std::size_t n) { return std::string(stem) + std::to_string(n); }

// Null means the tab stays blank. The helper, the leader runs and the fill chain all ask here, so
// they agree on which stops have a leader.
const char* leader_char(std::uint8_t leader) {
  switch (leader) {
    case 1: return ".";
    case 2: return "-";
    case 3: return "_";
    default: return nullptr;
  }
}

// The interval becomes the divisor of calc.rem-euclid in the written code, so zero, negative,
// infinite and NaN values give way to the default.
double usable_interval(double interval) {
  return std::isfinite(interval) && interval > 0.0 ? interval : kDefaultTabInterval;
}

// Sorted by position, without entries that cannot be written, at most `limit`.
std::vector<TabStop> usable_stops(std::optional<std::span<const TabStop>> stops, std::size_t limit) {
  std::vector<TabStop> kept;
  if (!stops) return kept;
  for (const TabStop& stop : *stops) {
    // A position that is not finite cannot be written as a length, and a NaN would also break the
    // ordering that the sort relies on.
    if (std::isfinite(stop.position) && stop.leader != 255) kept.push_back(stop);
  }
  // The written if-chains take the first stop beyond the pen, which is the nearest one only when
  // positions ascend. A stable sort lets the first given of two stops at one position win.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
  // Cutting after the sort keeps the leftmost stops; a pen beyond the last kept one falls back to
  // the default interval.
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

// Copies style, text and link only; whatever else the run carries is dropped.
Run piece_of(const Run& run, std::string text) {
  Run piece;
  piece.style = run.style;
  piece.text = std::move(text);
  piece.link = run.link;
  return piece;
}

// The part of a segment that has to fit on the line right after its tab: up to the first white
// space, or through the first CJK character, which ends the word at once. "12 km" gives "12", and
// a segment that starts with a space gives nothing. A word may span several runs; a run that is
// not plain ends it.
std::vector<Run> lead_word(std::span<const Run> segment) {
  std::vector<Run> word;
  for (const Run& run : segment) {
    if (!is_plain(run)) break;
    const std::string_view text = run.text;
    for (std::size_t at = 0; at < text.size();) {
      const auto decoded = qv::base::decode_utf8_char(text.substr(at));
      if (qv::base::is_white_space(decoded.code_point)) {
        if (at > 0) word.push_back(piece_of(run, std::string(text.substr(0, at))));
        return word;
      }
      at += decoded.length;
      if (is_cjk_char(decoded.code_point)) {
        word.push_back(piece_of(run, std::string(text.substr(0, at))));
        return word;
      }
    }
    word.push_back(run);
  }
  return word;
}

// What of a segment follows its last line break, where a new line starts; none when the
// segment holds no break.
std::optional<std::vector<Run>> after_last_line_break(std::span<const Run> segment) {
  // Going backwards, the first run found with a break holds the segment's last one; within that
  // run the forward scan keeps the last position. "ab\ncd\nef" gives "ef". A break at the very end
  // gives an empty list, which unlike none still means that a new line has begun.
  for (std::size_t k = segment.size(); k-- > 0;) {
    const Run& run = segment[k];
    if (!is_plain(run)) continue;
    const std::string_view text = run.text;
    std::optional<std::size_t> after;
    for (std::size_t at = 0; at < text.size();) {
      const auto decoded = qv::base::decode_utf8_char(text.substr(at));
      at += decoded.length;
      if (is_engine_newline(decoded.code_point)) after = at;
    }
    if (!after) continue;
    std::vector<Run> tail;
    if (*after < text.size()) tail.push_back(piece_of(run, std::string(text.substr(*after))));
    tail.insert(tail.end(), segment.begin() + static_cast<std::ptrdiff_t>(k) + 1, segment.end());
    return tail;
  }
  return std::nullopt;
}

ConvertOutcome<void> write_line_tail(std::string& out, std::size_t n, std::span<const Run> tail,
                                     const RunWriter& write) {
  out += "  let " + name("tab_tail_", n) + " = [";
  if (auto written = write(out, tail); !written) return written;
  out += "]\n";
  return {};
}

// A given expression wins over the number. PlainPrefix ignores the number, and an origin within
// 0.0001pt of zero is left out of the written sum.
std::optional<std::string> origin_expression(const TabLayout& layout) {
  if (layout.origin_expr) return layout.origin_expr;
  if (layout.mode != TabLayoutMode::PlainPrefix && std::isfinite(layout.origin) && std::abs(layout.origin) > 0.0001) {
    return stop_pt(layout.origin);
  }
  return std::nullopt;
}

// The only failures come from `write`, and they return at once, leaving in `out` the part of the
// block already appended.
ConvertOutcome<void> write_tab_block(std::string& out, std::span<const Run> runs,
                                     std::optional<std::span<const TabStop>> given_stops, double given_interval,
                                     TabLayout layout, const RunWriter& write) {
  const double interval = usable_interval(given_interval);
  // Line tracking writes both of these values as lengths, so without them the tabs fall back to
  // measuring the whole prefix.
  if (layout.mode == TabLayoutMode::Lines &&
      !(std::isfinite(layout.line_limit) && std::isfinite(layout.break_origin))) {
    layout.mode = TabLayoutMode::Prefix;
  }
  const bool lines = layout.mode == TabLayoutMode::Lines;
  const std::vector<std::vector<Run>> segments = split_runs_on_tabs(runs);
  const std::vector<const Run*> tab_runs = collect_tab_runs(runs);
  // Each tab writes a clause per stop in several chains, so the output grows with tabs times
  // stops. The clause budget is therefore shared out among the tabs, with the quotient raised to
  // at least one stop.
  const std::size_t tabs = std::max<std::size_t>(tab_runs.size(), 1);
  std::vector<TabStop> stop_list =
      usable_stops(given_stops, std::min(kMaxTabStops, std::max<std::size_t>(kMaxTabClauses / tabs, 1)));
  const std::span<const TabStop> stops(stop_list);
  const std::optional<std::string> origin = origin_expression(layout);
  // Finding where a wrapped line ends needs a real width between break origin and limit. Without
  // it, and in PlainPrefix mode, the text before a tab is measured as if it were never wrapped.
  const bool wraps = (lines || (layout.mode == TabLayoutMode::Prefix && layout.wraps)) &&
                     std::isfinite(layout.line_limit) && std::isfinite(layout.break_origin) &&
                     layout.line_limit > layout.break_origin;

  out += "#context {\n";
  // A lone segment occurs when the tabs sit only in runs that are not plain; the block then just
  // yields that segment and needs no helpers.
  if (segments.size() > 1) write_tab_leader_helper(out, stops);
  if (segments.size() > 1 && wraps) write_tab_line_end_helper(out);
  for (std::size_t n = 0; n < segments.size(); ++n) {
    out += "  let " + name("tab_segment_", n) + " = [";
    if (auto written = write(out, segments[n]); !written) return written;
    out += "]\n";
    // Only what follows the last break shares a line with the next tab. Measuring the whole
    // segment would give the width of its widest line instead.
    const std::optional<std::vector<Run>> tail = lines ? after_last_line_break(segments[n]) : std::nullopt;
    if (tail) {
      if (auto written = write_line_tail(out, n, *tail, write); !written) return written;
    }
    // No tab comes before segment 0, so it is the first prefix as it stands. In Lines mode its
    // line starts at the paragraph's origin, or at the break origin when a break inside it has
    // already begun a new line.
    if (n == 0) {
      out += "  let tab_prefix_0 = tab_segment_0\n";
      if (lines) {
        out += tail ? "  let tab_line_0 = tab_tail_0\n  let tab_line_origin_0 = " + stop_pt(layout.break_origin)
                    : "  let tab_line_0 = tab_segment_0\n  let tab_line_origin_0 = " + origin.value_or("0pt");
        out += "\n  let tab_line_struts_0 = []\n";
      }
      continue;
    }
    TabSegmentState state;
    if (wraps) state.wrap = TabWrap{layout.break_origin, layout.line_limit};
    // Tab n - 1 stands before segment n; its run styles the strut, the leaders and the underline
    // of this advance.
    const Run* tab_run = n - 1 < tab_runs.size() ? tab_runs[n - 1] : nullptr;
    if (lines) {
      // The tab itself becomes mere spacing, which has no height. U+2060 takes no width but is set
      // in the tab's style, so it can keep that height on a line that ends at a later tab.
      Run strut;
      if (tab_run) strut.style = tab_run->style;
      strut.text = "\u2060";
      out += "  let " + name("tab_strut_", n) + " = [";
      if (auto written = write(out, std::span<const Run>(&strut, 1)); !written) return written;
      out += "]\n";
      const std::vector<Run> lead = lead_word(segments[n]);
      if (!lead.empty()) {
        out += "  let " + name("tab_lead_", n) + " = [";
        if (auto written = write(out, lead); !written) return written;
        out += "]\n";
      }
      state.break_origin = layout.break_origin;
      state.line_limit = layout.line_limit;
      state.line_end = layout.line_limit;
      // False only for a tab that opens the paragraph: breaking there would leave an empty line
      // above it.
      state.has_prefix = !(n == 1 && segments[0].empty());
      // Both values switch on line tracking in write_tab_advance_code, which reads 2 as off. 1
      // also promises that tab_lead_n has been written, because that code then measures it.
      state.lead_state = lead.empty() ? 0 : 1;
      state.line_restarts = tail.has_value();
    }
    LeaderMarkup leaders;
    for (const auto& [leader, run] : build_tab_leader_runs(stops, tab_run)) {
      std::string text;
      if (auto written = write(text, std::span<const Run>(&run, 1)); !written) return written;
      leaders.emplace_back(leader, std::move(text));
    }
    // Word underlines a tab its run underlines: the fill lines of forms are such tabs.
    const bool underlined = tab_run && tab_run->style.underline == model::TriState::On;
    // An underline needs text to hang on, so a no-break space carries it and its extent covers the
    // rest. With an advance of 40pt and a mark 4pt wide, 18pt of space goes on each side and the
    // line reaches out 18pt both ways, which adds up to the 40pt.
    if (underlined) {
      Run mark;
      mark.style = tab_run->style;
      mark.text = "\u00A0";
      out += "  let " + name("tab_ul_", n) + " = [";
      if (auto written = write(out, std::span<const Run>(&mark, 1)); !written) return written;
      out += "]\n";
    }
    write_tab_advance_code(out, n, segments[n], stops, interval, origin, state, leaders, underlined);
  }
  // The last prefix holds the whole content and is the value of the block; the other bindings only
  // serve to build it.
  out += "  " + name("tab_prefix_", segments.size() - 1) + "\n}";
  return {};
}

}  // namespace

// Looks at every run, plain or not, so a hit does not promise that splitting yields more than one
// segment.
bool find_tab_in_runs(std::span<const Run> runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const Run& run) { return run.text.find('\t') != std::string::npos; });
}

// N tabs in plain runs give N + 1 segments, some of them perhaps empty: "a\t\tb" gives "a",
// nothing and "b".
std::vector<std::vector<Run>> split_runs_on_tabs(std::span<const Run> runs) {
  std::vector<std::vector<Run>> segments(1);
  for (const Run& run : runs) {
    if (!is_plain(run) || run.text.find('\t') == std::string::npos) {
      // Plain runs without text are dropped, so that an empty segment truly means nothing stands
      // before the tab; write_tab_block relies on this for a leading tab.
      if (!(is_plain(run) && run.text.empty())) segments.back().push_back(run);
      continue;
    }
    const std::string_view text = run.text;
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = text.find('\t', start);
      const std::size_t end = tab == std::string_view::npos ? text.size() : tab;
      if (end > start) segments.back().push_back(piece_of(run, std::string(text.substr(start, end - start))));
      if (tab == std::string_view::npos) break;
      segments.emplace_back();
      start = tab + 1;
    }
  }
  return segments;
}

// One entry per tab character, so a run with two tabs appears twice. It skips the same runs as
// split_runs_on_tabs, which keeps entry k the tab between segments k and k + 1. The pointers refer
// into `runs` and live only as long as it does.
std::vector<const Run*> collect_tab_runs(std::span<const Run> runs) {
  std::vector<const Run*> tab_runs;
  for (const Run& run : runs) {
    if (!is_plain(run)) continue;
    for (const char c : run.text) {
      if (c == '\t') tab_runs.push_back(&run);
    }
  }
  return tab_runs;
}

// Gives one run for each kind of leader in use: stops with leaders 1, 1 and 3 give "." and "_".
// They take the tab's style without its highlight, underline and strike.
TabLeaderRuns build_tab_leader_runs(std::optional<std::span<const TabStop>> stops, const Run* tab_run) {
  TabLeaderRuns leaders;
  if (!stops) return leaders;
  model::TextStyle style;
  if (tab_run) {
    style = tab_run->style;
    style.highlight.reset();
    style.underline = model::TriState::NotSet;
    style.strike = model::TriState::NotSet;
  }
  for (const TabStop& stop : *stops) {
    const char* character = leader_char(stop.leader);
    if (!character) continue;
    const bool known = std::any_of(leaders.begin(), leaders.end(),
                                   [&](const auto& entry) { return entry.first == stop.leader; });
    if (known) continue;
    Run run;
    run.style = style;
    run.text = character;
    leaders.emplace_back(stop.leader, std::move(run));
  }
  return leaders;
}

// Returns what stands before the decimal separator, whose width write_tab_advance_code sets left
// of a decimal stop: "12.50" gives "12" and "1,234.5" gives "1,234". None means there is no such
// separator, and the whole segment then ends at the stop.
std::optional<std::vector<Run>> decimal_anchor_runs(std::span<const Run> segment) {
  std::string text;
  for (const Run& run : segment) {
    if (!run.footnote) text += run.text;
  }
  if (text.empty()) return std::nullopt;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t first_digit = text.find_first_of("0123456789");
  const std::size_t last_digit = text.find_last_of("0123456789");
  // A separator needs room between two digits, so "12" and ".5" have none. The check also keeps
  // `last_digit - 1` below from wrapping around.
  if (first_digit == std::string::npos || last_digit <= first_digit + 1) return std::nullopt;
  // Searching back from before the last digit passes over closing punctuation: in "3.5." the
  // separator is the first point.
  const std::size_t separator = text.find_last_of(".,", last_digit - 1);
  if (separator == std::string::npos || separator <= first_digit) return std::nullopt;

  // A lone kind of separator between groups of three digits groups them.
  const char found = text[separator];
  std::vector<std::string> parts(1);
  bool other_kind = false;
  for (const char c : text) {
    if (c == found) {
      parts.emplace_back();
    } else if (c == '.' || c == ',') {
      other_kind = true;
    } else if (is_digit(c)) {
      parts.back() += c;
    }
  }
  // "1,234,567" splits into 1, 234 and 567 and counts as a whole number, and so does "1.234". In
  // "1,234.5" the comma is a second kind, so the point remains a decimal one.
  if (!other_kind && parts.size() >= 2) {
    bool grouped = !parts.front().empty();
    for (std::size_t i = 1; grouped && i < parts.size(); ++i) grouped = parts[i].size() == 3;
    if (grouped) return std::nullopt;
  }

  std::vector<Run> anchor;
  std::size_t counted = 0;
  for (const Run& run : segment) {
    if (run.footnote || run.math) {
      anchor.push_back(run);
      continue;
    }
    // `counted` is the byte offset in the joined text where this run starts. For the runs "12" and
    // ".50" the separator is at 2: the first run fits whole, the second starts right at the
    // separator and adds nothing.
    if (counted + run.text.size() <= separator) {
      if (!run.text.empty()) anchor.push_back(run);
      counted += run.text.size();
      continue;
    }
    if (separator > counted) anchor.push_back(piece_of(run, run.text.substr(0, separator - counted)));
    break;
  }
  return anchor;
}

// Left out when no stop has a leader, as the fill then never calls it. With a mark 5pt wide, a tab
// from 12pt to 42pt has first = 3 and last = 8: 3pt of space, then five marks from 15pt to 40pt,
// and 2pt left blank.
void write_tab_leader_helper(std::string& out, std::span<const TabStop> stops) {
  if (std::none_of(stops.begin(), stops.end(), [](const TabStop& stop) { return leader_char(stop.leader) != nullptr; })) {
    return;
  }
  // Word sets leader characters on a grid of their own advance from the page's left edge,
  // whole ones only: the leaders of a page line up, and the remainder stays blank. A mark
  // too narrow for a grid is repeated to fill, so that a tab never takes thousands.
  out += "  let tab_leader(width, mark) = box(width: width, context { let a = measure(mark).width; if a < 0.5pt "
         "{ repeat(mark) } else { let x = here().position().x; let first = calc.ceil(x / a - 0.001); let last = "
         "calc.floor((x + width) / a + 0.001); h(first * a - x); for _ in range(calc.max(0, last - first)) { mark "
         "} } })\n";
}

void write_tab_line_end_helper(std::string& out) {
  // The engine does not say where a paragraph's last line ends: it is where the widest box
  // that still keeps the text's line count would start. A box of the line's width never fits.
  // The joiner gives a line that holds only the box a height, and the box no break after it.
  out += "  let tab_line_end(body, start, rest, limit) = { let natural = measure(body).width; let low = "
         "calc.min(start, rest); if start + natural <= limit + 0.01pt or limit - low <= 0pt { start + natural } "
         "else { let lay(extra) = measure(block(width: limit - low, par(first-line-indent: 0pt, hanging-indent: "
         "rest - low)[#h(start - low)#body#box(width: extra)#sym.wj])).height; let lines = lay(0pt); let fits = 0pt; "
         "let misses = limit - rest; while misses - fits > 0.05pt { let mid = (fits + misses) / 2; if lay(mid) > "
         "lines + 0.01pt { misses = mid } else { fits = mid } }; limit - fits } }\n";
}

// `remainder` names a plain number of points, not a length. With an interval of 36, a pen at 50pt
// leaves 14 and advances 22pt to 72pt; a pen at 72pt leaves 0 and advances a full 36pt, since a
// tab must always move on. The result is a bare `if`, which callers wrap before adding to it.
std::string default_tab_advance_expr(std::string_view remainder, double interval) {
  const std::string d = fmt_number(interval);
  const std::string r(remainder);
  return "if " + r + " == 0 { " + d + "pt } else { (" + d + " - " + r + ") * 1pt }";
}

// Writes the bindings of one tab and the segment after it. `n` must be at least 1, as the code
// builds on the bindings of n - 1, and the stops must be sorted. The clauses compare strictly, so
// a pen exactly on a stop goes on to the next one.
void write_tab_advance_code(std::string& out, std::size_t n, std::span<const Run> segment,
                            std::optional<std::span<const TabStop>> stops, double interval,
                            std::optional<std::string_view> origin_expr, const TabSegmentState& state,
                            const LeaderMarkup& leaders, bool underlined) {
  const bool lines = state.lead_state != 2;
  const std::span<const TabStop> stop_list = stops.value_or(std::span<const TabStop>{});
  const std::string d = fmt_number(interval);
  // Without line tracking the pen and the prefix width are one binding. With it, the prefix width
  // is written separately in step 4, once it is known whether the tab breaks the line.
  const std::string pen = lines ? name("tab_pen_", n) : name("tab_prefix_width_", n);
  const std::string prefix_width = name("tab_prefix_width_", n);
  const std::string segment_width = name("tab_segment_width_", n);
  const std::string previous = std::to_string(n - 1);
  const std::string index = std::to_string(n);

  // 1-2. Pen and segment width.
  const auto line_end = [&](const std::string& body, std::string_view start) {
    return "tab_line_end(" + body + ", " + std::string(start) + ", " + stop_pt(state.wrap->start) + ", " +
           stop_pt(state.wrap->limit) + ")";
  };
  // Either form gives a position rather than a width: tab_line_end already counts from the start
  // it is given, while a bare measure needs the line's origin added.
  if (lines) {
    const std::string line = "tab_line_" + previous;
    const std::string start = "tab_line_origin_" + previous;
    out += "  let " + pen + " = " + (state.wrap ? line_end(line, start) : "measure(" + line + ").width + " + start);
  } else if (state.wrap) {
    out += "  let " + pen + " = " + line_end("tab_prefix_" + previous, origin_expr.value_or("0pt"));
  } else {
    out += "  let " + pen + " = measure(tab_prefix_" + previous + ").width";
    if (origin_expr) out += " + " + std::string(*origin_expr);
  }
  out += "\n  let " + segment_width + " = measure(tab_segment_" + index + ").width\n";

  // 3. Decimal anchor.
  bool anchored = false;
  // The anchor is only measured and never placed, so it is written without a frame or line edges.
  if (const auto anchor = decimal_anchor_runs(segment)) {
    out += "  let tab_decimal_anchor_" + index + " = [";
    write_chunked_runs(out, *anchor, nullptr, LineEdgeRequest{});
    out += "]\n  let tab_decimal_width_" + index + " = measure(tab_decimal_anchor_" + index + ").width\n";
    anchored = true;
  }

  // 4. Line tracking: does the text after the tab still fit on this line?
  if (lines) {
    // The tab breaks when its landing place plus the lead word passes the limit. With a limit of
    // 400pt, an interval of 36 and a pen at 380pt, the tab lands at 396pt; a 10pt word would reach
    // 406pt, so it breaks. The 0.01pt absorbs rounding, and a pen already past the limit does not
    // break.
    if (state.has_prefix) {
      const std::string limit = stop_pt(state.line_limit + 0.01);
      out += "  let tab_pen_remainder_" + index + " = calc.rem-euclid(" + pen + ".abs.pt(), " + d + ")\n";
      const std::string lead_width = state.lead_state == 1 ? "measure(tab_lead_" + index + ").width" : "0pt";
      const std::string default_condition = pen + " + (" +
                                            default_tab_advance_expr("tab_pen_remainder_" + index, interval) +
                                            ") + " + lead_width + " > " + limit;
      std::string test;
      for (const TabStop& stop : stop_list) {
        // Only at a stop of alignment 0 does the text begin at the stop. The others place it
        // wholly or partly before the stop, so they never ask for a break.
        const std::string condition =
            stop.alignment == 0 ? stop_pt(stop.position) + " + " + lead_width + " > " + limit : "false";
        test += "if " + pen + " < " + stop_pt(stop.position) + " { " + condition + " } else ";
      }
      test += stop_list.empty() ? default_condition : "{ " + default_condition + " }";
      out += "  let tab_break_" + index + " = " + pen + " <= " + limit + " and (" + test + ")\n";
    } else {
      out += "  let tab_break_" + index + " = false\n";
    }
    // After a break the advance is worked out afresh from the break origin, so the stops of the
    // new line apply.
    out += "  let " + prefix_width + " = if tab_break_" + index + " { " + stop_pt(state.break_origin) + " } else { " +
           pen + " }\n";
  }

  // 5-6. Advance.
  out += "  let tab_default_remainder_" + index + " = calc.rem-euclid(" + prefix_width + ".abs.pt(), " + d + ")\n";
  const std::string default_advance = default_tab_advance_expr("tab_default_remainder_" + index, interval);
  std::string advance;
  for (std::size_t i = 0; i < stop_list.size(); ++i) {
    const TabStop& stop = stop_list[i];
    std::string width;
    // With the stop at 200pt, the prefix at 50pt and a segment 40pt wide, alignment 0 advances
    // 150pt, 1 advances 130pt and 2 advances 110pt; 3 with 25pt before the separator advances
    // 125pt. Text too wide for the room before its stop makes the advance 0pt rather than
    // negative.
    switch (stop.alignment) {
      case 1: width = segment_width + " / 2"; break;
      case 2: width = segment_width; break;
      case 3: width = anchored ? "tab_decimal_width_" + index : segment_width; break;
      default: width = "0pt"; break;
    }
    advance += std::string(i == 0 ? "if " : " else if ") + prefix_width + " < " + stop_pt(stop.position) +
               " { calc.max(0pt, " + stop_pt(stop.position) + " - " + prefix_width + " - " + width + ") }";
  }
  advance += stop_list.empty() ? default_advance : " else { " + default_advance + " }";
  out += "  let tab_advance_" + index + " = " + advance + "\n";

  // 7. Fill.
  const std::string advance_name = "tab_advance_" + index;
  // The mark's underline reaches out by half the rest of the advance on each side.
  const std::string space =
      underlined ? "{ let e = (" + advance_name + " - measure(tab_ul_" + index +
                       ").width) / 2; [#h(e)#{ set underline(extent: e); tab_ul_" + index + " }#h(e)] }"
                 : "h(" + advance_name + ")";
  std::string fill;
  // These clauses must match those of the advance chain one for one, so that the leader drawn
  // belongs to the stop that set the advance.
  for (std::size_t i = 0; i < stop_list.size(); ++i) {
    const TabStop& stop = stop_list[i];
    std::string stop_fill = space;
    if (const char* character = leader_char(stop.leader)) {
      const auto entry = std::find_if(leaders.begin(), leaders.end(),
                                      [&](const auto& pair) { return pair.first == stop.leader; });
      // The repeated leader has no baseline of its own: its box would sit on its bottom
      // edge, lifting the leader by the paragraph's bottom text edge.
      stop_fill = "tab_leader(tab_advance_" + index + ", text(bottom-edge: \"baseline\")[" +
                  (entry != leaders.end() ? entry->second : nfc_string(character)) + "])";
    }
    fill += std::string(i == 0 ? "if " : " else if ") + prefix_width + " < " + stop_pt(stop.position) + " { " +
            stop_fill + " }";
  }
  fill += stop_list.empty() ? space : " else { " + space + " }";
  out += "  let tab_fill_" + index + " = " + fill + "\n";

  // 8. The content so far. Text that ends at a stop past the line's end is held whole and
  // as much space taken back, so the engine keeps it on the line.
  const bool hangs = state.line_end && std::any_of(stop_list.begin(), stop_list.end(), [&](const TabStop& stop) {
    return stop.alignment != 0 && stop.position > *state.line_end;
  });
  std::string piece = "#tab_fill_" + index + "#tab_segment_" + index;
  // With the line's end at 400pt, text 50pt wide that ends at a 420pt stop is 20pt over: its box
  // claims 30pt and the text overflows it. At a 480pt stop it is 80pt over, more than its width:
  // 30pt is taken back, the box claims nothing, and the move puts the text back at 430pt. Either
  // way the engine counts a line of 400pt.
  if (hangs) {
    const std::string over = name("tab_over_", n);
    std::string chain;
    // The clauses again pick the same stop as the advance did; those that stay within the line
    // give 0pt, which places the segment as usual.
    for (std::size_t i = 0; i < stop_list.size(); ++i) {
      const TabStop& stop = stop_list[i];
      const std::string value = stop.alignment != 0 && stop.position > *state.line_end
                                    ? "calc.max(0pt, " + prefix_width + " + tab_advance_" + index + " + " +
                                          segment_width + " - " + stop_pt(*state.line_end) + ")"
                                    : "0pt";
      chain += std::string(i == 0 ? "if " : " else if ") + prefix_width + " < " + stop_pt(stop.position) + " { " + value +
               " }";
    }
    out += "  let " + over + " = " + chain + " else { 0pt }\n";
    // A box stands on its bottom edge: it goes down by the depth of the text below its baseline.
    // The space is taken back by the box's own width, not by spacing after it: the engine
    // measures a line without its trailing spacing and would break the line before the text.
    const std::string segment_name = "tab_segment_" + index;
    const std::string kept = "calc.max(0pt, " + over + " - " + segment_width + ")";
    piece = "#tab_fill_" + index + "#if " + over + " > 0pt { h(-" + kept + "); box(width: calc.max(0pt, " +
            segment_width + " - " + over + "), baseline: measure(" + segment_name +
            ").height - measure(text(bottom-edge: \"baseline\", " + segment_name + ")).height, move(dx: " + kept +
            ", box(width: " + segment_width + ", " + segment_name + "))) } else { " + segment_name + " }";
  }
  if (!lines) {
    out += "  let tab_prefix_" + index + " = [#tab_prefix_" + previous + piece + "]\n";
    return;
  }
  const std::string broken = "if tab_break_" + index + " { ";
  // A break inside the segment starts a new line whether or not the tab broke one too, so the
  // tracked line restarts from the tail without a condition.
  if (state.line_restarts) {
    out += "  let tab_line_" + index + " = tab_tail_" + index + "\n  let tab_line_origin_" + index + " = " +
           stop_pt(state.break_origin) + "\n  let tab_line_struts_" + index + " = tab_strut_" + index + "\n";
  } else {
    // tab_line_n is only measured, to find the next pen. After a break it holds just this tab's
    // piece, otherwise it extends the line before.
    out += "  let tab_line_" + index + " = " + broken + "[" + piece + "] } else { [#tab_line_" + previous + piece +
           "] }\n";
    out += "  let tab_line_origin_" + index + " = " + broken + stop_pt(state.break_origin) +
           " } else { tab_line_origin_" + previous + " }\n";
    out += "  let tab_line_struts_" + index + " = " + broken + "tab_strut_" + index +
           " } else { [#tab_line_struts_" + previous + "#tab_strut_" + index + "] }\n";
  }
  // On a break the struts gathered on the line being left go in before the line break, so that
  // they count for its height and not for the next line's.
  out += "  let tab_prefix_" + index + " = " + broken + "[#tab_prefix_" + previous + "#tab_line_struts_" + previous +
         "#linebreak()" + piece + "] } else { [#tab_prefix_" + previous + piece + "] }\n";
}

ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const Run> runs,
                                               std::optional<std::span<const TabStop>> stops, double interval,
                                               const TabLayout& layout, const ChunkFrame* frame,
                                               const LineEdgeRequest& edges, const TextBoxLineLimits& limits,
                                               TypstGenContext& context) {
  const RunWriter write = [&](std::string& target, std::span<const Run> list) {
    return write_paragraph_runs(target, list, frame, edges, limits, context);
  };
  // Text without tabs needs no context block and goes straight to the writer.
  if (!find_tab_in_runs(runs)) return write(out, runs);
  return write_tab_block(out, runs, stops, interval, layout, write);
}

void write_run_tab_segments(std::string& out, std::span<const Run> runs,
                            std::optional<std::span<const TabStop>> stops, double interval, const ChunkFrame* frame,
                            const LineEdgeRequest& edges) {
  const RunWriter write = [&](std::string& target, std::span<const Run> list) -> ConvertOutcome<void> {
    write_chunked_runs(target, list, frame, edges);
    return {};
  };
  if (!find_tab_in_runs(runs)) {
    write_chunked_runs(out, runs, frame, edges);
    return;
  }
  // In this mode nothing is tracked by line or wrapped. The writer above cannot fail, and the
  // block has no failures of its own, so its outcome can be dropped.
  TabLayout layout;
  layout.mode = TabLayoutMode::PlainPrefix;
  (void)write_tab_block(out, runs, stops, interval, layout, write);
}

}  // namespace kestrevane::typst_gen
