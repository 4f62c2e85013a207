#include "kestrevane/typst_gen/text/chunked_runs.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/slot_reads.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/font_families.h"
#include "kestrevane/typst_gen/text/run_fonts.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/fonts/line_metrics.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using model::TextStyle;
using qv::base::fmt_number;

constexpr std::string_view kEngineFallbackFamilies[] = {"Libertinus Serif", "Twitter Color Emoji",
                                                        "Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji"};

bool is_hangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3);
}

bool letter_spaced(const TextStyle& style) { return style.letter_spacing && *style.letter_spacing != 0.0; }

// A note or an equation: a unit of its own, written whole, never measured as text.
bool stands_alone(const Run& run) { return run.footnote || run.math; }

std::optional<double> finite_size(const TextStyle& style) {
  if (style.size && std::isfinite(*style.size)) return style.size;
  return std::nullopt;
}

template <typename A, typename B>
bool same_optional_family(const A& a, const B& b) {
  if (!a || !b) return !a && !b;
  return fonts::equal_ignoring_ascii_case(*a, *b);
}

using qv::base::is_ascii;

// Letters of the alphabetic scripts, their marks and quotes: the engine finds no break
// between them, so a word of them wider than its line runs past the margin unless broken
// here, as Word breaks it. Scripts whose lines break inside words (CJK, Thai) or run right
// to left are not among them.
bool breaks_only_at_margin(char32_t c) {
  return (c >= 0x21 && c <= 0x7E) || (c >= 0xA1 && c <= 0x58F && c != 0xAD) || (c >= 0x10A0 && c <= 0x10FF) ||
         (c >= 0x1E00 && c <= 0x1FFF) || (c >= 0x2018 && c <= 0x201F);
}

bool printable_letters(std::string_view text) {
  if (is_ascii(text)) return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (!breaks_only_at_margin(c)) return false;
  }
  return true;
}

// Letters, marks and the spaces between words: text whose words may be measured.
bool measurable_text(std::string_view text) {
  if (is_ascii(text)) return true;
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (c >= 0x80 && c != 0xA0 && !breaks_only_at_margin(c)) return false;
  }
  return true;
}

// The measuring style of a paragraph whose runs all share family, size, weight and
// slant; none otherwise.
std::optional<TextStyle> metric_shell(std::span<const Run> runs) {
  const Run* leader = nullptr;
  for (const Run& run : runs) {
    if (stands_alone(run) || !measurable_text(run.text)) return std::nullopt;
    if (letter_spaced(run.style) || run.style.vertical_align != model::VerticalAlign::NotSet ||
        run.style.baseline_shift) {
      return std::nullopt;
    }
    if (!leader && !run.text.empty()) leader = &run;
  }
  if (!leader || !leader->style.font_family || !finite_size(leader->style)) return std::nullopt;
  const TextStyle& lead = leader->style;
  const auto lead_weight = markup::typst_weight_name(lead);
  for (const Run& run : runs) {
    if (run.text.empty()) continue;
    const TextStyle& style = run.style;
    if (!same_optional_family(style.font_family, lead.font_family) ||
        !same_optional_family(style.east_asian_family, lead.east_asian_family) || style.size != lead.size ||
        markup::typst_weight_name(style) != lead_weight || style.italic != lead.italic) {
      return std::nullopt;
    }
  }
  TextStyle shell;
  shell.size = lead.size;
  shell.font_family = lead.font_family;
  shell.east_asian_family = lead.east_asian_family;
  shell.bold = lead.bold;
  shell.italic = lead.italic;
  return shell;
}

bool measures_bold(const TextStyle& style) {
  const auto keyword = markup::typst_weight_name(style);
  return keyword && *keyword != "light" && *keyword != "regular";
}

RunToken token_of(const Run& run, std::string_view text, std::uint64_t source) {
  RunToken token;
  token.run.text = std::string(text);
  token.run.style = run.style;
  token.run.link = run.link;
  token.source = source;
  return token;
}

// The text's pieces in order, each all spaces or all other characters; `visit` returns true
// to stop, and so does the walk.
template <class Visit>
bool for_each_piece(std::string_view text, Visit visit) {
  std::size_t start = 0;
  std::optional<bool> piece_space;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
    const bool space = is_token_space(decoded.code_point);
    if (piece_space && *piece_space != space) {
      if (visit(text.substr(start, pos - start), *piece_space)) return true;
      start = pos;
    }
    piece_space = space;
    pos += decoded.length;
  }
  return piece_space && visit(text.substr(start), *piece_space);
}

// The characters a word's length counts (zero-width spaces and automatic spaces aside),
// and whether one is Hangul.
void count_word_chars(std::string_view text, std::size_t& count, bool& has_hangul) {
  if (is_ascii(text)) {
    count += text.size();
    return;
  }
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (c == U'\u200B' || c == U'\uE001') continue;
    ++count;
    has_hangul = has_hangul || is_hangul(c);
  }
}

std::vector<RunUnit> split_units(std::span<const Run> runs) {
  std::vector<RunUnit> units;
  RunUnit current;
  const auto flush = [&] {
    if (!current.empty()) units.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    if (stands_alone(run)) {
      flush();
      units.push_back({RunToken{run, i}});
      continue;
    }
    if (run.text.empty()) {
      current.push_back(RunToken{run, i});
      continue;
    }
    for_each_piece(run.text, [&](std::string_view piece, bool space) {
      push_run_token(units, current, i, run, piece, space);
      return false;
    });
  }
  flush();
  return units;
}

std::size_t counted_chars(const RunUnit& unit, bool& has_hangul) {
  std::size_t count = 0;
  for (const RunToken& token : unit) count_word_chars(token.run.text, count, has_hangul);
  return count;
}

// The word's width in pt; none when a token lacks a family or size or a segment has no
// measure.
std::optional<double> korean_width(const RunUnit& unit) {
  double total = 0.0;
  for (const RunToken& token : unit) {
    const TextStyle& style = token.run.style;
    const auto size = finite_size(style);
    if (!style.font_family || !size) return std::nullopt;
    const std::string& cjk_family = style.east_asian_family ? *style.east_asian_family : *style.font_family;
    const bool bold = measures_bold(style);
    double em = 0.0;
    std::string segment;
    std::optional<bool> segment_cjk;
    const auto measure = [&]() -> bool {
      if (segment.empty()) return true;
      const auto width =
          fonts::measure_text_width_em(*segment_cjk ? cjk_family : *style.font_family, bold, segment);
      if (!width) return false;
      em += *width;
      segment.clear();
      return true;
    };
    for (const char32_t c : qv::base::utf8_code_points(token.run.text)) {
      if (c == U'\u200B' || c == U'\uE001') continue;
      const bool cjk = is_cjk_char(c);
      if (segment_cjk && *segment_cjk != cjk && !measure()) return std::nullopt;
      segment_cjk = cjk;
      qv::base::append_utf8(segment, c);
    }
    if (!measure()) return std::nullopt;
    total += em * *size;
  }
  return total;
}


constexpr std::size_t kMaxKeptMeasures = 50'000;

// Each word and space of markup is an element to the engine, which walks a paragraph's
// elements for every glyph: past this many words its cost outgrows the text, and the
// runs are written as strings, one element each.
bool many_words(std::span<const Run> runs) {
  constexpr std::size_t kStringWordsPast = 2'000;
  std::size_t spaces = 0;
  for (const Run& run : runs) {
    spaces += static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), ' '));
    if (spaces > kStringWordsPast) return true;
  }
  return false;
}

}  // namespace

// What a word's measure depends on within one generation, whose fonts stay the same:
// family, East Asian family, bold and size, then the text. A run's words share the first
// four, found once a run; each word then hashes only its own text.
using LatinFaceKey = std::tuple<std::optional<std::string>, std::optional<std::string>, bool, double>;

struct LatinFaceKeyHash {
  std::size_t operator()(const LatinFaceKey& key) const noexcept {
    const auto& [family, east_asian, bold, size] = key;
    std::size_t h = std::hash<std::optional<std::string>>{}(family);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::optional<std::string>>{}(east_asian));
    mix(std::hash<bool>{}(bold));
    mix(std::hash<double>{}(size));
    return h;
  }
};

// Looked up by the run's own text, without a copy of it.
struct WordTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using LatinWordMeasures = std::unordered_map<std::string, std::optional<TokenMeasure>, WordTextHash, std::equal_to<>>;

// A parsed face by the book it was selected from (the conversion's own fonts, the shared
// collection) and its index there; the collection is held so that its address stays its own.
using ParsedFaceKey = std::tuple<const void*, const void*, std::size_t>;
struct ParsedFace {
  fonts::SharedFontCollection collection;
  std::shared_ptr<const fonts::FaceData> data;
};

struct LatinMeasureScope::Kept {
  std::unordered_map<LatinFaceKey, LatinWordMeasures, LatinFaceKeyHash> faces;
  std::size_t words = 0;
  // Every paragraph measures in the same few faces; each is parsed once per generation.
  std::map<ParsedFaceKey, ParsedFace> parsed;
  // A family's stand-in size, asked for every new word.
  std::unordered_map<std::string, double> size_factors;
};

namespace {

thread_local LatinMeasureScope::Kept* t_latin_measures = nullptr;

// The faces the conversion's Typst world offers, in its order: the conversion's own
// fonts, then the shared collection. Selections and parsed faces are kept for the one
// call, since a paragraph asks for the same few faces word after word; the book itself
// is the conversion's, built once.
class MeasureBook {
 public:
  MeasureBook() : collection_(current_font_cache_entry()) {
    const fonts::FontSubstContext* context = fonts::current_font_subst_context();
    if (context && !context->fonts.empty()) {
      own_ = &context->fonts;
      book_ = &context->world_book;
    } else if (collection_) {
      book_ = &collection_->book;
    } else {
      book_ = &empty_;
    }
  }

  std::optional<std::size_t> select(const std::string& family, const render::FontVariant& variant) {
    const auto key = std::make_pair(qv::base::to_lower(family), variant.weight);
    const auto found = selections_.find(key);
    if (found != selections_.end()) return found->second;
    const auto index = book_->select(key.first, variant);
    selections_.emplace(key, index);
    return index;
  }

  std::optional<std::size_t> select_fallback(const std::optional<std::size_t>& like, const render::FontVariant& variant,
                                             std::string_view text) const {
    const std::optional<render::FontInfo> info = like ? book_->info(*like) : std::nullopt;
    return book_->select_fallback(info ? &*info : nullptr, variant, text);
  }

  // None when the face does not load or its tables cannot be read.
  std::shared_ptr<const fonts::FaceData> face(std::size_t index) {
    const auto found = faces_.find(index);
    if (found != faces_.end()) return found->second;
    std::shared_ptr<const fonts::FaceData> data = kept_face(index);
    faces_.emplace(index, data);
    return data;
  }

 private:
  std::shared_ptr<const fonts::FaceData> parse(std::size_t index) const {
    const auto font = load(index);
    return font ? fonts::font_face_data(*font) : nullptr;
  }

  std::shared_ptr<const fonts::FaceData> kept_face(std::size_t index) const {
    LatinMeasureScope::Kept* kept = t_latin_measures;
    if (!kept) return parse(index);
    const ParsedFaceKey key{own_, collection_.get(), index};
    const auto found = kept->parsed.find(key);
    if (found != kept->parsed.end()) return found->second.data;
    auto data = parse(index);
    kept->parsed.emplace(key, ParsedFace{collection_, data});
    return data;
  }

  std::optional<render::Font> load(std::size_t index) const {
    const std::size_t own = own_ ? own_->size() : 0;
    if (index < own) {
      fonts::note_face_read((*own_)[index]);
      return (*own_)[index];
    }
    if (!collection_) return std::nullopt;
    return collection_slot_font(*collection_, index - own);
  }

  fonts::SharedFontCollection collection_;
  const std::vector<render::Font>* own_ = nullptr;
  render::FontBook empty_;
  const render::FontBook* book_ = nullptr;
  std::map<std::pair<std::string, std::uint16_t>, std::optional<std::size_t>> selections_;
  std::map<std::size_t, std::shared_ptr<const fonts::FaceData>> faces_;
};

// A face that has glyphs for some but not all characters ends the search; one that has
// none lets it go on.
struct FaceMeasure {
  std::optional<TokenMeasure> chars;
  bool any_glyph = false;
};

FaceMeasure measure_in_face(const fonts::FaceData& face, std::string_view text, double size) {
  const fonts::FaceMetrics& metrics = face.metrics();
  const double units = metrics.units_per_em() == 0 ? 1.0 : static_cast<double>(metrics.units_per_em());
  FaceMeasure result;
  TokenMeasure chars;
  bool complete = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
    const auto glyph = metrics.glyph_index(decoded.code_point);
    const auto advance = glyph ? metrics.advance(*glyph) : std::nullopt;
    result.any_glyph = result.any_glyph || glyph.has_value();
    if (advance && complete) {
      chars.push_back({std::string(text.substr(pos, decoded.length)), static_cast<double>(*advance) / units * size});
    } else {
      complete = false;
      if (result.any_glyph) break;
    }
    pos += decoded.length;
  }
  if (complete) result.chars = std::move(chars);
  return result;
}

std::optional<TokenMeasure> measure_latin_word(MeasureBook& measure, const TextStyle& style, bool bold,
                                               std::string_view text, double size);

// The words kept for the generation in this style, none where nothing is kept or the size
// is not a number.
LatinWordMeasures* kept_words(const TextStyle& style, bool bold) {
  LatinMeasureScope::Kept* kept = t_latin_measures;
  const auto size = finite_size(style);
  if (!kept || !size) return nullptr;
  LatinFaceKey key{style.font_family, style.east_asian_family, bold, *size};
  return &kept->faces.try_emplace(std::move(key)).first->second;
}

// The word's measure as kept in `words`, or measured into `fresh` where none is kept.
const std::optional<TokenMeasure>& latin_measure(MeasureBook& measure, const TextStyle& style, bool bold,
                                                 std::string_view text, LatinWordMeasures* words,
                                                 std::optional<TokenMeasure>& fresh) {
  if (text.empty()) return fresh = TokenMeasure{};
  const auto size = finite_size(style);
  if (!size) return fresh = std::nullopt;
  if (!words) return fresh = measure_latin_word(measure, style, bold, text, *size);
  if (const auto found = words->find(text); found != words->end()) return found->second;
  auto measured = measure_latin_word(measure, style, bold, text, *size);
  // A document of ever new words keeps no more than this many; the words of other styles
  // stay, as a caller may hold on to them.
  LatinMeasureScope::Kept& kept = *t_latin_measures;
  if (kept.words >= kMaxKeptMeasures) {
    kept.words -= std::min(kept.words, words->size());
    words->clear();
  }
  ++kept.words;
  return words->emplace(std::string(text), std::move(measured)).first->second;
}

std::optional<TokenMeasure> latin_measure(MeasureBook& measure, const RunToken& token) {
  std::optional<TokenMeasure> fresh;
  const bool bold = measures_bold(token.run.style);
  return latin_measure(measure, token.run.style, bold, token.run.text, kept_words(token.run.style, bold), fresh);
}

double size_factor(const std::string& family) {
  LatinMeasureScope::Kept* kept = t_latin_measures;
  if (!kept) return fonts::substituted_size_factor(family);
  const auto found = kept->size_factors.find(family);
  if (found != kept->size_factors.end()) return found->second;
  return kept->size_factors.emplace(family, fonts::substituted_size_factor(family)).first->second;
}

std::optional<TokenMeasure> measure_latin_word(MeasureBook& measure, const TextStyle& style, bool bold,
                                               std::string_view text, double size) {
  const std::string family = style.font_family.value_or("Libertinus Serif");
  // Measured at the size the stand-in is drawn at, or a Thai face's small Latin breaks early.
  size *= size_factor(family);
  const std::optional<std::string_view> east_asian =
      style.east_asian_family ? std::optional<std::string_view>(*style.east_asian_family) : std::nullopt;
  fonts::Families families = family_chain_for_text(family, east_asian, text, fonts::current_font_subst_context());
  for (const std::string_view fallback : kEngineFallbackFamilies) families.emplace_back(fallback);
  render::FontVariant variant;
  variant.weight = bold ? 700 : 400;
  std::optional<std::size_t> model_face;
  for (const std::string& name : families) {
    const auto index = measure.select(name, variant);
    if (!index) continue;
    if (!model_face) model_face = index;
    const auto face = measure.face(*index);
    if (!face) continue;
    FaceMeasure measured = measure_in_face(*face, text, size);
    if (measured.chars) return measured.chars;
    if (measured.any_glyph) return std::nullopt;
  }
  const auto fallback = measure.select_fallback(model_face, variant, text);
  if (!fallback) return std::nullopt;
  const auto face = measure.face(*fallback);
  if (!face) return std::nullopt;
  return measure_in_face(*face, text, size).chars;
}

// Whether some word may be kept whole in a box (Korean) or broken into lines (Latin wider
// than the line), found on the runs as they stand: the plan below copies every word, which
// most paragraphs, having neither, do not need. Its units, met in its order.
// A slash with more of the word after it: the engine may end a line there, Word never.
struct SlashScan {
  bool after_slash = false;
  bool inner = false;
  void add(std::string_view text) {
    for (const char c : text) {
      if (after_slash) inner = true;
      after_slash = c == '/';
    }
  }
};

bool has_inner_slash(std::span<const RunToken> tokens) {
  SlashScan scan;
  for (const RunToken& token : tokens) scan.add(token.run.text);
  return scan.inner;
}

bool may_keep_or_break(std::span<const Run> runs, const ChunkFrame& frame, bool latin_candidates,
                       std::optional<MeasureBook>& measure) {
  struct Unit {
    bool plain = true;
    bool printable = true;
    bool has_hangul = false;
    std::size_t count = 0;
    double width = 0.0;
    SlashScan slash;
  } unit;
  const auto unit_may = [&] {
    if (!unit.plain) return false;
    if (unit.count >= 2 && unit.has_hangul) return true;
    if (!unit.printable) return false;
    return (latin_candidates && unit.width > frame.width && (frame.break_long_words || unit.slash.inner)) ||
           (frame.width_known && unit.slash.inner);
  };
  const Run* words_of = nullptr;
  LatinWordMeasures* words = nullptr;
  const auto add_piece = [&](const Run& run, bool bold, std::string_view text) {
    unit.plain = unit.plain && !letter_spaced(run.style);
    unit.printable = unit.printable && printable_letters(text);
    unit.slash.add(text);
    count_word_chars(text, unit.count, unit.has_hangul);
    if (!latin_candidates || !unit.plain || !unit.printable) return;
    if (!measure) measure.emplace();
    if (words_of != &run) {
      words_of = &run;
      words = kept_words(run.style, bold);
    }
    std::optional<TokenMeasure> fresh;
    if (const auto& measured = latin_measure(*measure, run.style, bold, text, words, fresh)) {
      for (const MeasuredChar& c : *measured) unit.width += c.width;
    }
  };
  bool open = false;
  const auto flush = [&] {
    const bool may = open && unit_may();
    unit = Unit{};
    open = false;
    return may;
  };
  for (const Run& run : runs) {
    if (stands_alone(run)) {
      if (flush()) return true;
      continue;
    }
    const bool bold = latin_candidates && measures_bold(run.style);
    if (run.text.empty()) {
      add_piece(run, bold, {});
      open = true;
      continue;
    }
    const bool may = for_each_piece(run.text, [&](std::string_view piece, bool space) {
      if (space) return flush();
      add_piece(run, bold, piece);
      open = true;
      return false;
    });
    if (may) return true;
  }
  return flush();
}

struct PlanItem {
  enum class Kind : std::uint8_t { Plain, Kept, Broken };
  Kind kind = Kind::Plain;
  std::vector<RunToken> tokens;
  std::vector<std::vector<RunToken>> lines;
};

void append_plain(std::vector<PlanItem>& plan, RunUnit unit) {
  if (plan.empty() || plan.back().kind != PlanItem::Kind::Plain) plan.push_back({});
  for (RunToken& token : unit) plan.back().tokens.push_back(std::move(token));
}

// A measured word cut after each of its hyphens, each piece with its characters' widths.
struct WordPiece {
  RunUnit tokens;
  std::vector<std::optional<TokenMeasure>> measures;
  double width = 0.0;
};

std::vector<WordPiece> pieces_after_hyphens(const RunUnit& unit, std::span<const std::optional<TokenMeasure>> measures) {
  std::vector<WordPiece> pieces(1);
  bool cut = false;
  for (std::size_t i = 0; i < unit.size() && i < measures.size(); ++i) {
    if (!measures[i]) return {};
    bool token_open = false;
    for (const MeasuredChar& c : *measures[i]) {
      if (cut) {
        pieces.emplace_back();
        token_open = false;
        cut = false;
      }
      WordPiece& piece = pieces.back();
      if (!token_open) {
        piece.tokens.push_back(token_of(unit[i].run, c.text, unit[i].source));
        piece.measures.emplace_back(TokenMeasure{});
        token_open = true;
      } else {
        piece.tokens.back().run.text += c.text;
      }
      piece.measures.back()->push_back(c);
      piece.width += c.width;
      cut = c.text == "-";
    }
  }
  return pieces;
}

void write_kept_word(std::string& out, const PlanItem& item, const ChunkFrame& frame, const LineEdgeRequest& edges) {
  if (frame.edge_factors) {
    double size = 11.0;
    bool sized = false;
    for (const RunToken& token : item.tokens) {
      if (const auto s = finite_size(token.run.style); s && (!sized || *s > size)) {
        size = *s;
        sized = true;
      }
    }
    const double top = frame.edge_factors->top * size;
    const double bottom = frame.edge_factors->bottom * size;
    if (std::isfinite(top) && std::isfinite(bottom)) {
      // The box stands on its frame's bottom edge: lowered by the text's bottom edge, its
      // baseline is the line's.
      out += "#box(baseline: " + fmt_number(bottom) + "pt)[#text(top-edge: " + fmt_number(top) + "pt, bottom-edge: ";
      if (bottom >= 0.0) out += '-';
      out += fmt_number(std::abs(bottom)) + "pt)[";
      write_token_runs(out, item.tokens, bottom, edges);
      out += "]]";
      return;
    }
  }
  out += "#box[";
  write_token_runs(out, item.tokens, std::nullopt, edges);
  out += "]";
}

}  // namespace

bool is_token_space(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\v' || c == U' ' || c == U'\u00A0' || c == U'\uE001';
}

void push_run_token(std::vector<RunUnit>& units, RunUnit& current, std::uint64_t source, const Run& run,
                    std::string_view piece, bool space) {
  RunToken token = token_of(run, piece, source);
  if (!space) {
    current.push_back(std::move(token));
    return;
  }
  if (!current.empty()) units.push_back(std::move(current));
  current.clear();
  units.push_back({std::move(token)});
}

// `first`: the tokens open the paragraph, whose leading space Word keeps.
void write_token_runs(std::string& out, std::span<const RunToken> tokens, std::optional<double> skew_inset,
                      const LineEdgeRequest& edges, bool first) {
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (stands_alone(tokens[i].run)) {
      write_text_run(out, tokens[i].run, first && i == 0, skew_inset, edges);
      ++i;
      continue;
    }
    Run joined = tokens[i].run;
    std::size_t j = i + 1;
    for (; j < tokens.size() && tokens[j].source == tokens[i].source && !stands_alone(tokens[j].run); ++j) {
      joined.text += tokens[j].run.text;
    }
    write_text_run(out, joined, first && i == 0, skew_inset, edges);
    i = j;
  }
}

std::vector<std::vector<RunToken>> fill_word_lines(std::span<const RunToken> tokens,
                                                   std::span<const std::optional<TokenMeasure>> measures,
                                                   double width) {
  std::vector<std::vector<RunToken>> lines(1);
  assert(lines.size() == 1 && "an overlong token starts with one chunk");
  double filled = 0.0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const RunToken& token = tokens[i];
    const bool measured = i < measures.size() && measures[i] && !measures[i]->empty();
    if (!measured) {
      lines.back().push_back(token);
      continue;
    }
    for (const MeasuredChar& c : *measures[i]) {
      // A combining mark stays with its letter.
      const char32_t code = qv::base::decode_utf8_char(c.text).code_point;
      const bool mark = code >= 0x300 && code <= 0x36F;
      if (filled > 0.0 && filled + c.width > width && !mark) {
        lines.emplace_back();
        filled = 0.0;
      }
      std::vector<RunToken>& line = lines.back();
      if (!line.empty() && line.back().source == token.source) {
        line.back().run.text += c.text;
      } else {
        RunToken piece = token_of(token.run, c.text, token.source);
        line.push_back(std::move(piece));
      }
      filled += c.width;
    }
  }
  assert(!lines.empty() && "an overlong token always has a current chunk");
  return lines;
}

LatinMeasureScope::LatinMeasureScope() : kept_(std::make_unique<Kept>()), outer_(t_latin_measures) {
  t_latin_measures = kept_.get();
}

LatinMeasureScope::~LatinMeasureScope() { t_latin_measures = outer_; }

void write_chunked_runs(std::string& out, std::span<const Run> runs, const ChunkFrame* frame,
                        const LineEdgeRequest& edges) {
  // Past this many runs the engine's cost per element dominates; shorter paragraphs keep
  // the markup their pages were measured with.
  constexpr std::size_t kStringRunsPast = 1'000;
  const StringRunTextScope strings(string_run_text() || runs.size() > kStringRunsPast || many_words(runs));
  const bool any_text_box = std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.text_box.has_value(); });
  if (!frame || any_text_box) {
    for (std::size_t i = 0; i < runs.size(); ++i) write_text_run(out, runs[i], i == 0, std::nullopt, edges);
    return;
  }
  const std::optional<TextStyle> shell = metric_shell(runs);
  const bool width_known = frame->width_known && std::isfinite(frame->width) && frame->width > 0.0;
  const bool latin_candidates = shell && width_known;
  std::optional<MeasureBook> measure;
  if (!may_keep_or_break(runs, *frame, latin_candidates, measure)) {
    for (const Run& run : runs) write_text_run(out, run, false, std::nullopt, edges);
    return;
  }

  std::vector<PlanItem> plan;
  for (RunUnit& unit : split_units(runs)) {
    const bool plain_tokens = std::none_of(unit.begin(), unit.end(), [](const RunToken& token) {
      return stands_alone(token.run) || letter_spaced(token.run.style);
    });
    bool has_hangul = false;
    const std::size_t count = plain_tokens ? counted_chars(unit, has_hangul) : 0;
    if (plain_tokens && count >= 2 && has_hangul) {
      const auto width = korean_width(unit);
      const bool kept = (width && frame->width_known) ? *width <= frame->width : count <= 20;
      if (kept) {
        plan.push_back({PlanItem::Kind::Kept, std::move(unit), {}});
        continue;
      }
    }
    if (width_known && plain_tokens &&
        std::all_of(unit.begin(), unit.end(), [](const RunToken& token) { return printable_letters(token.run.text); })) {
      if (!measure) measure.emplace();
      std::vector<std::optional<TokenMeasure>> measures;
      double width = 0.0;
      for (const RunToken& token : unit) {
        measures.push_back(latin_measure(*measure, token));
        if (measures.back()) {
          for (const MeasuredChar& c : *measures.back()) width += c.width;
        }
      }
      if (latin_candidates && width > frame->width && (frame->break_long_words || has_inner_slash(unit))) {
        // Word breaks a word too long for its line after its hyphens, keeping the pieces
        // between them whole (no break after a slash of an address, as the engine would);
        // only a piece wider than the line breaks between its letters.
        std::vector<WordPiece> pieces =
            unit.size() == measures.size() ? pieces_after_hyphens(unit, measures) : std::vector<WordPiece>{};
        if (pieces.size() >= 2) {
          for (WordPiece& piece : pieces) {
            if (piece.width <= frame->width) {
              plan.push_back({PlanItem::Kind::Kept, std::move(piece.tokens), {}});
              continue;
            }
            auto lines = fill_word_lines(piece.tokens, piece.measures, frame->width);
            plan.push_back({PlanItem::Kind::Broken, {}, std::move(lines)});
          }
          continue;
        }
        auto lines = fill_word_lines(unit, measures, frame->width);
        if (lines.size() >= 2) {
          plan.push_back({PlanItem::Kind::Broken, {}, std::move(lines)});
          continue;
        }
      } else if (width <= frame->width && has_inner_slash(unit) && unit.size() == measures.size()) {
        // Boxed only between its hyphens, where Word still ends a line.
        std::vector<WordPiece> pieces = pieces_after_hyphens(unit, measures);
        if (!pieces.empty()) {
          for (WordPiece& piece : pieces) {
            if (has_inner_slash(piece.tokens)) {
              plan.push_back({PlanItem::Kind::Kept, std::move(piece.tokens), {}});
            } else {
              append_plain(plan, std::move(piece.tokens));
            }
          }
          continue;
        }
      }
    }
    append_plain(plan, std::move(unit));
  }

  const bool broken = std::any_of(plan.begin(), plan.end(),
                                  [](const PlanItem& item) { return item.kind == PlanItem::Kind::Broken; });
  if (broken) {
    assert(shell && "an overlong Latin unit requires its metric shell");
    std::string all_text;
    for (const Run& run : runs) all_text += run.text;
    out += "#text(";
    bool first = true;
    markup::write_text_style_args(out, first, *shell, markup::StyleTexts{all_text, all_text});
    out += ")[";
  }
  for (const PlanItem& item : plan) {
    switch (item.kind) {
      case PlanItem::Kind::Plain:
        write_token_runs(out, item.tokens, std::nullopt, edges, &item == &plan.front());
        break;
      case PlanItem::Kind::Kept:
        write_kept_word(out, item, *frame, edges);
        break;
      case PlanItem::Kind::Broken:
        for (std::size_t line = 0; line < item.lines.size(); ++line) {
          if (line > 0) out += "#linebreak()";
          write_token_runs(out, item.lines[line], std::nullopt, edges);
        }
        break;
    }
  }
  if (broken) out += "]";
}

std::optional<double> runs_line_height(std::span<const Run> runs) {
  const auto family = runs_primary_font_family(runs);
  if (!family) return std::nullopt;
  const bool cjk = runs_use_cjk_font(runs);
  const auto metrics = fonts::measure_runs_font_metrics(*family, cjk);
  if (!metrics) return std::nullopt;
  double height = metrics->line_height;
  if (!(height > 0.0) || !std::isfinite(height)) return std::nullopt;
  if (cjk) height = fonts::east_asian_line_em(height, metrics->units_per_em);
  return height * runs_max_font_size(runs).value_or(11.0);
}

}  // namespace kestrevane::typst_gen
