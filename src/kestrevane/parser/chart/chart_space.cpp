/*
 * Turns the XML text of a chart part into a model::Chart in one forward pass, then settles axes,
 * categories and defaults that need the whole part. read_chart_space dispatches on element names;
 * a nested reader is entered just after a start tag and consumes events through the end tag of
 * that name, so the caller's loop resumes behind it. A Context passed by reference carries the
 * theme colours and one storage budget that the caches and point overrides share. Plot groups
 * append to a single series list and record index ranges into it, so the list may be shortened
 * only after the secondary axis has been assigned.
 */
#include "kestrevane/parser/chart/chart_space.h"
#include "kestrevane/model/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/parser/chart/chart_numbers.h"
#include "kestrevane/parser/chart/scatter_series.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/subtree.h"

namespace kestrevane::parser::chart {

namespace {

using model::ChartFillMode;
using model::ChartTextStyle;
using xml::Event;
using xml::EventKind;
using drawingml::attr_value;
using drawingml::color_from_element;
using drawingml::kNoCode;
using drawingml::parse_line_cap;
using drawingml::read_color;
using drawingml::resolve_general_ref;

// An inch is 914400 EMU and 72 points, and 914400 / 72 = 12700. A width of 9525 EMU is therefore
// 0.75 points.
constexpr double kSpaceEmuPerPoint = 12700.0;

// Lives for one read_chart_space call and holds references, so the maps must outlive it. The
// budget only falls: a list that is later replaced or shortened does not give its entries back.
struct Context {
  const ThemeColorMap& theme;
  const ColorMap& color_map;
  // Entries the caches and point overrides of this part may still store.
  std::size_t budget = kMaxChartStoredEntries;
};

// The next event, or none at the end of the input and at the first error.
std::optional<Event> space_next_event(xml::Reader& reader) {
  // An error and the end of the input look the same to the callers. Their loops stop and keep what
  // they have read, so a part that breaks off late can still give a chart.
  auto event = reader.next();
  if (!event || event->is(EventKind::Eof)) return std::nullopt;
  return *event;
}

// Matches a tag with content to follow, while opens below also takes the self-closing form. A
// reader that runs on to an end tag may be entered only after this kind of tag; after a
// self-closing one it would swallow the siblings that follow.
bool is_start(const Event& e, std::string_view name) {
  return e.is(EventKind::Start) && e.local_name() == name;
}
bool is_end(const Event& e, std::string_view name) {
  return e.is(EventKind::End) && e.local_name() == name;
}
bool opens(const Event& e, std::string_view name) { return e.opens() && e.local_name() == name; }

// Character data and references as text; pieces that fail to decode add nothing.
void append_text(std::string& out, const Event& e) {
  if (e.is(EventKind::Text) || e.is(EventKind::CData)) {
    if (auto text = e.text()) out.append(text->view());
  } else if (e.is(EventKind::GeneralRef)) {
    // A reference such as &amp; comes as an event of its own between two pieces of text, so one
    // value may take several calls and the buffer has to be appended to.
    if (auto text = resolve_general_ref(e)) out.append(*text);
  }
}

// Text of nothing but white space counts as no text, so a result that is set has at least one
// visible character and no padding.
std::optional<std::string> trimmed_or_none(std::string_view text) {
  const auto trimmed = qv::base::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// An element without val means true, so a bare delete tag deletes. With val present, only "true"
// and "1" count as true and other words are false.
bool read_chart_bool_val(const Event& tag) {
  const auto val = attr_value(tag, "val");
  return !val || *val == "true" || *val == "1";
}

// For attributes whose absence does not mean true: the caller says what a missing one stands for.
bool read_chart_bool_val_or(const Event& tag, std::string_view attribute, bool absent) {
  const auto val = attr_value(tag, attribute);
  if (!val) return absent;
  return *val == "true" || *val == "1";
}

// Only a missing attribute gives none, which leaves room for the default applied at the end of
// read_chart_space. The value "r" and unknown words both end at Right.
std::optional<model::LegendPosition> parse_legend_position(const std::optional<std::string>& val) {
  if (!val) return std::nullopt;
  if (*val == "b") return model::LegendPosition::Bottom;
  if (*val == "l") return model::LegendPosition::Left;
  if (*val == "t") return model::LegendPosition::Top;
  if (*val == "tr") return model::LegendPosition::TopRight;
  return model::LegendPosition::Right;
}

// Folds ASCII letters only, so the result does not depend on the locale. The length test comes
// first and keeps general[i] in range.
bool is_general_format(std::string_view text) {
  constexpr std::string_view general = "general";
  if (text.size() != general.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != general[i]) return false;
  }
  return true;
}

// "General" in any case is treated like no format at all, so that the fallbacks for the axis
// formats can step in. " GENERAL " gives none, while " 0.00 " gives "0.00".
std::optional<std::string> format_code_or_none(std::string_view text) {
  const auto trimmed = qv::base::trim_white_space(text);
  if (trimmed.empty() || is_general_format(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

// A missing formatCode and a General one give the same result; callers cannot tell them apart.
std::optional<std::string> read_number_format_code(const Event& tag) {
  const auto code = attr_value(tag, "formatCode");
  if (!code) return std::nullopt;
  return format_code_or_none(*code);
}

// A width in EMU as points, only when finite after the division.
std::optional<double> emu_width(const Event& tag) {
  // Zero and negative widths pass through here. Callers that need a lower bound test for it:
  // series lines take widths above 0, marker lines widths from 0 up.
  const auto w = parse_chart_decimal(attr_value(tag, "w"), false);
  if (!w) return std::nullopt;
  const double points = *w / kSpaceEmuPerPoint;
  if (!std::isfinite(points)) return std::nullopt;
  return points;
}

// ---- text ----------------------------------------------------------------------------

void read_chart_run_properties(const Event& tag, ChartTextStyle& style) {
  // Writes only the fields that are still unset, so when several tags are read into one style, the
  // first to give a usable value wins. The size is in hundredths of a point: sz="1400" gives 14.
  if (!style.size) {
    if (auto sz = parse_chart_decimal(attr_value(tag, "sz"), false); sz && *sz > 0) {
      const double points = *sz / 100.0;
      if (std::isfinite(points) && points > 0) style.size = points;
    }
  }
  if (!style.bold) {
    if (auto b = attr_value(tag, "b")) {
      const auto trimmed = qv::base::trim_white_space(*b);
      // A b attribute sets the field even when it says false. An explicit "0" on a run can then
      // switch off the bold of its paragraph in overlay_style, which an unset field could not.
      style.bold = trimmed == "true" || trimmed == "1";
    }
  }
  if (!style.spacing) {
    if (auto spc = attr_value(tag, "spc")) {
      // The range is tested in 64 bits before the narrowing cast. A value outside it leaves the
      // spacing unset instead of wrapping round.
      if (auto value = parse_chart_signed(*spc);
          value && *value >= std::numeric_limits<std::int32_t>::min() &&
          *value <= std::numeric_limits<std::int32_t>::max()) {
        style.spacing = static_cast<std::int32_t>(*value);
      }
    }
  }
}

// The ellipsis flag is kept beside the style because read_chart_text_style hands out the style
// alone. Of the callers here, read_chart_axis is the one that copies the flag into its text style.
struct ChartTextProperties {
  ChartTextStyle style;
  std::optional<std::string> typeface;
  bool ellipsis = false;
};

// Reads a txPr through its end tag. Size, bold and spacing come from defRPr, and a solidFill is
// taken as the text colour only once a defRPr has opened. The first colour that resolves and the
// first typeface that is not blank win, while a later bodyPr replaces the ellipsis flag.
ChartTextProperties read_chart_text_properties(xml::Reader& reader, Context& ctx) {
  ChartTextProperties result;
  bool in_defaults = false;
  bool in_fill = false;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, "txPr")) break;
    if (e->is(EventKind::End)) {
      if (name == "defRPr") in_defaults = false;
      if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "defRPr") {
      in_defaults = true;
      read_chart_run_properties(*e, result.style);
    } else if (name == "solidFill" && in_defaults) {
      in_fill = true;
    } else if (e->is(EventKind::Start) && in_fill && drawingml::is_color_element(name)) {
      // The colour element is read even when a colour is already set, because this call also takes
      // the reader past the element's children. Only the storing depends on the colour still being
      // unset.
      auto color = read_color(reader, *e, ctx.theme, ctx.color_map);
      if (!result.style.color && color.color) {
        result.style.color = color.color;
        result.style.alpha = color.alpha;
      }
    } else if (name == "latin" && !result.typeface) {
      if (auto face = attr_value(*e, "typeface"); face && !qv::base::trim_white_space(*face).empty()) {
        result.typeface = bounded_family_name(std::move(face));
      }
    } else if (name == "bodyPr") {
      result.ellipsis = attr_value(*e, "vertOverflow") == std::optional<std::string>("ellipsis");
    } else if (in_fill && !result.style.color) {
      result.style.color = color_from_element(*e, ctx.theme, ctx.color_map);
      // A self-closing colour element has no child that could give an alpha, so the alpha is
      // cleared along with taking the colour.
      if (result.style.color) result.style.alpha.reset();
    }
  }
  return result;
}

ChartTextStyle read_chart_text_style(xml::Reader& reader, Context& ctx) {
  return read_chart_text_properties(reader, ctx).style;
}

// Each field of `over` that is set replaces that field of `base`.
void overlay_style(ChartTextStyle& base, const ChartTextStyle& over) {
  if (over.size) base.size = over.size;
  if (over.color) {
    // Colour and alpha move as a pair. Were the alpha copied only when set, an opaque colour laid
    // over a half-transparent one would inherit its transparency.
    base.color = over.color;
    base.alpha = over.alpha;
  }
  if (over.spacing) base.spacing = over.spacing;
  if (over.bold) base.bold = over.bold;
}

// text_given records that a tx element was opened, even when no text came out of it. The caller
// needs this to tell a title with its own text source from one whose text is to be made up
// automatically.
struct ChartTitle {
  ChartTextStyle style;
  std::optional<std::string> text;
  bool text_given = false;
  std::optional<model::Point> layout;
};

// Reads a rich element through its end tag, appending the text of its t elements end to end to
// title_text. Properties go to two styles by where they stand: defRPr within pPr to the paragraph
// style, rPr within r to the run style. Each style keeps the first value it meets, so the first
// run that gives a size sets it for the whole title.
void read_rich_text(xml::Reader& reader, Context& ctx, std::string& title_text, ChartTextStyle& rich_style) {
  enum class Target { None, Paragraph, Run };
  std::string text;
  ChartTextStyle paragraph_style;
  ChartTextStyle run_style;
  bool in_text = false, in_run = false, in_paragraph_props = false, in_outline = false, in_fill = false;
  Target target = Target::None;
  // Gives the style that a colour found now belongs to, or null outside defRPr and rPr. The
  // callers test the pointer before using it.
  auto target_style = [&]() -> ChartTextStyle* {
    if (target == Target::Paragraph) return &paragraph_style;
    if (target == Target::Run) return &run_style;
    return nullptr;
  };
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, "rich")) break;
    // Character data counts only inside t. The white space that indents the XML between other
    // elements would otherwise end up in the title.
    if (!e->opens() && !e->is(EventKind::End)) {
      if (in_text) append_text(text, *e);
      continue;
    }
    const bool start = e->is(EventKind::Start);
    if (e->is(EventKind::End)) {
      if (name == "t") in_text = false;
      else if (name == "r") in_run = false;
      else if (name == "pPr") in_paragraph_props = false;
      else if (name == "defRPr" || name == "rPr") target = Target::None;
      else if (name == "ln") in_outline = false;
      else if (name == "solidFill") in_fill = false;
      continue;
    }
    if (start && name == "t") {
      in_text = true;
    } else if (start && name == "r") {
      in_run = true;
    } else if (start && name == "pPr") {
      in_paragraph_props = true;
    } else if (name == "defRPr" && in_paragraph_props) {
      read_chart_run_properties(*e, paragraph_style);
      // A self-closing defRPr has no end tag to reset the target, so only a start tag may set it;
      // the same goes for rPr below. Otherwise a later fill outside the properties would colour
      // this style.
      if (start) target = Target::Paragraph;
    } else if (name == "rPr" && in_run) {
      read_chart_run_properties(*e, run_style);
      if (start) target = Target::Run;
    } else if (start && name == "ln") {
      in_outline = true;
    } else if (start && name == "solidFill") {
      // A solidFill inside ln colours the outline of the letters and not the letters, so it is
      // kept from becoming the text colour.
      if (target != Target::None && !in_outline) in_fill = true;
    } else if (start && in_fill && drawingml::is_color_element(name)) {
      auto color = read_color(reader, *e, ctx.theme, ctx.color_map);
      if (auto* style = target_style(); style && !style->color && color.color) {
        style->color = color.color;
        style->alpha = color.alpha;
      }
    } else if (!start && in_fill) {
      if (auto* style = target_style(); style && !style->color) {
        style->color = color_from_element(*e, ctx.theme, ctx.color_map);
        style->alpha.reset();
      }
    }
  }
  title_text += text;
  // Run properties win over paragraph properties field by field. A bold paragraph style of 18
  // points under a run style that only gives 14 points ends as 14 points, bold. The outcome then
  // goes over rich_style in the same way, so a later rich element would win over an earlier one.
  ChartTextStyle combined = paragraph_style;
  overlay_style(combined, run_style);
  overlay_style(rich_style, combined);
}

// Reads a title's layout element through its end tag. A point results only when both modes are
// "edge" and both coordinates could be read. Anything less gives none, since an offset in the
// default mode is relative to the automatic place and is no position by itself.
std::optional<model::Point> read_title_layout(xml::Reader& reader) {
  std::optional<double> x, y;
  std::optional<std::string> x_mode, y_mode;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "layout")) break;
    if (!e->opens()) continue;
    const auto name = e->local_name();
    if (name == "x") x = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "y") y = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "xMode") x_mode = attr_value(*e, "val");
    else if (name == "yMode") y_mode = attr_value(*e, "val");
  }
  if (x_mode == std::optional<std::string>("edge") && y_mode == std::optional<std::string>("edge") && x && y) {
    return model::Point{*x, *y};
  }
  return std::nullopt;
}

// Reads a title through its end tag. The txPr style is the base and the rich text's style goes
// over it, whichever comes first in the XML, because the two are kept apart until the loop is
// done.
ChartTitle read_chart_title(xml::Reader& reader, Context& ctx) {
  ChartTitle title;
  std::string text;
  // The title's own start tag is already consumed, hence the count of 1. A nested title raises it,
  // so that its end tag does not end the loop early.
  std::size_t depth = 1;
  bool in_text = false;
  ChartTextStyle own_style;
  ChartTextStyle rich_style;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "title" && --depth == 0) break;
      if (name == "t") in_text = false;
      continue;
    }
    if (!e->opens()) {
      if (in_text) append_text(text, *e);
      continue;
    }
    // Self-closing children are passed over: an empty layout or rich has nothing to read, and its
    // reader would run on looking for an end tag that does not come. An empty tx likewise leaves
    // text_given false.
    if (!e->is(EventKind::Start)) continue;
    if (name == "title") ++depth;
    else if (name == "t") in_text = true;
    else if (name == "tx") title.text_given = true;
    else if (name == "txPr") own_style = read_chart_text_style(reader, ctx);
    else if (name == "rich") read_rich_text(reader, ctx, text, rich_style);
    else if (name == "layout") title.layout = read_title_layout(reader);
  }
  title.text = trimmed_or_none(text);
  title.style = own_style;
  overlay_style(title.style, rich_style);
  title.style.ellipsis = false;
  return title;
}

// ---- axes ----------------------------------------------------------------------------

model::ChartLine read_chart_line(xml::Reader& reader, std::string_view end_name, Context& ctx) {
  bool seen = false, inside = false, no_fill = false, in_fill = false;
  std::optional<double> width;
  std::optional<model::Rgb> color;
  std::optional<double> alpha;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, end_name)) break;
    if (e->is(EventKind::End)) {
      if (name == "ln") inside = false;
      if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "ln") {
      inside = seen = true;
      if (!width) width = emu_width(*e);
    } else if (name == "noFill" && inside) {
      no_fill = true;
    } else if (name == "solidFill" && inside && e->is(EventKind::Start)) {
      in_fill = true;
    } else if (in_fill && drawingml::is_color_element(name)) {
      if (e->is(EventKind::Start)) {
        auto read = read_color(reader, *e, ctx.theme, ctx.color_map);
        if (!color && read.color) {
          color = read.color;
          alpha = read.alpha;
        }
      } else if (!color) {
        color = color_from_element(*e, ctx.theme, ctx.color_map);
      }
    }
  }
  // Three outcomes are kept apart: no ln at all is Unspecified, an ln with noFill is NoLine, and
  // any other ln is a Line whose width, alpha and colour may each be unset. A noFill wins even
  // when a colour was read as well.
  if (!seen) return model::chart_line::Unspecified{};
  if (no_fill) return model::chart_line::NoLine{};
  return model::chart_line::Line{width, alpha, color};
}

// Reads one category, date or value axis through its end tag. Titles, text, shapes, gridlines and
// scaling are handed to nested loops, which consume their children, so the names tested here are
// mostly direct children of the axis. The first title with text is kept; for the other elements
// the last one counts.
ChartAxis read_chart_axis(xml::Reader& reader, std::string_view axis_name, Context& ctx) {
  ChartAxis axis;
  axis.date_axis = axis_name == "dateAx";
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, axis_name)) break;
    if (!e->opens()) continue;
    const auto name = e->local_name();
    const bool start = e->is(EventKind::Start);
    if (start && name == "title" && !axis.title) {
      auto title = read_chart_title(reader, ctx);
      axis.title = std::move(title.text);
      axis.title_style = title.style;
    } else if (start && name == "txPr") {
      auto props = read_chart_text_properties(reader, ctx);
      axis.text_style = props.style;
      axis.text_style.ellipsis = props.ellipsis;
      axis.typeface = props.typeface;
    } else if (start && name == "spPr") {
      axis.line = read_chart_line(reader, "spPr", ctx);
    } else if (name == "majorGridlines") {
      // A self-closing majorGridlines still switches the gridlines on, with a default-constructed
      // line. Only a missing element leaves the optional unset, and read_chart_space relies on
      // that difference. Minor gridlines work the same way.
      axis.gridlines = start ? read_chart_line(reader, "majorGridlines", ctx) : model::ChartLine{};
    } else if (name == "minorGridlines") {
      axis.minor_gridlines = start ? read_chart_line(reader, "minorGridlines", ctx) : model::ChartLine{};
    } else if (name == "minorUnit") {
      auto unit = parse_chart_decimal(attr_value(*e, "val"), false);
      // A unit of zero or less cannot step along an axis, so it is treated as not given.
      axis.minor_unit = unit && *unit > 0 ? unit : std::nullopt;
    } else if (name == "crossBetween") {
      axis.cross_mid_category = attr_value(*e, "val") == std::optional<std::string>("midCat");
    } else if (name == "tickLblPos") {
      axis.labels_hidden = attr_value(*e, "val") == std::optional<std::string>("none");
    } else if (start && name == "scaling") {
      // Both bounds are cleared first, so a scaling element replaces an earlier one as a whole. A
      // bound that is missing or unreadable stays unset, which leaves that end of the axis open.
      axis.min.reset();
      axis.max.reset();
      while (auto inner = space_next_event(reader)) {
        if (is_end(*inner, "scaling")) break;
        if (!inner->opens()) continue;
        const auto inner_name = inner->local_name();
        if (inner_name == "orientation") {
          axis.reversed = attr_value(*inner, "val") == std::optional<std::string>("maxMin");
          continue;
        }
        if (inner_name != "min" && inner_name != "max") continue;
        if (auto value = parse_chart_decimal(attr_value(*inner, "val"), false)) {
          (inner_name == "min" ? axis.min : axis.max) = value;
        }
      }
    } else if (name == "majorTickMark") {
      const auto val = attr_value(*e, "val");
      // A missing val and an unknown word both mean Out, just as "out" itself does.
      axis.major_tick_mark = !val              ? model::TickMark::Out
                             : *val == "none"  ? model::TickMark::None
                             : *val == "in"    ? model::TickMark::In
                             : *val == "cross" ? model::TickMark::Cross
                                               : model::TickMark::Out;
    } else if (name == "majorUnit") {
      auto unit = parse_chart_decimal(attr_value(*e, "val"), false);
      axis.major_unit = unit && *unit > 0 ? unit : std::nullopt;
    } else if (name == "delete") {
      axis.deleted = read_chart_bool_val(*e);
    } else if (name == "axId") {
      axis.ax_id = attr_value(*e, "val");
    } else if (name == "axPos") {
      axis.ax_pos = attr_value(*e, "val");
    } else if (name == "numFmt") {
      axis.number_format = read_number_format_code(*e);
      // Unlike most flags here, a missing sourceLinked counts as false: the axis format then
      // stands on its own and the format from the cache does not replace it.
      axis.number_format_linked = read_chart_bool_val_or(*e, "sourceLinked", false);
    }
  }
  return axis;
}

// ---- caches --------------------------------------------------------------------------

// Grows `list` to `length` when the per-list and per-part bounds allow it.
template <typename T>
bool grow_to(std::vector<T>& list, std::size_t length, const T& fill, Context& ctx) {
  if (length <= list.size()) return true;
  if (length > kMaxChartPoints) return false;
  // Only new entries are charged: growing a list from 3 to 10 takes 7 from the budget. Both limits
  // are tested before anything changes, so a refusal leaves the list and the budget as they were.
  const std::size_t added = length - list.size();
  if (added > ctx.budget) return false;
  ctx.budget -= added;
  list.resize(length, fill);
  return true;
}

// Stores a value at its index and fills any gap before it. Index 4 in a list of 2 entries adds
// entries 2 to 4 and costs 3; writing over an existing entry costs nothing. The limit is tested
// first, so that index + 1 cannot overflow and the casts lose nothing.
template <typename T>
bool set_point(std::vector<T>& list, std::uint64_t index, T value, const T& fill, Context& ctx) {
  if (index >= kMaxChartPoints) return false;
  if (!grow_to(list, static_cast<std::size_t>(index) + 1, fill, ctx)) return false;
  list[static_cast<std::size_t>(index)] = std::move(value);
  return true;
}

// For values that stand outside a pt and so bring no index. It keeps to the same two limits as
// set_point and drops the value when either is reached.
template <typename T>
bool append_point(std::vector<T>& list, T value, Context& ctx) {
  if (list.size() >= kMaxChartPoints || ctx.budget == 0) return false;
  --ctx.budget;
  list.push_back(std::move(value));
  return true;
}

// usable is false for an index at or past the point limit. The callers test it before storing, and
// advance_next_free counts on that test.
struct PointIndex {
  bool usable = false;
  std::uint64_t index = 0;
};

// A pt without a readable idx takes the next free position, so plain runs of points still come out
// in order.
PointIndex read_point_index(const Event& tag, std::uint64_t next_free) {
  const auto idx = parse_chart_unsigned(attr_value(tag, "idx"));
  const std::uint64_t index = idx.value_or(next_free);
  return {index < kMaxChartPoints, index};
}

std::optional<std::uint64_t> read_point_count(const Event& tag) {
  return parse_chart_unsigned(attr_value(tag, "val"));
}

void advance_next_free(std::uint64_t& next_free, std::uint64_t index) {
  // The maximum keeps the position from moving back when points come out of order: after index 5,
  // a late index 2 leaves it at 6.
  next_free = std::max(next_free, index + 1);  // index is below the point limit
}

// NaN marks a point without a usable number. It holds the place, so that the later values keep
// their categories.
double cache_number(std::string_view text) {
  return parse_chart_decimal(text, true).value_or(std::nan(""));
}

struct ValueCache {
  std::vector<double> values;
  std::optional<std::string> format_code;
  std::optional<std::string> reference;  // the c:f of its numRef
};

// Reads a val or yVal through its end tag. One buffer serves v, formatCode and f, which works
// because these do not nest and each start tag clears it. A number waits in pending until its pt
// ends, and the point is stored there, so a pt without a v still takes its place in the list.
ValueCache read_chart_value_cache(xml::Reader& reader, Context& ctx) {
  const double nan = std::nan("");
  ValueCache cache;
  std::string buffer;
  bool in_value = false, in_code = false, in_point = false, have_value = false, in_formula = false;
  PointIndex point;
  double pending = nan;
  std::uint64_t next_free = 0;
  std::optional<std::uint64_t> count;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (e->is(EventKind::Start)) {
      if (name == "v") {
        buffer.clear();
        in_value = true;
      } else if (name == "pt") {
        point = read_point_index(*e, next_free);
        in_point = true;
        // Cleared for every pt, so a point without a usable number becomes NaN and does not repeat
        // the number of the point before it.
        have_value = false;
      } else if (name == "ptCount") {
        count = read_point_count(*e);
      } else if (name == "formatCode") {
        buffer.clear();
        in_code = true;
      } else if (name == "f") {
        buffer.clear();
        in_formula = true;
      }
    } else if (e->is(EventKind::Empty)) {
      if (name == "pt") {
        const auto empty_point = read_point_index(*e, next_free);
        // An empty pt is a gap that takes its position. The next free position advances only when
        // the point was really stored.
        if (empty_point.usable && set_point(cache.values, empty_point.index, nan, nan, ctx)) {
          advance_next_free(next_free, empty_point.index);
        }
      } else if (name == "ptCount") {
        count = read_point_count(*e);
      }
    } else if (e->is(EventKind::End)) {
      if (name == "val" || name == "yVal") break;
      if (name == "v") {
        const double value = cache_number(buffer);
        if (in_point) {
          if (std::isfinite(value)) {
            pending = value;
            have_value = true;
          }
        } else {
          append_point(cache.values, value, ctx);
        }
        in_value = false;
      } else if (name == "pt" && in_point) {
        // Points with index 0 and value 5, then index 3 and value 8, give 5, NaN, NaN, 8, and the
        // next point without an idx goes to position 4.
        if (point.usable && set_point(cache.values, point.index, have_value ? pending : nan, nan, ctx)) {
          advance_next_free(next_free, point.index);
        }
        in_point = false;
        have_value = false;
      } else if (name == "formatCode") {
        if (auto code = format_code_or_none(buffer)) cache.format_code = std::move(code);
        in_code = false;
      } else if (name == "f" && in_formula) {
        if (!buffer.empty()) cache.reference = buffer;
        in_formula = false;
      }
    } else if (in_value || in_code || in_formula) {
      append_text(buffer, *e);
    }
  }
  // The declared count only lengthens the list, for trailing points that the cache leaves out: a
  // count of 6 over 4 values adds two NaN. A smaller count cuts nothing, and one above the point
  // limit is ignored.
  if (count && *count > cache.values.size() && *count <= kMaxChartPoints) {
    grow_to(cache.values, static_cast<std::size_t>(*count), nan, ctx);
  }
  return cache;
}

// Labels are kept as text even when they come from numbers. The numeric flag then lets
// read_chart_space choose a number format for the category axis.
struct CategoryCache {
  std::vector<std::string> labels;
  // The outer levels of a multi-level cache, from the one next to the labels outwards.
  std::vector<std::vector<std::string>> groups;
  std::optional<std::string> format_code;
  std::optional<std::string> reference;  // the c:f of its strRef or numRef
  bool numeric = false;                   // numbers (numRef, numLit), not texts
  bool empty() const { return labels.empty(); }
};

// Multi-level caches hold one c:lvl per level, the innermost first.
constexpr std::size_t kMaxCategoryLevels = 8;

// Reads a cat or xVal through its end tag, in the way of the value cache but storing text. In a
// multi-level cache each lvl sends its points to a list of its own, picked by target, while flat
// caches fill the labels directly.
CategoryCache read_chart_category_cache(xml::Reader& reader, Context& ctx) {
  CategoryCache cache;
  std::string buffer;
  bool in_value = false, in_point = false, multi_level = false, in_code = false, in_formula = false;
  std::size_t level = 0;  // the c:lvl being read, counted from 1; 0 outside one
  PointIndex point;
  std::uint64_t next_free = 0;
  std::optional<std::uint64_t> count;
  const std::string empty;
  // The list the points of the current level go to; none for levels past the bound.
  const auto target = [&]() -> std::vector<std::string>* {
    if (!multi_level) return &cache.labels;
    if (level == 0 || level > kMaxCategoryLevels) return nullptr;
    if (level == 1) return &cache.labels;
    while (cache.groups.size() < level - 1) cache.groups.emplace_back();
    // Level 2 goes to groups[0], level 3 to groups[1]. A level without points never asks for its
    // list, so the loop above first makes an empty group for each level that was passed over.
    return &cache.groups[level - 2];
  };
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (e->is(EventKind::Start)) {
      if (name == "v") {
        buffer.clear();
        in_value = true;
      } else if (name == "pt") {
        point = read_point_index(*e, next_free);
        in_point = true;
        // A pt without a v is stored as whatever the buffer holds, so it has to start out empty.
        buffer.clear();
      } else if (name == "ptCount") {
        count = read_point_count(*e);
      } else if (name == "multiLvlStrCache") {
        multi_level = true;
      } else if (name == "numRef" || name == "numLit") {
        cache.numeric = true;
      } else if (name == "lvl" && multi_level) {
        ++level;
        // Each level numbers its points from 0 again. Without this reset, points without an idx in
        // the second level would land behind those of the first.
        next_free = 0;
      } else if (name == "formatCode") {
        buffer.clear();
        in_code = true;
      } else if (name == "f") {
        buffer.clear();
        in_formula = true;
      }
    } else if (e->is(EventKind::Empty)) {
      if (name == "pt") {
        const auto empty_point = read_point_index(*e, next_free);
        auto* list = target();
        if (list && empty_point.usable && set_point(*list, empty_point.index, std::string(), empty, ctx)) {
          advance_next_free(next_free, empty_point.index);
        }
      } else if (name == "ptCount") {
        count = read_point_count(*e);
      }
    } else if (e->is(EventKind::End)) {
      if (name == "cat" || name == "xVal") break;
      if (name == "multiLvlStrCache") {
        multi_level = false;
      } else if (name == "formatCode") {
        if (auto code = format_code_or_none(buffer)) cache.format_code = std::move(code);
        in_code = false;
      } else if (name == "f" && in_formula) {
        if (!buffer.empty()) cache.reference = buffer;
        buffer.clear();
        in_formula = false;
      } else if (name == "v") {
        if (!in_point && !multi_level) {
          // Text outside a pt is appended, and the next free position follows the list so that a
          // later pt without an idx does not overwrite it. Empty text is not stored.
          if (!buffer.empty() && append_point(cache.labels, std::move(buffer), ctx)) next_free = cache.labels.size();
          buffer.clear();
        }
        in_value = false;
      } else if (name == "pt" && in_point) {
        auto* list = target();
        if (list && point.usable && set_point(*list, point.index, std::move(buffer), empty, ctx)) {
          advance_next_free(next_free, point.index);
        }
        // The text is moved out only when the point is stored, and a moved-from string has no
        // promised content, so the buffer is cleared in either case.
        buffer.clear();
        in_point = false;
      }
    } else if (in_value || in_code || in_formula) {
      append_text(buffer, *e);
    }
  }
  if (count && *count > cache.labels.size() && *count <= kMaxChartPoints) {
    grow_to(cache.labels, static_cast<std::size_t>(*count), empty, ctx);
  }
  // Groups are brought to the length of the labels, so that one index fits all levels. With 6
  // labels and outer entries at 0 and 3, the group has 4 entries and gains 2 empty ones; entries
  // past the last label are cut. A group stays short when the budget cannot pay for it.
  for (auto& group : cache.groups) {
    if (group.size() < cache.labels.size()) grow_to(group, cache.labels.size(), empty, ctx);
    if (group.size() > cache.labels.size()) group.resize(cache.labels.size());
  }
  return cache;
}

// ---- series shapes, points, markers, labels -------------------------------------------

struct SeriesShapeProperties {
  std::optional<double> line_width;
  std::optional<std::uint8_t> line_cap;
  std::optional<std::uint8_t> line_join;
  std::optional<double> miter_limit;
  std::optional<model::Rgb> fill_color;
  ChartFillMode fill_mode = ChartFillMode::Unspecified;
  std::optional<model::Rgb> outline_color;
  bool outline_none = false;
};

// The limit is written in thousandths of a percent, so lim="800000" gives 8.0. The same 8.0 stands
// in when lim is missing, unreadable or not positive.
double miter_limit_of(const Event& tag) {
  const auto lim = parse_chart_decimal(attr_value(tag, "lim"), false);
  if (lim && *lim > 0) return *lim / 100000.0;
  return 8.0;
}

// Reads an spPr through its end tag. in_outline decides whether a fill belongs to the shape or to
// its line, because both use the same element names. Widths, caps, joins and colours keep the
// first usable value.
SeriesShapeProperties read_series_shape_properties(xml::Reader& reader, Context& ctx) {
  SeriesShapeProperties props;
  bool in_outline = false, in_fill = false;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, "spPr")) break;
    if (e->is(EventKind::End)) {
      if (name == "ln") in_outline = false;
      if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e->opens()) continue;
    const bool start = e->is(EventKind::Start);
    if (name == "ln") {
      if (start) in_outline = true;
      if (!props.line_width) {
        if (auto width = emu_width(*e); width && *width > 0) props.line_width = width;
      }
      if (!props.line_cap) {
        if (const auto cap = parse_line_cap(*e); cap != kNoCode) props.line_cap = cap;
      }
    } else if ((name == "round" || name == "bevel" || name == "miter") && in_outline) {
      if (!props.line_join) {
        // The join codes are 0 for round, 1 for bevel and 2 for miter. The miter limit is read
        // only together with the join that was taken, so a limit never goes with a different join.
        props.line_join = name == "round" ? 0 : name == "bevel" ? 1 : 2;
        if (name == "miter") props.miter_limit = miter_limit_of(*e);
      }
    } else if (start && name == "solidFill") {
      in_fill = true;
      // A solid fill does not displace a mode already read, whereas a noFill of the shape below
      // replaces even Solid.
      if (!in_outline && props.fill_mode == ChartFillMode::Unspecified) props.fill_mode = ChartFillMode::Solid;
    } else if (name == "noFill") {
      if (in_outline) props.outline_none = true;
      else props.fill_mode = ChartFillMode::NoFill;
    } else if (in_fill && drawingml::is_color_element(name)) {
      std::optional<model::Rgb> color = start ? read_color(reader, *e, ctx.theme, ctx.color_map).color
                                              : color_from_element(*e, ctx.theme, ctx.color_map);
      // A line series carries its colour in the outline, so the fill colour falls back to it.
      if (!props.fill_color) props.fill_color = color;
      // A bar with a red fill followed by a black outline has fill_color red and outline_color
      // black. A line series with only a blue outline has blue in both.
      if (in_outline && !props.outline_color) props.outline_color = color;
    }
  }
  return props;
}

using PointOverrides = std::map<std::uint64_t, std::pair<std::optional<model::Rgb>, ChartFillMode>>;

using PointExplosions = std::map<std::uint64_t, double>;

// Percent of the radius; Office offers 0 to 400.
std::optional<double> read_explosion(const Event& tag) {
  // A value of 450 becomes 400. None comes back for a missing or unreadable value: read_series
  // turns that into 0 for the whole series, and a data point then keeps the value of its series.
  const auto value = parse_chart_unsigned(attr_value(tag, "val"));
  if (!value) return std::nullopt;
  return static_cast<double>(std::min<std::uint64_t>(*value, 400));
}

// Reads a dPt through its end tag. Its parts are gathered first and stored at the end, so it does
// not matter whether idx comes before or after the shape. A dPt without a usable idx is dropped.
void read_data_point_override(xml::Reader& reader, Context& ctx, PointOverrides& overrides,
                              PointExplosions& explosions) {
  std::optional<std::uint64_t> index;
  std::optional<model::Rgb> color;
  std::optional<double> explosion;
  ChartFillMode mode = ChartFillMode::Unspecified;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "dPt")) break;
    if (opens(*e, "explosion")) {
      explosion = read_explosion(*e);
    } else if (is_start(*e, "spPr")) {
      const auto props = read_series_shape_properties(reader, ctx);
      if (!color) color = props.fill_color;
      if (mode == ChartFillMode::Unspecified) mode = props.fill_mode;
    } else if (opens(*e, "idx")) {
      index = parse_chart_unsigned(attr_value(*e, "val"));
    }
  }
  // Indexes past the point limit would ask for lists no cache can match.
  if (index && *index < kMaxChartPoints) {
    // A second dPt for the same index replaces the first. The map keeps the indexes sorted, and
    // read_series takes the length of its lists from the last one.
    overrides[*index] = {color, mode};
    if (explosion) explosions[*index] = *explosion;
  }
}

// "none" is a choice and gives NoMarker. A missing or unsupported symbol gives no value, which
// leaves the symbol undecided.
std::optional<model::MarkerSymbol> parse_marker_symbol(const std::optional<std::string>& val) {
  using model::MarkerSymbol;
  if (!val) return std::nullopt;
  if (*val == "none") return MarkerSymbol::NoMarker;
  if (*val == "circle") return MarkerSymbol::Circle;
  if (*val == "diamond") return MarkerSymbol::Diamond;
  if (*val == "square") return MarkerSymbol::Square;
  if (*val == "triangle") return MarkerSymbol::Triangle;
  if (*val == "x") return MarkerSymbol::X;
  return std::nullopt;
}

// Reads a marker through its end tag straight into the series. Symbol and marker are reset first,
// so that nothing of an earlier marker element is mixed in.
void read_chart_marker(xml::Reader& reader, Context& ctx, model::ChartSeries& series) {
  series.marker_symbol.reset();
  series.marker = model::ChartMarker{};
  auto& marker = series.marker;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "marker")) break;
    if (!e->opens()) continue;
    const auto name = e->local_name();
    if (name == "symbol") {
      series.marker_symbol = parse_marker_symbol(attr_value(*e, "val"));
    } else if (name == "size") {
      const auto size = parse_chart_unsigned(attr_value(*e, "val"));
      // Sizes from 2 to 72 are taken, which is the range the file format allows. Others count as
      // not given and are not pulled to the nearest bound.
      marker.size = size && *size >= 2 && *size <= 72 ? std::optional<double>(static_cast<double>(*size))
                                                      : std::nullopt;
    } else if (name == "spPr" && e->is(EventKind::Start)) {
      bool in_outline = false, in_fill = false;
      std::optional<model::Rgb> outline_color;
      std::optional<double> outline_alpha;
      // The marker has a loop of its own because it keeps the alpha of fill and line, for which
      // SeriesShapeProperties has no place.
      while (auto inner = space_next_event(reader)) {
        const auto inner_name = inner->local_name();
        if (is_end(*inner, "spPr")) break;
        if (inner->is(EventKind::End)) {
          if (inner_name == "ln") in_outline = false;
          if (inner_name == "solidFill") in_fill = false;
          continue;
        }
        if (!inner->opens()) continue;
        const bool start = inner->is(EventKind::Start);
        if (inner_name == "ln") {
          outline_color.reset();
          outline_alpha.reset();
          model::chart_line::Line line;
          if (auto width = emu_width(*inner); width && *width >= 0) line.width = width;
          // Every ln starts a fresh Line, which replaces a line or a NoLine left by an earlier
          // one.
          marker.line = line;
          if (start) in_outline = true;
        } else if (inner_name == "noFill") {
          if (in_outline) marker.line = model::chart_line::NoLine{};
          else marker.fill_mode = ChartFillMode::NoFill;
        } else if (start && inner_name == "solidFill") {
          in_fill = true;
          if (!in_outline) marker.fill_mode = ChartFillMode::Solid;
        } else if (in_fill && drawingml::is_color_element(inner_name)) {
          std::optional<model::Rgb> color;
          std::optional<double> alpha;
          if (start) {
            auto read = read_color(reader, *inner, ctx.theme, ctx.color_map);
            color = read.color;
            alpha = read.alpha;
          } else {
            color = color_from_element(*inner, ctx.theme, ctx.color_map);
          }
          if (in_outline) {
            // After a noFill in the same ln the variant holds NoLine and get_if gives null. A
            // colour that follows is then dropped and does not bring the line back.
            if (auto* line = std::get_if<model::chart_line::Line>(&marker.line)) {
              line->color = color;
              line->alpha = alpha;
            }
          } else {
            marker.fill_color = color;
            marker.fill_alpha = alpha;
          }
        }
      }
    }
  }
}

// Positions other than these four give none. The labels then keep their default position and
// position_given stays false.
std::optional<model::DataLabelPosition> parse_data_label_position(const std::optional<std::string>& val) {
  using model::DataLabelPosition;
  if (!val) return std::nullopt;
  if (*val == "ctr") return DataLabelPosition::Center;
  if (*val == "outEnd") return DataLabelPosition::OutsideEnd;
  if (*val == "inEnd") return DataLabelPosition::InsideEnd;
  if (*val == "inBase") return DataLabelPosition::InsideBase;
  return std::nullopt;
}

// Reads a dLbls through its end tag. It starts from the model's defaults, so flags that are not
// mentioned keep their default, and read_chart_plot_group can find out by comparison whether a
// series has set anything.
model::ChartDataLabels read_chart_data_labels(xml::Reader& reader, Context& ctx) {
  auto labels = model::default_chart_data_labels();
  std::string separator;
  std::optional<model::DataLabelPosition> position;
  bool collecting = false;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, "dLbls")) break;
    if (e->is(EventKind::End)) {
      if (name == "separator") collecting = false;
      continue;
    }
    if (!e->opens()) {
      if (collecting) append_text(separator, *e);
      continue;
    }
    const bool start = e->is(EventKind::Start);
    if (start && name == "txPr") {
      labels.text_style = read_chart_text_style(reader, ctx);
    } else if (start && name == "dLbl") {
      // A dLbl holds the settings of one point. Its children have the same names as those of the
      // series, such as showVal, and would overwrite them if they were not skipped.
      if (!xml::skip_subtree(reader, *e)) break;
    } else if (name == "numFmt") {
      labels.number_format = read_number_format_code(*e);
    } else if (name == "dLblPos") {
      position = parse_data_label_position(attr_value(*e, "val"));
    } else if (name == "showVal") {
      labels.show_value = read_chart_bool_val(*e);
    } else if (name == "showCatName") {
      labels.show_category_name = read_chart_bool_val(*e);
    } else if (name == "showSerName") {
      labels.show_series_name = read_chart_bool_val(*e);
    } else if (name == "showPercent") {
      labels.show_percent = read_chart_bool_val(*e);
    } else if (name == "separator") {
      // A self-closing separator has no end tag to stop the collecting, so only a start tag turns
      // it on.
      collecting = start;
    }
  }
  // position_given protects a position the document chose from the OutsideEnd default that
  // read_chart_space sets for charts that are not stacked.
  if (position) {
    labels.position = *position;
    labels.position_given = true;
  }
  // The separator is not trimmed, because white space such as the blank in ", " or a line break is
  // part of it.
  if (!separator.empty()) labels.separator = std::move(separator);
  return labels;
}

// ---- series and plot groups ----------------------------------------------------------

std::optional<std::string> read_series_name(xml::Reader& reader) {
  // Only text inside v counts. The tx of a series often also holds the formula of the cell, such
  // as Sheet1!$B$1, and that must not become part of the name.
  std::string text;
  std::size_t in_value = 0;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "tx")) break;
    if (is_start(*e, "v")) ++in_value;
    else if (is_end(*e, "v")) in_value = in_value > 0 ? in_value - 1 : 0;
    else if (in_value > 0) append_text(text, *e);
  }
  return trimmed_or_none(text);
}

// Used where a series may have several spPr elements: the first to give a value keeps it.
template <typename T>
void take_if_unset(std::optional<T>& field, const std::optional<T>& value) {
  if (!field) field = value;
}

// Reads a ser through its end tag and appends one series, even when nothing usable was in it. Data
// point overrides are gathered in maps and spread into lists after the loop, when the highest
// index is known. The categories parameter is shared by all the plot groups of the chart.
void read_series(xml::Reader& reader, Context& ctx, CategoryCache& categories,
                 std::vector<model::ChartSeries>& series_list) {
  model::ChartSeries series;
  CategoryCache own_categories;
  PointOverrides overrides;
  PointExplosions explosions;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "ser")) break;
    const auto name = e->local_name();
    if (e->is(EventKind::Empty)) {
      if (name == "idx") {
        const auto idx = parse_chart_unsigned(attr_value(*e, "val"));
        if (idx && *idx <= std::numeric_limits<std::uint32_t>::max()) {
          series.palette_index = static_cast<std::uint32_t>(*idx);
        }
      } else if (name == "explosion") {
        series.explosion = read_explosion(*e).value_or(0);
      } else if (name == "smooth") {
        series.smooth = attr_value(*e, "val").value_or("1") != "0";
      }
      // Other self-closing elements stop here. An empty val or cat must not enter its cache
      // reader, which would run on past the end of this series.
      continue;
    }
    if (!e->is(EventKind::Start)) continue;
    if (name == "tx") {
      series.name = read_series_name(reader);
    } else if (name == "val" || name == "yVal") {
      auto cache = read_chart_value_cache(reader, ctx);
      series.values = std::move(cache.values);
      series.number_format = std::move(cache.format_code);
      series.values_reference = std::move(cache.reference);
    } else if (name == "cat") {
      own_categories = read_chart_category_cache(reader, ctx);
      // The reference is copied and not moved out, since own_categories may still be handed on as
      // the chart's shared categories.
      series.categories_reference = own_categories.reference;
    } else if (name == "xVal") {
      // The x values are read as category text and then turned into numbers, so the same labels
      // serve as categories and as coordinates. When the series already has categories, xVal is
      // skipped whole.
      if (own_categories.empty()) {
        own_categories = read_chart_category_cache(reader, ctx);
        series.x_values = scatter_x_values(own_categories.labels);
      } else if (!xml::skip_subtree(reader, *e)) {
        break;
      }
    } else if (name == "trendline") {
      // One trendline is kept. Further ones have to be skipped whole, since their spPr would
      // otherwise be read as the shape of the series.
      if (!series.trendline) series.trendline = read_trendline(reader, ctx.theme, ctx.color_map);
      else if (!xml::skip_subtree(reader, *e)) break;
    } else if (name == "spPr") {
      const auto props = read_series_shape_properties(reader, ctx);
      take_if_unset(series.line_width, props.line_width);
      take_if_unset(series.line_cap, props.line_cap);
      take_if_unset(series.line_join, props.line_join);
      take_if_unset(series.miter_limit, props.miter_limit);
      take_if_unset(series.fill_color, props.fill_color);
      // The colour of an outline that is switched off is not taken. line_hidden stays true once an
      // spPr has set it, whatever a later one says.
      if (!props.outline_none) take_if_unset(series.outline_color, props.outline_color);
      series.line_hidden = series.line_hidden || props.outline_none;
      if (series.fill_mode == ChartFillMode::Unspecified) series.fill_mode = props.fill_mode;
    } else if (name == "dPt") {
      read_data_point_override(reader, ctx, overrides, explosions);
    } else if (name == "marker") {
      read_chart_marker(reader, ctx, series);
    } else if (name == "dLbls") {
      series.data_labels = read_chart_data_labels(reader, ctx);
    }
  }
  if (!overrides.empty()) {
    // Overrides at points 2 and 5 make lists of 6 entries, in which the points between stay unset.
    // The lists of colours and fill modes have the same length and are charged to the budget once.
    const std::size_t n = static_cast<std::size_t>(overrides.rbegin()->first) + 1;
    // Overrides that would pass the part's budget are dropped whole.
    if (n <= ctx.budget) {
      ctx.budget -= n;
      series.point_colors.assign(n, std::nullopt);
      series.point_fill_modes.assign(n, ChartFillMode::Unspecified);
      for (const auto& [index, entry] : overrides) {
        series.point_colors[index] = entry.first;
        series.point_fill_modes[index] = entry.second;
      }
    }
  }
  if (!explosions.empty()) {
    const std::size_t n = static_cast<std::size_t>(explosions.rbegin()->first) + 1;
    if (n <= ctx.budget) {
      ctx.budget -= n;
      // Points without an explosion of their own take the one of the series. This has to wait for
      // the end of the loop, because the series value may come after the dPt elements.
      series.point_explosions.assign(n, series.explosion);
      for (const auto& [index, value] : explosions) series.point_explosions[index] = value;
    }
  }
  // The first series with labels supplies the categories of the whole chart; those of later series
  // are dropped.
  if (categories.empty() && !own_categories.empty()) categories = std::move(own_categories);
  series_list.push_back(std::move(series));
}

// The options of one plot group as written. They stay text until read_chart_space decides which
// group sets the kind of the chart, since several of them count only for that group.
struct ChartGroupOptions {
  std::vector<std::string> axis_ids;
  std::optional<std::string> bar_direction;
  std::optional<std::string> grouping;
  std::optional<std::string> radar_style;
  std::optional<std::string> of_pie_type;
  std::optional<std::string> gap_width;
  std::optional<std::string> overlap;
  std::optional<std::string> doughnut_hole_size;
  std::optional<std::string> first_slice_angle;
  std::optional<std::string> scatter_style;
};

// Takes any tag of the group and ignores names it does not know. A repeated option replaces the
// earlier one, even with none when val is missing, while axis ids add up because a group names
// more than one axis.
void record_chart_group_option(ChartGroupOptions& options, const Event& tag) {
  const auto name = tag.local_name();
  if (name == "axId") {
    if (auto val = attr_value(tag, "val")) options.axis_ids.push_back(std::move(*val));
    return;
  }
  std::optional<std::string>* field = name == "barDir"          ? &options.bar_direction
                                      : name == "grouping"      ? &options.grouping
                                      : name == "radarStyle"    ? &options.radar_style
                                      : name == "ofPieType"     ? &options.of_pie_type
                                      : name == "gapWidth"      ? &options.gap_width
                                      : name == "overlap"       ? &options.overlap
                                      : name == "holeSize"      ? &options.doughnut_hole_size
                                      : name == "firstSliceAng" ? &options.first_slice_angle
                                      : name == "scatterStyle"  ? &options.scatter_style
                                                                : nullptr;
  if (field) *field = attr_value(tag, "val");
}

// Reads one plot group through its end tag, appending its series to the common list. own_labels
// runs parallel to the part of that list from first on, hence the i - first below.
void read_chart_plot_group(xml::Reader& reader, std::string_view group_name, Context& ctx,
                           CategoryCache& categories, std::vector<model::ChartSeries>& series,
                           ChartGroupOptions& options) {
  const std::size_t first = series.size();
  std::vector<bool> own_labels;
  std::optional<model::ChartDataLabels> group_labels;
  while (auto e = space_next_event(reader)) {
    if (is_start(*e, "ser")) {
      read_series(reader, ctx, categories, series);
      // A series counts as having labels of its own when they differ from the defaults. One whose
      // dLbls merely repeats the defaults is treated like one without, and takes the labels of the
      // group.
      own_labels.push_back(series.back().data_labels != model::default_chart_data_labels());
    } else if (is_start(*e, "dLbls")) {
      group_labels = read_chart_data_labels(reader, ctx);
    } else if (e->opens()) {
      record_chart_group_option(options, *e);
    } else if (is_end(*e, group_name)) {
      break;
    }
  }
  // The group's labels stand for every series that brings none of its own.
  if (group_labels) {
    for (std::size_t i = first; i < series.size(); ++i) {
      if (!own_labels[i - first]) series[i].data_labels = *group_labels;
    }
  }
}

// Also serves as the test for whether an element is a plot group at all: none means that it is
// not. Flat and 3-D forms share a kind, except that area3DChart goes by a display name. Bar charts
// start as Column, and the caller corrects that from barDir.
std::optional<model::ChartKind> kind_for_plot_group(std::string_view name) {
  using model::KnownChartKind;
  using model::OtherChartKind;
  if (name == "barChart" || name == "bar3DChart") return KnownChartKind::Column;
  if (name == "lineChart" || name == "line3DChart") return KnownChartKind::Line;
  if (name == "pieChart" || name == "pie3DChart") return KnownChartKind::Pie;
  if (name == "doughnutChart") return KnownChartKind::Doughnut;
  if (name == "areaChart") return KnownChartKind::Area;
  if (name == "scatterChart") return KnownChartKind::Scatter;
  if (name == "radarChart") return OtherChartKind{"Radar Chart"};
  if (name == "bubbleChart") return OtherChartKind{"Bubble Chart"};
  if (name == "stockChart") return OtherChartKind{"Stock Chart"};
  if (name == "surfaceChart" || name == "surface3DChart") return OtherChartKind{"Surface Chart"};
  if (name == "area3DChart") return OtherChartKind{"Area Chart"};
  // The capital C matters: the chart element itself does not end with "Chart" and so is not taken
  // for a plot group. Other names are split at their capitals, so ofPieChart gives "Of Pie Chart",
  // which the caller then replaces by a fuller name.
  if (name.size() < 5 || !name.ends_with("Chart")) return std::nullopt;
  // The first character, whole, through the full upper-case mapping.
  std::size_t first = 1;
  // In UTF-8 the first byte tells the length of a character: from 0xC0 two bytes, from 0xE0 three,
  // from 0xF0 four. Cutting through a character would hand to_upper a broken one.
  const auto lead = static_cast<unsigned char>(name[0]);
  if (lead >= 0xF0) first = 4;
  else if (lead >= 0xE0) first = 3;
  else if (lead >= 0xC0) first = 2;
  first = std::min(first, name.size());
  std::string display = qv::base::to_upper(name.substr(0, first));
  for (char c : name.substr(first)) {
    if (c >= 'A' && c <= 'Z') display.push_back(' ');
    display.push_back(c);
  }
  return OtherChartKind{std::move(display)};
}

// False for an OtherChartKind whatever its display name, so charts named only by text never pass
// these tests.
bool is_known(const model::ChartKind& kind, model::KnownChartKind known) {
  const auto* k = std::get_if<model::KnownChartKind>(&kind);
  return k && *k == known;
}

// The series of the group are those from first up to but not including end in chart.series. The
// range holds only while that list is neither reordered nor shortened.
struct PlotGroup {
  std::size_t first = 0;
  std::size_t end = 0;
  std::vector<std::string> axis_ids;
};

// ---- chart area and plot layout ------------------------------------------------------

// c:style gives 1 to 48; c14:style, which Office writes first, the same plus 100.
std::uint8_t read_built_in_style(const xml::Event& tag) {
  const auto value = attr_value(tag, "val");
  const auto number = value ? qv::base::parse_f64(qv::base::trim_white_space(*value), {.allow_words = false})
                            : std::nullopt;
  // 0 means no built-in style. The caller goes on looking while the value is 0, so an unusable tag
  // does not block a later good one.
  if (!number || !std::isfinite(*number)) return 0;
  // 102 becomes 2 and 148 becomes 48. A value of 100 stays 100 and fails the range test below, as
  // does a fraction such as 2.5 by the comparison with its floor.
  const double style = *number > 100 ? *number - 100 : *number;
  return style >= 1 && style <= 48 && style == std::floor(style) ? static_cast<std::uint8_t>(style) : 0;
}

// Reads the spPr of the whole chart through its end tag. The two pending flags say whether the
// next colour belongs to the border or to the area, according to whether the solidFill stood
// inside ln.
void read_chart_area(xml::Reader& reader, Context& ctx, model::Chart& chart) {
  bool inside_line = false, line_seen = false, line_no_fill = false;
  std::optional<double> width;
  bool line_pending = false, fill_pending = false;
  std::optional<model::Rgb> line_color;
  ChartFillMode fill_mode = ChartFillMode::Unspecified;
  model::Rgb fill_color;
  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (is_end(*e, "spPr")) break;
    if (e->is(EventKind::End)) {
      if (name == "solidFill") line_pending = fill_pending = false;
      if (name == "ln") inside_line = false;
      continue;
    }
    if (!e->opens()) continue;
    const bool start = e->is(EventKind::Start);
    if (name == "ln") {
      if (!width) width = emu_width(*e);
      line_seen = true;
      if (start) inside_line = true;
    } else if (name == "noFill") {
      if (inside_line) line_no_fill = true;
      else fill_mode = ChartFillMode::NoFill;
    } else if (start && name == "solidFill") {
      (inside_line ? line_pending : fill_pending) = true;
    } else if ((line_pending || fill_pending) && drawingml::is_color_element(name)) {
      std::optional<model::Rgb> color = start ? read_color(reader, *e, ctx.theme, ctx.color_map).color
                                              : color_from_element(*e, ctx.theme, ctx.color_map);
      if (line_pending) {
        // For the border the first colour stays, while for the area the last one counts. The fill
        // becomes Solid only once its colour resolves; an unresolved one leaves the mode as it
        // was.
        if (!line_color) line_color = color;
      } else if (color) {
        fill_color = *color;
        fill_mode = ChartFillMode::Solid;
      }
    }
  }
  if (!line_seen) chart.chart_area_line = model::chart_area_line::Unspecified{};
  else if (line_no_fill) chart.chart_area_line = model::chart_area_line::NoLine{};
  else chart.chart_area_line = model::chart_area_line::Line{width, line_color};
  chart.chart_area_fill = {fill_mode, fill_color};
}

// Reads the layout of the plot area through its end tag. Only a complete layout of the inner plot
// area measured from the edges is used; anything else gives none, and the caller may then take a
// later layout.
std::optional<model::PlotLayout> read_plot_layout(xml::Reader& reader) {
  std::optional<double> x, y, w, h;
  std::optional<std::string> x_mode, y_mode, target;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "layout")) break;
    if (!e->opens()) continue;
    const auto name = e->local_name();
    if (name == "x") x = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "y") y = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "w") w = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "h") h = parse_chart_decimal(attr_value(*e, "val"), false);
    else if (name == "xMode") x_mode = attr_value(*e, "val");
    else if (name == "yMode") y_mode = attr_value(*e, "val");
    else if (name == "layoutTarget") target = attr_value(*e, "val");
  }
  const std::optional<std::string> edge("edge");
  if (target != std::optional<std::string>("inner") || x_mode != edge || y_mode != edge) return std::nullopt;
  if (!x || !y || !w || !h) return std::nullopt;
  // The numbers are fractions of the chart's size, so a width of 0.8 passes while 0 and 1.2 are
  // rejected. A bad value rejects the whole layout instead of being clamped.
  if (*x < 0 || *y < 0 || !(*w > 0 && *w <= 1) || !(*h > 0 && *h <= 1)) return std::nullopt;
  return model::PlotLayout{*x, *y, *w, *h};
}

// Reads a legend through its end tag. The legend's presence alone makes it visible unless a delete
// says otherwise, and its position is taken only when none has been set before.
void read_legend(xml::Reader& reader, Context& ctx, model::Chart& chart,
                 std::optional<model::LegendPosition>& legend_position) {
  chart.legend_style = ChartTextStyle{};
  bool deleted = false;
  std::optional<model::LegendPosition> position;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "legend")) break;
    if (e->is(EventKind::Empty) && e->local_name() == "legendPos") {
      position = parse_legend_position(attr_value(*e, "val"));
    } else if (e->is(EventKind::Empty) && e->local_name() == "delete") {
      deleted = read_chart_bool_val(*e);
    } else if (is_start(*e, "txPr")) {
      chart.legend_style = read_chart_text_style(reader, ctx);
    } else if (is_start(*e, "legendEntry")) {
      // A legendEntry has a delete of its own that hides a single entry. Unless it is skipped
      // whole, that delete would hide the entire legend.
      if (!xml::skip_subtree(reader, *e)) break;
    }
  }
  chart.legend_visible = !deleted;
  if (!legend_position) legend_position = position;
}

// Reads a dTable through its end tag. The flags keep the defaults of the model where the document
// leaves them out; a flag without val is true.
model::ChartValueTable read_value_table(xml::Reader& reader, Context& ctx) {
  model::ChartValueTable table;
  while (auto e = space_next_event(reader)) {
    if (is_end(*e, "dTable")) break;
    const auto name = e->local_name();
    if (is_start(*e, "txPr")) {
      table.text_style = read_chart_text_style(reader, ctx);
    } else if (is_start(*e, "spPr")) {
      table.border = read_chart_line(reader, "spPr", ctx);
    } else if (is_start(*e, "extLst")) {
      if (!xml::skip_subtree(reader, *e)) break;
    } else if (e->opens()) {
      if (name == "showHorzBorder") table.horizontal_borders = read_chart_bool_val(*e);
      else if (name == "showVertBorder") table.vertical_borders = read_chart_bool_val(*e);
      else if (name == "showOutline") table.outline = read_chart_bool_val(*e);
      else if (name == "showKeys") table.legend_keys = read_chart_bool_val(*e);
    }
  }
  return table;
}

// "clustered", "standard" and unknown words all give Standard: the series are not stacked.
model::ChartGrouping parse_grouping(const std::string& text) {
  if (text == "percentStacked") return model::ChartGrouping::PercentStacked;
  if (text == "stacked") return model::ChartGrouping::Stacked;
  return model::ChartGrouping::Standard;
}

std::optional<std::uint32_t> parse_hole_size(const std::optional<std::string>& text) {
  const auto value = parse_chart_unsigned(text);
  // The range is tested before the cast, so a number too large for 32 bits gives none and not a
  // wrapped value.
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> parse_first_slice_angle(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto value = parse_chart_signed(qv::base::trim_white_space(*text));
  if (!value) return std::nullopt;
  // Clamping comes before the cast to an unsigned type, so -30 becomes 0 instead of a huge number;
  // 400 becomes 360.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*value, 0, 360));
}

// A group lists the ids of its category axis and its value axis without saying which is which.
// Looking them up among the value axes alone picks the right one.
std::optional<std::string> group_value_axis_id(const PlotGroup& group, const std::vector<ChartAxis>& value_axes) {
  return find_first_known_axis_id(group.axis_ids, value_axes);
}

// The axis of the first plot group leads, and failing that the first axis read. The result can be
// none even with axes present, when that axis has no id; take_axis_or_first then falls back to the
// first axis.
std::optional<std::string> primary_axis_id(const std::vector<PlotGroup>& groups, const std::vector<ChartAxis>& axes) {
  if (axes.empty()) return std::nullopt;
  if (!groups.empty()) {
    if (auto id = find_first_known_axis_id(groups.front().axis_ids, axes)) return id;
  }
  return axes.front().ax_id;
}

}  // namespace

// Trailing percent signs are dropped, so "150%" and "150" are the same. Values outside the bounds
// are moved to the nearest one: "600%" with a maximum of 500 gives 500.
std::optional<double> parse_clamped_percent(std::optional<std::string_view> text, double minimum, double maximum) {
  if (!text) return std::nullopt;
  auto rest = qv::base::trim_white_space(*text);
  while (!rest.empty() && rest.back() == '%') rest.remove_suffix(1);
  const auto value = parse_chart_decimal(rest, true);
  if (!value) return std::nullopt;
  return std::clamp(*value, minimum, maximum);
}

// The order of ids decides, not that of the axes: the first id that belongs to an axis with that
// id is returned.
std::optional<std::string> find_first_known_axis_id(const std::vector<std::string>& ids,
                                                    const std::vector<ChartAxis>& axes) {
  for (const auto& id : ids) {
    for (const auto& axis : axes) {
      if (axis.ax_id && *axis.ax_id == id) return id;
    }
  }
  return std::nullopt;
}

// Moves the axis out of the list and erases it, so no later call can hand out the same axis again.
// Without an id or a match the list is unchanged.
std::optional<ChartAxis> take_axis_by_id(std::vector<ChartAxis>& axes, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (auto it = axes.begin(); it != axes.end(); ++it) {
    if (it->ax_id && *it->ax_id == *id) {
      ChartAxis taken = std::move(*it);
      axes.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

// Falls back to the first axis still in the list, and to a default axis when there is none, so
// callers can copy the fields without a test. Axes meant for another role must have been taken out
// before.
ChartAxis take_axis_or_first(std::vector<ChartAxis>& axes, const std::optional<std::string>& id) {
  if (auto taken = take_axis_by_id(axes, id)) return std::move(*taken);
  if (axes.empty()) return ChartAxis{};
  ChartAxis first = std::move(axes.front());
  axes.erase(axes.begin());
  return first;
}

// The engine's time and memory follow the marks a plot draws, and no page shows more
// points than this apart: past it, the plot is drawn from the first points of every series.
void cut_drawn_points(model::Chart& chart) {
  // A table of the values is no plot: its rows count on the document's budget.
  if (chart.series.empty() || model::classify_chart_layout(chart) == model::ChartLayoutKind::DataTable) return;
  // Each series counts with the longer of its values and the categories, since a mark may be drawn
  // for either.
  std::size_t total = 0;
  for (const auto& series : chart.series) total += std::max(series.values.size(), chart.categories.size());
  if (total <= kMaxDrawnChartPoints) return;
  // With more series than points allowed, the surplus series go first and each remaining one keeps
  // a single point. Four series share the limit at a quarter each. The list is not empty here, so
  // the division is by at least 1.
  if (chart.series.size() > kMaxDrawnChartPoints) chart.series.resize(kMaxDrawnChartPoints);
  const std::size_t keep = std::max<std::size_t>(kMaxDrawnChartPoints / chart.series.size(), 1);
  // One length applies to the categories and all lists per point, so equal indexes still mean the
  // same point after the cut. Shorter lists are left alone.
  const auto cut = [keep](auto& list) {
    if (list.size() > keep) list.resize(keep);
  };
  cut(chart.categories);
  for (auto& group : chart.category_groups) cut(group);
  for (auto& series : chart.series) {
    cut(series.values);
    cut(series.x_values);
    cut(series.point_colors);
    cut(series.point_fill_modes);
    cut(series.point_explosions);
  }
  chart.drawn_points_cut = true;
}

// Builds the warning without looking at drawn_points_cut, so the caller decides when it applies. A
// chart without a title is called "untitled" in it.
ConversionWarning drawn_points_cut_warning(std::string format, const model::Chart& chart) {
  return ConversionWarning::partial_rendering(std::move(format), "chart (" + chart.title.value_or("untitled") + ")",
                                              "drawn from its first " + std::to_string(kMaxDrawnChartPoints) +
                                                  " points");
}

std::optional<model::Chart> read_chart_space(std::string_view text, const ThemeColorMap& theme,
                                             const ColorMap& color_map,
                                             const ChartStyleLineDefaults& line_defaults,
                                             std::size_t* dropped_series) {
  // Set before any reading, so the count is defined on every return, also when there is no chart.
  if (dropped_series) *dropped_series = 0;
  Context ctx{theme, color_map};
  xml::Reader reader(text);
  model::Chart chart;
  bool after_chart = false, in_plot_area = false, plot_layout_taken = false, title_set = false;
  std::vector<ChartAxis> category_axes, value_axes;
  std::vector<PlotGroup> plot_groups;
  std::optional<model::ChartKind> kind;
  std::optional<model::ChartGrouping> grouping;
  std::optional<double> gap_width, overlap;
  std::optional<model::LegendPosition> legend_position;
  CategoryCache category_cache;

  while (auto e = space_next_event(reader)) {
    const auto name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "plotArea") in_plot_area = false;
      else if (name == "chart") after_chart = true;
      continue;
    }
    if (e->is(EventKind::Empty)) {
      if (name == "legend") chart.legend_visible = true;
      else if (name == "title" && !title_set) chart.auto_title = true;
      else if (name == "autoTitleDeleted") chart.auto_title_deleted = read_chart_bool_val(*e);
      else if (name == "legendPos") legend_position = parse_legend_position(attr_value(*e, "val"));
      else if (name == "style" && !after_chart && chart.built_in_style == 0) chart.built_in_style = read_built_in_style(*e);
      continue;
    }
    if (!e->is(EventKind::Start)) continue;
    if (name == "plotArea") {
      in_plot_area = true;
    } else if (name == "spPr" && after_chart) {
      read_chart_area(reader, ctx, chart);
    } else if (name == "txPr" && after_chart) {
      auto props = read_chart_text_properties(reader, ctx);
      chart.text_style = props.style;
      chart.font_family = props.typeface;
    } else if (name == "title" && !title_set) {
      // Titles of category, date and value axes are consumed by read_chart_axis and do not reach
      // this branch. title_set becomes true only when there is text, so a later title can still
      // supply it after an empty one.
      auto title = read_chart_title(reader, ctx);
      chart.title = title.text;
      title_set = chart.title.has_value();
      chart.title_style = title.style;
      chart.title_layout = title.layout;
      chart.auto_title = !title.text_given;
    } else if (name == "catAx" || name == "dateAx") {
      category_axes.push_back(read_chart_axis(reader, name == "dateAx" ? "dateAx" : "catAx", ctx));
    } else if (name == "valAx") {
      value_axes.push_back(read_chart_axis(reader, "valAx", ctx));
    } else if (name == "layout" && in_plot_area && !plot_layout_taken) {
      // The first usable layout stays. Legend and title consume their own layout elements, so one
      // seen here in the plot area is not theirs.
      if (auto layout = read_plot_layout(reader)) {
        chart.plot_layout = layout;
        plot_layout_taken = true;
      }
    } else if (name == "legend") {
      read_legend(reader, ctx, chart, legend_position);
    } else if (name == "dTable" && in_plot_area) {
      chart.value_table = read_value_table(reader, ctx);
    } else if (auto group_kind = kind_for_plot_group(name)) {
      const std::string group_name(name);
      ChartGroupOptions options;
      // Remembers where the series of this group begin, because all the groups append to the same
      // list. The kind and the line defaults below go to this range only.
      const std::size_t first = chart.series.size();
      read_chart_plot_group(reader, group_name, ctx, category_cache, chart.series, options);
      plot_groups.push_back({first, chart.series.size(), options.axis_ids});

      if (group_name == "ofPieChart") {
        group_kind = model::OtherChartKind{options.of_pie_type == std::optional<std::string>("bar")
                                               ? "Bar of Pie Chart"
                                               : "Pie of Pie Chart"};
      } else if (options.bar_direction == std::optional<std::string>("bar")) {
        group_kind = model::KnownChartKind::Bar;
      } else if (options.bar_direction == std::optional<std::string>("col")) {
        group_kind = model::KnownChartKind::Column;
      }
      // The line defaults of the style part apply only where the line is the series itself. For
      // bars, areas and filled radar charts the line is a border, and these defaults would give it
      // a width nobody asked for.
      const bool line_like = group_name == "lineChart" || group_name == "scatterChart" ||
                             (group_name == "radarChart" &&
                              options.radar_style != std::optional<std::string>("filled"));
      for (std::size_t i = first; i < chart.series.size(); ++i) {
        auto& series = chart.series[i];
        series.kind = *group_kind;
        if (!line_like) continue;
        if (!series.line_width) series.line_width = line_defaults.line_width;
        if (!series.line_cap) series.line_cap = line_defaults.line_cap;
        // The join and its miter limit are taken together, so a series with a join of its own does
        // not get the limit of the default.
        if (!series.line_join) {
          series.line_join = line_defaults.line_join;
          series.miter_limit = line_defaults.miter_limit;
        }
      }

      // The first group sets the kind. A later one replaces it unless the kind is already Bar or
      // Column or the newcomer is Scatter: line then column gives Column, column then line stays
      // Column, area then line gives Line, and line then scatter stays Line.
      bool takes_kind = !kind;
      if (kind && !is_known(*kind, model::KnownChartKind::Bar) && !is_known(*kind, model::KnownChartKind::Column) &&
          !is_known(*group_kind, model::KnownChartKind::Scatter)) {
        takes_kind = true;
      }
      if (takes_kind) {
        kind = *group_kind;
        // A group that takes the kind but names no grouping leaves the grouping of an earlier
        // group in force.
        if (options.grouping) grouping = parse_grouping(*options.grouping);
        if (is_known(*group_kind, model::KnownChartKind::Doughnut)) {
          chart.doughnut_hole = parse_hole_size(options.doughnut_hole_size);
        }
        chart.radar_filled = group_name == "radarChart" && options.radar_style == std::optional<std::string>("filled");
        if (group_name == "scatterChart") {
          // A scatter chart without a style counts as lineMarker and has lines; only "marker" and
          // "none" turn them off.
          const std::string style = options.scatter_style.value_or("lineMarker");
          chart.scatter_lines = style != "marker" && style != "none";
        }
        if (is_known(*group_kind, model::KnownChartKind::Pie) ||
            is_known(*group_kind, model::KnownChartKind::Doughnut)) {
          chart.first_slice_angle = parse_first_slice_angle(options.first_slice_angle);
        }
      }
      // Gap and overlap come from the first group with a readable value, whichever group sets the
      // kind.
      if (!gap_width) gap_width = parse_clamped_percent(options.gap_width, 0, 500);
      if (!overlap) overlap = parse_clamped_percent(options.overlap, -100, 100);
    }
  }

  // Without a plot group there is nothing to draw. This is the one case in which no chart is
  // returned.
  if (!kind) return std::nullopt;
  chart.kind = *kind;
  chart.categories = std::move(category_cache.labels);
  chart.category_groups = std::move(category_cache.groups);
  for (auto& series : chart.series) {
    // A kind stays on a series only where it differs from that of the chart, so a set kind marks a
    // combined chart.
    if (series.kind == chart.kind) series.kind.reset();
  }

  // Axes. A scatter chart's x axis, the value axis along the bottom or top, stands where
  // the others have their category axis.
  if (is_known(chart.kind, model::KnownChartKind::Scatter) && category_axes.empty() && value_axes.size() >= 2) {
    const auto across = std::find_if(value_axes.begin(), value_axes.end(), [](const ChartAxis& axis) {
      return axis.ax_pos == std::optional<std::string>("b") || axis.ax_pos == std::optional<std::string>("t");
    });
    const auto x_axis = across != value_axes.end() ? across : value_axes.begin();
    category_axes.push_back(std::move(*x_axis));
    value_axes.erase(x_axis);
  }
  // Both ids are worked out before any axis is taken out below, and after the x axis of a scatter
  // chart has left value_axes; otherwise that axis could be picked as the primary value axis.
  const auto primary_id = primary_axis_id(plot_groups, value_axes);
  const auto category_id = primary_axis_id(plot_groups, category_axes);
  std::optional<std::string> secondary_id;
  // The first group on a value axis other than the primary one names the secondary axis. With
  // columns on axes 1 and 2, a line on 3 and 4, and value axes 2 and 4, the primary is 2, the
  // secondary 4, and the line's series are marked.
  for (const auto& group : plot_groups) {
    const auto id = group_value_axis_id(group, value_axes);
    if (!id || (primary_id && *id == *primary_id)) continue;
    secondary_id = id;
    break;
  }
  if (secondary_id) {
    for (const auto& group : plot_groups) {
      if (group_value_axis_id(group, value_axes) != secondary_id) continue;
      for (std::size_t i = group.first; i < group.end; ++i) chart.series[i].on_secondary_axis = true;
    }
  }
  // The secondary axis is taken out before the primary one. take_axis_or_first could otherwise
  // fall back to it and use it twice.
  if (auto secondary = take_axis_by_id(value_axes, secondary_id)) {
    model::SecondaryValueAxis axis;
    axis.major_unit = secondary->major_unit;
    axis.min = secondary->min;
    axis.max = secondary->max;
    axis.text_style = secondary->text_style;
    axis.line = secondary->line;
    axis.number_format = secondary->number_format;
    axis.typeface = secondary->typeface;
    // Only an explicit "l" puts the axis on the left; a missing position counts as right.
    axis.on_right = secondary->ax_pos != std::optional<std::string>("l");
    axis.deleted = secondary->deleted;
    axis.major_tick_mark = secondary->major_tick_mark;
    chart.secondary_value_axis = std::move(axis);
  }
  const auto category_axis = take_axis_or_first(category_axes, category_id);
  const auto value_axis = take_axis_or_first(value_axes, primary_id);
  chart.category_axis_style = category_axis.text_style;
  chart.category_axis_line = category_axis.line;
  chart.category_axis_title = category_axis.title;
  chart.category_axis_title_style = category_axis.title_style;
  chart.category_axis_typeface = category_axis.typeface;
  chart.category_axis_number_format = category_axis.number_format;
  // The format stored with the category numbers wins when the axis is linked to its source or has
  // no format of its own. An axis format that is not linked is kept.
  if (category_cache.format_code && (category_axis.number_format_linked || !category_axis.number_format)) {
    chart.category_axis_number_format = category_cache.format_code;
  }
  // Numbers as categories show as the cells would: a cache of "37261.0" is 37261, and on a
  // date axis the short date.
  if (!chart.category_axis_number_format && category_cache.numeric) {
    chart.category_axis_number_format = category_axis.date_axis ? "m/d/yyyy" : "General";
  }
  chart.category_axis_deleted = category_axis.deleted;
  chart.category_axis_labels_hidden = category_axis.labels_hidden;
  chart.category_axis_reversed = category_axis.reversed;
  chart.category_axis_tick_mark = category_axis.major_tick_mark;
  // In a scatter chart the category axis is really a value axis, so its bounds and major unit have
  // a meaning. For other kinds they are not passed on.
  if (is_known(chart.kind, model::KnownChartKind::Scatter)) {
    chart.category_axis_min = category_axis.min;
    chart.category_axis_max = category_axis.max;
    chart.category_axis_major_unit = category_axis.major_unit;
  }
  chart.value_axis_style = value_axis.text_style;
  chart.value_axis_line = value_axis.line;
  chart.value_axis_title = value_axis.title;
  chart.value_axis_typeface = value_axis.typeface;
  chart.value_axis_number_format = value_axis.number_format;
  chart.value_axis_deleted = value_axis.deleted;
  chart.value_axis_labels_hidden = value_axis.labels_hidden;
  chart.value_axis_reversed = value_axis.reversed;
  // The file keeps this setting on the value axis although it is about categories: "midCat" puts
  // the points on the tick marks, and otherwise they lie between them.
  chart.points_on_ticks = value_axis.cross_mid_category;
  chart.value_axis_title_style = value_axis.title_style;
  chart.value_axis_minor_unit = value_axis.minor_unit;
  if (value_axis.minor_gridlines) chart.minor_gridlines = *value_axis.minor_gridlines;
  chart.value_axis_tick_mark = value_axis.major_tick_mark;
  chart.value_axis_major_unit = value_axis.major_unit;
  chart.value_axis_min = value_axis.min;
  chart.value_axis_max = value_axis.max;
  // Gridlines of the value axis come first, then those of the category axis. With neither, NoLine
  // is set explicitly, so absent gridlines are not mistaken for gridlines without a given style.
  if (value_axis.gridlines) chart.gridlines = *value_axis.gridlines;
  else if (category_axis.gridlines) chart.gridlines = *category_axis.gridlines;
  else chart.gridlines = model::chart_line::NoLine{};

  // Missing categories are numbered from 1 up to the length of the longest series: series of 3 and
  // 5 values give "1" to "5". This comes before the limit below, which counts the categories.
  if (chart.categories.empty() && !chart.series.empty()) {
    std::size_t n = 0;
    for (const auto& series : chart.series) n = std::max(n, series.values.size());
    chart.categories.reserve(n);
    for (std::size_t i = 1; i <= n; ++i) chart.categories.push_back(std::to_string(i));
  }

  // The renderer draws a mark per category of every series, and scatter and pie plots one
  // per value however few the categories; later series give way.
  std::size_t points = chart.categories.size();
  for (const auto& series : chart.series) points = std::max(points, series.values.size());
  // Dividing the limit avoids the overflow that multiplying series by points could cause. When the
  // points alone pass the limit the quotient is 0, and the maximum below still keeps one series.
  if (points > 0 && chart.series.size() > kMaxChartCells / points) {
    const std::size_t keep = std::max<std::size_t>(kMaxChartCells / points, 1);
    if (chart.series.size() > keep) {
      if (dropped_series) *dropped_series = chart.series.size() - keep;
      // The series are cut only here, after the ranges in plot_groups have served to mark the
      // secondary axis; an earlier cut would leave those ranges pointing past the end.
      chart.series.resize(keep);
    }
  }

  // Labels without a chosen position go outside the end when nothing is stacked. In stacked charts
  // the place beyond one segment belongs to the next, so there the default from the model stays.
  if (!grouping || *grouping == model::ChartGrouping::Standard) {
    for (auto& series : chart.series) {
      if (!series.data_labels.position_given) series.data_labels.position = model::DataLabelPosition::OutsideEnd;
    }
  }
  chart.grouping = grouping.value_or(model::ChartGrouping::Standard);
  // These defaults apply when no group gave a readable value: a gap of 150 percent, no overlap,
  // and the legend on the right.
  chart.gap_width = gap_width.value_or(150.0);
  chart.overlap = overlap.value_or(0.0);
  chart.legend_position = legend_position.value_or(model::LegendPosition::Right);
  return chart;
}

}  // namespace kestrevane::parser::chart
