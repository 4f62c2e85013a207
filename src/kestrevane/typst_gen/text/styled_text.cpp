#include "kestrevane/typst_gen/text/styled_text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/office_metrics.h"
#include "kestrevane/fonts/symbol_glyphs.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/font_families.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/run_face.h"
#include "kestrevane/typst_gen/text/sheet_underline.h"
#include "kestrevane/typst_gen/text/slide_words.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

using model::TextStyle;
using model::TriState;
using qv::base::fmt_number;

// The engine refuses longer link addresses.
constexpr std::size_t kMaxUrlBytes = 8000;

// A PDF viewer follows whatever address a link holds: only those that open a web page or a
// mail leave the document (file:, javascript: and the rest lose the link, not the text).
bool is_followable_address(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, colon);
  while (!scheme.empty() && static_cast<unsigned char>(scheme.front()) <= ' ') scheme.remove_prefix(1);
  std::string lower(scheme);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "http" || lower == "https" || lower == "mailto";
}

std::string rgb_text(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

// "-{}" of a value expected to be positive, still valid markup for a negative one.
std::string negated(double value) { return value >= 0.0 ? "-" + fmt_number(value) : fmt_number(-value); }

bool styled_is_on(TriState value) { return value == TriState::On; }

// Whether the markup ends with an unescaped closing bracket, parenthesis or brace,
// after which "(", "[", "." or ";" would continue the expression.
bool ends_with_open_expression(const std::string& out) {
  if (out.empty()) return false;
  const char last = out.back();
  if (last != ']' && last != ')' && last != '}') return false;
  std::size_t backslashes = 0;
  for (std::size_t i = out.size() - 1; i > 0 && out[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

void write_guarded(std::string& out, const std::string& display) {
  if (display.empty()) return;
  const char head = display.front();
  if ((head == '(' || head == '.' || head == '[' || head == ';') && ends_with_open_expression(out)) {
    out += "#[";
    out += display;
    out += "]";
    return;
  }
  out += display;
}

// A paragraph's one leading space is a string of its own, or the engine drops it.
bool keeps_leading_space(std::string_view text, bool first) {
  return first && !text.empty() && text[0] == ' ' && (text.size() == 1 || text[1] != ' ');
}

std::string display_text(std::string_view text, bool first) {
  if (keeps_leading_space(text, first)) return "#\" \";" + nfc_string(text.substr(1));
  return nfc_string(text);
}

// The engine's cost for a paragraph grows with its elements times its glyphs, and in
// markup a run's words and spaces are elements of their own; as one string they are one.
// Text the markup would rewrite (line breaks, controls) keeps the markup.
std::optional<std::string> string_text(std::string_view text) {
  if (!string_run_text()) return std::nullopt;
  const std::string composed = qv::base::to_nfc(text);
  for (const char32_t c : qv::base::utf8_code_points(composed)) {
    if (c < U' ' || (c >= U'\u007F' && c <= U'\u009F') || c == U'\u2028' || c == U'\u2029') return std::nullopt;
  }
  if (has_overlong_word(composed) || has_wide_opening_bracket(composed)) return std::nullopt;
  return "#\"" + markup::escape_typst_string(composed) + "\";";
}

bool kerning_switched_off(const TextStyle& style, const markup::StyleTexts& texts) {
  const auto arg = markup::kerning_arg(style, texts);
  return arg && arg->size() >= 5 && arg->compare(arg->size() - 5, 5, "false") == 0;
}

bool ligatures_plain(const TextStyle& style) {
  if (!style.ligatures) return true;
  const model::LigatureSet& set = *style.ligatures;
  return !set.historical && !set.discretionary && (set.standard || markup::rtl_mode());
}

thread_local UntrackedTextScope* t_untracked = nullptr;

enum class UntrackedOpen { None, Call, Bare };

// The call of one text without its tracking, its widths added to the open scope: `Bare`
// where the text rule in force is the call's, and the text stands without one. `None`,
// with nothing written, where the widths cannot be known here: the engine kerns text it
// does not track, and the measure reads upright faces only. The caller sees to it that the
// text is drawn as measured (Latin, no spaces at its ends).
UntrackedOpen write_untracked_text_open(std::string& out, const TextStyle& style, const markup::StyleTexts& texts) {
  if (!markup::call_bindings_open() || !texts.sample || styled_is_on(style.italic)) return UntrackedOpen::None;
  if (!style.size || !(*style.size > 0) || !std::isfinite(*style.size)) return UntrackedOpen::None;
  const auto advances = markup::text_style_advances(style, texts.measured);
  if (!advances || advances->empty()) return UntrackedOpen::None;
  const std::optional<double> tracking = markup::text_style_tracking(style, texts);
  if (advances->size() >= 2 && (!tracking || *tracking == 0)) return UntrackedOpen::None;
  double natural = 0.0;
  const double size = markup::printed_text_size(*style.size);
  for (const double a : *advances) natural += a * size;
  const double paced = natural + (tracking ? *tracking * static_cast<double>(advances->size() - 1) : 0.0);
  if (!std::isfinite(natural) || !std::isfinite(paced)) return UntrackedOpen::None;
  const std::string args = markup::text_style_args_but_known_tracking(style, texts, tracking);
  const bool bare = markup::text_call_settles(args);
  t_untracked->add(natural, paced, bare);
  if (bare) return UntrackedOpen::Bare;
  out += '#';
  markup::write_call_open(out, markup::BoundCall::Text, args);
  return UntrackedOpen::Call;
}

void write_text_open(std::string& out, const TextStyle& style, const markup::StyleTexts& texts) {
  out += '#';
  if (markup::call_bindings_open()) {
    // A sheet fits each cell's tracking to its own text: bound with the rest, it would
    // bind once per cell.
    std::string tracking;
    const std::string args = markup::text_style_args_but_tracking(style, texts, tracking);
    markup::write_call_open(out, markup::BoundCall::Text, args, tracking);
    return;
  }
  std::string args;
  bool first = true;
  markup::write_text_style_args(args, first, style, texts);
  markup::write_call_open(out, markup::BoundCall::Text, args);
}

// Top and bottom of the face that draws the text, for a highlight as tall as the text.
std::optional<std::pair<double, double>> highlight_edges(const TextStyle& style, std::string_view text) {
  const std::optional<render::Font> face = run_face(style, text);
  if (!face) return std::nullopt;
  const auto data = fonts::font_face_data(*face);
  if (!data) return std::nullopt;
  const fonts::FaceMetrics& metrics = data->metrics();
  const double units = std::max(static_cast<double>(metrics.units_per_em()), 1.0);
  const double top = (static_cast<double>(metrics.ascender()) + metrics.line_gap()) / units;
  const double bottom = -static_cast<double>(metrics.descender()) / units;
  return std::make_pair(top, bottom);
}

bool is_slant_cjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

struct ItalicSegment {
  std::string text;
  bool white = false;
  bool slanted = false;
};

// None when no part of the text needs a synthetic slant.
std::optional<std::vector<ItalicSegment>> italic_segments(const TextStyle& style, std::string_view text) {
  if (!style.font_family) return std::nullopt;
  const std::optional<std::string_view> east_asian =
      style.east_asian_family ? std::optional<std::string_view>(*style.east_asian_family) : std::nullopt;
  const bool latin_slant = needs_synthetic_italic(east_asian, *style.font_family, text, fonts::CjkScript::None);
  const fonts::CjkScript script = fonts::detect_cjk_script(text);
  const bool cjk_slant =
      script != fonts::CjkScript::None && needs_synthetic_italic(east_asian, *style.font_family, text, script);
  if (!latin_slant && !cjk_slant) return std::nullopt;
  std::vector<ItalicSegment> segments;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
    const char32_t c = decoded.code_point;
    const bool white = qv::base::is_white_space(c);
    const bool cjk = is_slant_cjk(c);
    const bool slanted = !white && (cjk ? cjk_slant : latin_slant);
    const bool starts_new = segments.empty() || segments.back().white != white ||
                            segments.back().slanted != slanted || (slanted && cjk);
    if (starts_new) segments.push_back({{}, white, slanted});
    segments.back().text.append(text.substr(pos, decoded.length));
    pos += decoded.length;
  }
  return segments;
}

void write_italic_segments(std::string& out, const TextStyle& style, std::string_view text, bool first,
                           std::optional<double> skew_inset, const std::vector<ItalicSegment>& segments) {
  TextStyle upright = style;
  upright.italic = TriState::NotSet;
  write_text_open(out, upright, markup::StyleTexts{text, text});
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ItalicSegment& segment = segments[i];
    if (segment.white) {
      if (first && i == 0) {
        out += "#\"" + markup::escape_typst_string(segment.text) + "\";";
      } else {
        out += nfc_string(segment.text);
      }
    } else if (segment.slanted) {
      out += "#box(";
      if (skew_inset && std::isfinite(*skew_inset)) out += "inset: (bottom: " + fmt_number(*skew_inset) + "pt), ";
      out += "skew(ax: -18.778deg, origin: bottom + left)[#text(bottom-edge: \"baseline\")[";
      out += nfc_string(segment.text);
      out += "]])";
    } else {
      out += "#text(style: \"italic\")[" + nfc_string(segment.text) + "]";
    }
  }
  out += "]";
}

bool in_slide_word_set(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || c == 0xB1 || c == 0xD7 || c == 0xF7 || c == 0x2026 ||
         (c >= 0x2010 && c <= 0x2015) || (c >= 0x2018 && c <= 0x201F);
}

bool all_in_slide_word_set(std::string_view text) {
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (!in_slide_word_set(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> format_link_target(const model::LinkTarget& target) {
  if (const auto* internal = std::get_if<model::link_target::Internal>(&target)) {
    if (internal->index >= leading_slide_count()) return std::nullopt;
    return "(page: " + std::to_string(internal->index + 1) + ", x: 0pt, y: 0pt)";
  }
  const std::string& url = std::get<model::link_target::Url>(target).url;
  if (url.empty() || url.size() > kMaxUrlBytes || !is_followable_address(url)) return std::nullopt;
  return "\"" + markup::escape_typst_string(qv::base::decode_utf8_lossy(url)) + "\"";
}

namespace {

// Word's small capitals of a face without them: the lower-case letters as capitals at
// 80 % of the size.
constexpr double kSmallCapsScale = 0.8;

bool synthesises_small_caps(const TextStyle& style) {
  if (!styled_is_on(style.small_caps) || !style.size || !(*style.size > 0) || !std::isfinite(*style.size)) return false;
  return styled_is_on(style.all_caps) || !style.font_family ||
         !fonts::family_has_small_caps(*style.font_family, styled_is_on(style.bold));
}

bool lower_case(char32_t c) {
  std::string one;
  qv::base::append_utf8(one, c);
  return qv::base::to_upper(one) != one;
}

void write_synthesised_small_caps(std::string& out, const model::Run& run, std::string_view piece, bool first,
                                  std::optional<double> skew_inset) {
  model::Run part = run;
  part.style.small_caps = TriState::NotSet;
  if (styled_is_on(run.style.all_caps)) {
    write_styled_run_text(out, part, piece, first, skew_inset);
    return;
  }
  const double size = *run.style.size;
  std::size_t start = 0;
  bool small = false;
  const auto flush = [&](std::size_t end) {
    if (end == start) return;
    part.style.all_caps = small ? TriState::On : run.style.all_caps;
    part.style.size = small ? size * kSmallCapsScale : size;
    // A raised run's shift is a fraction of its size: the smaller capitals keep its height.
    if (run.style.baseline_shift) {
      part.style.baseline_shift = small ? *run.style.baseline_shift / kSmallCapsScale : *run.style.baseline_shift;
    }
    write_styled_run_text(out, part, piece.substr(start, end - start), first && start == 0, skew_inset);
    start = end;
  };
  for (std::size_t at = 0; at < piece.size();) {
    const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(piece.substr(at));
    const std::size_t length = decoded.length > 0 ? decoded.length : 1;
    const bool is_small = lower_case(decoded.code_point);
    if (is_small != small) {
      flush(at);
      small = is_small;
    }
    at += length;
  }
  flush(piece.size());
}

// A character an Office face has and its stand-in lacks falls to another face at that
// face's width: the Office face's advance, as a box, keeps the line Word's.
struct BoxedCharacter {
  std::size_t begin = 0, length = 0;
  double width = 0;
};

std::vector<BoxedCharacter> office_width_characters(const TextStyle& style, std::string_view text) {
  std::vector<BoxedCharacter> found;
  if (!style.font_family || !style.size || !(*style.size > 0) || !std::isfinite(*style.size)) return found;
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return found;
  }
  const bool bold = styled_is_on(style.bold);
  const bool italic = styled_is_on(style.italic);
  const fonts::FaceStyle face_style = bold && italic ? fonts::FaceStyle::BoldItalic
                                      : bold         ? fonts::FaceStyle::Bold
                                      : italic       ? fonts::FaceStyle::Italic
                                                     : fonts::FaceStyle::Regular;
  std::string key = fonts::family_lookup_key(*style.font_family);
  // Cambria Math is Cambria's regular face, whatever the run's weight and slant.
  const bool cambria_math = key == "cambria math";
  if (cambria_math) key = "cambria";
  const fonts::OfficeFaceMetrics* table =
      fonts::find_office_face_metrics(key, cambria_math ? fonts::FaceStyle::Regular : face_style);
  if (table == nullptr || table->units_per_em == 0) return found;
  const std::optional<render::Font> face = fonts::resolve_family_font(*style.font_family);
  if (!face) return found;
  const auto data = fonts::font_face_data(*face);
  if (!data) return found;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(at));
    const std::size_t length = std::max<std::size_t>(decoded.length, 1);
    if (decoded.code_point >= 0x80 && !data->metrics().glyph_index(decoded.code_point)) {
      if (const auto advance = table->advance(decoded.code_point)) {
        found.push_back({at, length, *advance / static_cast<double>(table->units_per_em) * *style.size});
      }
    }
    at += length;
  }
  return found;
}

// Where the run's text holds codes its Symbol face has no glyph for (byte offsets, lengths).
std::vector<std::pair<std::size_t, std::size_t>> missing_symbol_glyphs(const TextStyle& style, std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  if (!style.font_family || fonts::family_lookup_key(*style.font_family) != "symbol") return found;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(at));
    const std::size_t length = std::max<std::size_t>(decoded.length, 1);
    if (decoded.code_point >= 0xF000 && fonts::symbol_code_without_glyph(decoded.code_point)) {
      found.emplace_back(at, length);
    }
    at += length;
  }
  return found;
}

// Word prints the face's missing-glyph box, in the run's size and colour: a frame the
// outline fills as a glyph's would. The joiner gives a line that holds only the box the
// height of the run's text.
void write_missing_glyph_box(std::string& out, const TextStyle& style) {
  const fonts::MissingGlyphBox& box = fonts::kSymbolMissingGlyph;
  const auto em = [](double value) { return fmt_number(value) + "em"; };
  const auto rectangle = [&](double left, double top, double right, double bottom) {
    return "curve.move((" + em(left) + ", " + em(top) + ")), curve.line((" + em(right) + ", " + em(top) +
           ")), curve.line((" + em(right) + ", " + em(bottom) + ")), curve.line((" + em(left) + ", " + em(bottom) +
           ")), curve.close(), ";
  };
  std::string args;
  bool first = true;
  if (style.size && *style.size > 0 && std::isfinite(*style.size)) {
    markup::push_typst_arg(args, first, "size: " + fmt_number(markup::printed_text_size(*style.size)) + "pt");
  }
  if (style.color) markup::push_typst_arg(args, first, "fill: " + rgb_text(*style.color));
  const double s = box.stroke;
  out += "#text(" + args + ")[#box(width: " + em(box.advance) + ", height: " + em(box.height) +
         ")[#context place(bottom + left, dx: " + em(box.left) + ", curve(fill: text.fill, fill-rule: \"even-odd\", " +
         rectangle(0, 0, box.width, box.height) + rectangle(s, s, box.width - s, box.height - s) + "))]#sym.wj]";
}

// The run's text in one text call of its style, its raise and colour offsets applied.
void write_run_as_styled(std::string& out, const model::Run& run, std::string_view piece, bool first,
                         std::optional<double> skew_inset) {
  TextStyle style = run.style;
  std::optional<std::string> paint_offset;
  if (style.baseline_shift && *style.baseline_shift != 0.0) {
    const double shift = *style.baseline_shift;
    const bool sized = style.size.has_value();
    const double offset = sized ? -shift * *style.size : -shift;
    if (std::isfinite(offset)) paint_offset = fmt_number(offset) + (sized ? "pt" : "em");
  }
  style.baseline_shift.reset();

  const std::string text = styled_is_on(style.all_caps) ? qv::base::to_upper(piece) : std::string(piece);
  const std::string display = display_text(text, first);
  const markup::StyleTexts texts{display, text};

  std::vector<std::string> openers;
  if (run.link) {
    if (auto destination = format_link_target(*run.link)) openers.push_back("#link(" + *destination + ")[");
  }
  if (style.highlight) {
    const std::string fill = rgb_text(*style.highlight);
    std::optional<std::pair<double, double>> edges;
    if (text_box_shape_mode()) edges = highlight_edges(style, text);
    if (edges) {
      openers.push_back("#highlight(fill: " + fill + ", top-edge: " + fmt_number(edges->first) +
                        "em, bottom-edge: " + negated(edges->second) + "em)[");
    } else {
      openers.push_back("#highlight(fill: " + fill + ")[");
    }
  }
  if (styled_is_on(style.strike)) openers.emplace_back("#strike[");
  if (styled_is_on(style.underline)) {
    const std::optional<double> printed =
        style.size ? std::optional(markup::printed_text_size(*style.size)) : std::nullopt;
    openers.push_back(
        sheet_underline_opener(printed, markup::glyph_advance_step()).value_or("#underline(evade: false)["));
  }
  if (style.vertical_align == model::VerticalAlign::Superscript) openers.emplace_back("#super[");
  if (style.vertical_align == model::VerticalAlign::Subscript) openers.emplace_back("#sub[");
  if (styled_is_on(style.small_caps)) openers.emplace_back("#smallcaps[");

  // A zero-height box puts its baseline at its top, so the text's top edge goes onto the
  // baseline; otherwise a raised run would hang below the line by its own height.
  if (paint_offset) {
    out += "#box(height: 0pt, baseline: 0pt)[#move(dy: " + *paint_offset + ")[#text(top-edge: \"baseline\")[";
  }
  for (const std::string& opener : openers) out += opener;

  std::optional<std::vector<ItalicSegment>> segments;
  if (!text.empty() && styled_is_on(style.italic)) segments = italic_segments(style, text);
  const bool letter_spaced = style.letter_spacing && *style.letter_spacing != 0.0;
  // Never for a raised or lowered run: a word box seats its text on the line's baseline
  // and so undoes the move.
  const bool slide_words =
      !text.empty() && slide_content_flag() && !letter_spaced && !paint_offset && all_in_slide_word_set(text);
  if (t_untracked && (segments || slide_words || letter_spaced || paint_offset || !openers.empty())) {
    t_untracked->spoil();
  }
  if (segments) {
    write_italic_segments(out, style, text, first, skew_inset, *segments);
  } else if (slide_words && !string_run_text()) {
    write_slide_words(out, style, text, texts);
  } else if (!markup::text_style_has_text_settings(style) && !kerning_switched_off(style, texts) &&
             ligatures_plain(style)) {
    markup::note_text_without_call();
    if (t_untracked) t_untracked->spoil();
    write_guarded(out, string_text(text).value_or(display));
  } else {
    const UntrackedOpen opened = t_untracked ? write_untracked_text_open(out, style, texts) : UntrackedOpen::None;
    if (opened == UntrackedOpen::None) {
      if (t_untracked) t_untracked->spoil();
      write_text_open(out, style, texts);
    }
    if (letter_spaced && text == " " && std::isfinite(*style.letter_spacing)) {
      // The engine tracks every glyph of a run but its last, so a lone space run would lose
      // the spacing Word adds to it, and justified lines would take words Word moves down.
      out += "#context text(spacing: text.spacing + " + fmt_number(*style.letter_spacing) + "pt)[#\" \";]";
    } else if (std::optional<std::string> as_string = string_text(text)) {
      out += *as_string;
    } else {
      out += display;
      if (t_untracked && !keeps_leading_space(text, first)) t_untracked->note_composed(text, display);
    }
    if (opened != UntrackedOpen::Bare) out += "]";
  }

  out.append(openers.size(), ']');
  if (paint_offset) out += "]]]";
}

}  // namespace

UntrackedTextScope::UntrackedTextScope() : outer_(t_untracked) { t_untracked = this; }
UntrackedTextScope::~UntrackedTextScope() { t_untracked = outer_; }

std::optional<UntrackedTextScope::Widths> UntrackedTextScope::widths() const {
  if (spoiled_ || !any_) return std::nullopt;
  return widths_;
}

void UntrackedTextScope::note_composed(std::string_view text, std::string_view composed) {
  if (++composed_count_ > 1) return;
  composed_source_ = text;
  composed_ = composed;
}

std::optional<std::string_view> UntrackedTextScope::composed(std::string_view text) const {
  if (composed_count_ != 1 || composed_source_ != text) return std::nullopt;
  return std::string_view(composed_);
}

void UntrackedTextScope::add(double natural, double paced, bool bare) {
  widths_.natural += natural;
  widths_.paced += paced;
  widths_.bare = widths_.bare && bare;
  any_ = true;
}

void write_styled_run_text(std::string& out, const model::Run& run, std::string_view piece, bool first,
                           std::optional<double> skew_inset) {
  // Boxed, moved or synthesised text is not one plain line of the run's advances.
  if (synthesises_small_caps(run.style)) {
    if (t_untracked) t_untracked->spoil();
    write_synthesised_small_caps(out, run, piece, first, skew_inset);
    return;
  }
  if (run.style.baseline_shift && *run.style.baseline_shift != 0.0) {
    // The engine trims spaces at the ends of the moved box; on the line they keep their width.
    const std::size_t begin = piece.find_first_not_of(' ');
    const std::size_t end = piece.find_last_not_of(' ');
    if (begin != std::string_view::npos && (begin > 0 || end + 1 < piece.size())) {
      if (t_untracked) t_untracked->spoil();
      model::Run spaces = run;
      spaces.style.baseline_shift.reset();
      if (begin > 0) write_styled_run_text(out, spaces, piece.substr(0, begin), first, skew_inset);
      write_styled_run_text(out, run, piece.substr(begin, end + 1 - begin), first && begin == 0, skew_inset);
      if (end + 1 < piece.size()) write_styled_run_text(out, spaces, piece.substr(end + 1), false, skew_inset);
      return;
    }
  }
  if (const auto missing = missing_symbol_glyphs(run.style, piece); !missing.empty()) {
    if (t_untracked) t_untracked->spoil();
    std::size_t at = 0;
    for (const auto& [begin, length] : missing) {
      if (begin > at) write_styled_run_text(out, run, piece.substr(at, begin - at), first && at == 0, skew_inset);
      write_missing_glyph_box(out, run.style);
      at = begin + length;
    }
    if (at < piece.size()) write_styled_run_text(out, run, piece.substr(at), false, skew_inset);
    return;
  }
  if (!synthesises_small_caps(run.style) && !styled_is_on(run.style.all_caps)) {
    const std::vector<BoxedCharacter> boxed = office_width_characters(run.style, piece);
    if (!boxed.empty()) {
      if (t_untracked) t_untracked->spoil();
      std::size_t at = 0;
      for (const BoxedCharacter& c : boxed) {
        if (c.begin > at) write_styled_run_text(out, run, piece.substr(at, c.begin - at), first && at == 0, skew_inset);
        // The box's foot is its baseline: the glyph stands on the line's, centred.
        out += "#box(width: " + fmt_number(c.width) + "pt)[#set text(bottom-edge: \"baseline\");#h(1fr)";
        write_run_as_styled(out, run, piece.substr(c.begin, c.length), false, skew_inset);
        out += "#h(1fr)]";
        at = c.begin + c.length;
      }
      if (at < piece.size()) write_styled_run_text(out, run, piece.substr(at), false, skew_inset);
      return;
    }
  }
  write_run_as_styled(out, run, piece, first, skew_inset);
}

}  // namespace kestrevane::typst_gen
