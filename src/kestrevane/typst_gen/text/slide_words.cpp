#include "kestrevane/typst_gen/text/slide_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/fmt_number.h"
#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/pair_kerning.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/run_face.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

using model::TextStyle;
using qv::base::fmt_number;

constexpr double kAdvanceGrid = 0.125;  // pt, as the preamble's helpers

bool slide_kerning_switched_off(const TextStyle& style, const markup::StyleTexts& texts) {
  const auto arg = markup::kerning_arg(style, texts);
  return arg && arg->size() >= 5 && arg->compare(arg->size() - 5, 5, "false") == 0;
}

// By bound name where calls are bound: a slide's runs repeat a few settings in full.
void slide_write_text_open(std::string& out, const TextStyle& style, const markup::StyleTexts& texts) {
  std::string args;
  bool first = true;
  markup::write_text_style_args(args, first, style, texts);
  out += '#';
  markup::write_call_open(out, markup::BoundCall::Text, args);
}

std::string_view char_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return {};
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return text.substr(start, pos - start);
}

std::string_view char_after(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {};
  return text.substr(pos, qv::base::decode_utf8_char(text.substr(pos)).length);
}

// A slide text piece cut into words (hyphen kept at the word's end) and single spaces,
// the cut both writers share.
template <class Word, class Space, class Hyphen>
void scan_words(std::string_view text, Word&& word, Space&& space, Hyphen&& hyphen_break) {
  std::size_t word_start = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (text[p] == ' ') {
      if (p > word_start) word(text.substr(word_start, p - word_start));
      space(char_before(text, p), char_after(text, p + 1));
      word_start = p + 1;
    } else if (text[p] == '-') {
      word(text.substr(word_start, p + 1 - word_start));
      if (p + 1 < text.size()) hyphen_break();
      word_start = p + 1;
    }
  }
  if (word_start < text.size()) word(text.substr(word_start));
}

void write_engine_word(std::string& out, std::string_view word) {
  out += "#zvk-pptx-word([" + nfc_string(word) + "], (";
  std::size_t pos = 0;
  while (pos < word.size()) {
    const auto decoded = qv::base::decode_utf8_char(word.substr(pos));
    out += "\"" + markup::escape_typst_string(word.substr(pos, decoded.length)) + "\",";
    pos += decoded.length;
  }
  out += "))";
}

void write_engine_space(std::string& out, std::string_view left, std::string_view right) {
  out += "#zvk-pptx-space(\"" + markup::escape_typst_string(left) + "\", \"" + markup::escape_typst_string(right) +
         "\")";
}

bool is_alphanumeric(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool breaks_around(char32_t c) {
  switch (c) {
    case U'!': case U'/': case U'?': case U'|': case U'}': case U'\u2026': case U'\u2010': case U'\u2011':
    case U'\u2012': case U'\u2013': case U'\u2014': case U'\u2015':
      return true;
    default:
      return false;
  }
}

// Whether the engine's line breaker finds no break inside the word, which the helpers'
// box gave every word: no character that offers one, no two signs in a row, no web
// address the breaker splits at its own points.
bool holds_together(std::string_view word) {
  if (word.find("www.") != std::string_view::npos) return false;
  bool previous_sign = false;
  for (const char32_t c : qv::base::utf8_code_points(word)) {
    if (breaks_around(c)) return false;
    const bool sign = !is_alphanumeric(c);
    if (sign && previous_sign) return false;
    previous_sign = sign;
  }
  return true;
}

bool printable_ascii(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Micro-points: far below what a page shows, and short in the markup.
double rounded(double value) { return std::round(value * 1e6) / 1e6; }

std::string slide_pt(double value) { return fmt_number(value) + "pt"; }

struct MeterFace {
  std::shared_ptr<const fonts::FaceData> data;  // keeps the bytes `pairs` reads
  fonts::PairKerning pairs;
};

// Every run of a slide opens one of the same few faces, and reading a face's tables
// costs more than measuring the run's words: a thread keeps the last faces it read.
std::optional<MeterFace> meter_face(const render::Font& face, bool kerning) {
  struct Kept {
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint32_t index;
    bool kerning;
    MeterFace face;
  };
  constexpr std::size_t kKeptFaces = 16;
  thread_local std::vector<Kept> kept;
  const std::span<const std::uint8_t> bytes = face.data();
  for (const Kept& k : kept) {
    if (k.bytes == bytes.data() && k.size == bytes.size() && k.index == face.face_index() && k.kerning == kerning) {
      return k.face;
    }
  }
  auto data = fonts::font_face_data(face);
  if (!data || data->metrics().units_per_em() == 0) return std::nullopt;
  fonts::PairKerning pairs =
      kerning ? fonts::PairKerning::open(bytes, face.face_index(), face.has_horizontal_kern_table()) : fonts::PairKerning{};
  if (kept.size() >= kKeptFaces) kept.clear();
  kept.push_back({bytes.data(), bytes.size(), face.face_index(), kerning, MeterFace{std::move(data), std::move(pairs)}});
  return kept.back().face;
}

// Advances in pt of one face at one size, with the kerning the engine applies.
class WordMeter {
 public:
  static std::optional<WordMeter> for_run(const TextStyle& style, const markup::StyleTexts& texts, bool kerning) {
    if (!style.font_family || !style.size || !std::isfinite(*style.size) || *style.size <= 0.0) return std::nullopt;
    const auto face = font_list_face(style, texts);
    if (!face) return std::nullopt;
    auto opened = meter_face(*face, kerning);
    if (!opened) return std::nullopt;
    const double scale = *style.size / static_cast<double>(opened->data->metrics().units_per_em());
    return WordMeter(std::move(opened->data), std::move(opened->pairs), scale);
  }

  std::optional<std::uint16_t> glyph(std::string_view character) const {
    if (character.empty()) return std::nullopt;
    return data_->metrics().glyph_index(qv::base::decode_utf8_char(character).code_point);
  }

  std::optional<std::vector<std::uint16_t>> glyphs(std::string_view text) const {
    std::vector<std::uint16_t> out;
    for (const char32_t c : qv::base::utf8_code_points(text)) {
      const auto g = data_->metrics().glyph_index(c);
      if (!g || !data_->metrics().advance(*g)) return std::nullopt;
      out.push_back(*g);
    }
    return out;
  }

  double advance(std::uint16_t glyph) const { return data_->metrics().advance(glyph).value_or(0) * scale_; }
  double kerning(std::span<const std::uint16_t> run) const {
    return static_cast<double>(pairs_.run_adjustment(run)) * scale_;
  }

 private:
  WordMeter(std::shared_ptr<const fonts::FaceData> data, fonts::PairKerning pairs, double scale)
      : data_(std::move(data)), pairs_(std::move(pairs)), scale_(scale) {}
  std::shared_ptr<const fonts::FaceData> data_;
  fonts::PairKerning pairs_;
  double scale_;
};

double snapped(double advance) { return std::round(advance / kAdvanceGrid) * kAdvanceGrid; }

// Writes words and spaces so that every word starts within a sixteenth of a point of
// where the helpers put it. Each piece of text costs the engine far more than its
// letters, so corrections are carried from word to word and written at a space only once
// they reach that bound; between corrections words and spaces are shaped together, and
// the kerning the shaper then adds at a space is counted. As with the helpers, the
// words' share is strong spacing (it stays at a line's end, where centred and right-set
// lines and measured boxes see it) and the spaces' share weak.
class MeasuredWriter {
 public:
  MeasuredWriter(std::string& out, const WordMeter& meter) : out_(out), meter_(meter) {}
  MeasuredWriter(const MeasuredWriter&) = delete;
  MeasuredWriter& operator=(const MeasuredWriter&) = delete;

  void word(std::string_view word) {
    const auto glyphs = measured_glyphs(word);
    if (!glyphs) {
      flush();
      write_engine_word(out_, word);
      last_glyph_.reset();
      after_space_ = false;
      return;
    }
    after_space_ = false;
    double natural = 0.0;
    for (const std::uint16_t g : *glyphs) {
      word_carry_ += snapped(meter_.advance(g)) - meter_.advance(g);
      natural += snapped(meter_.advance(g));
    }
    // Bare text never continues an expression: the run's own text call opens before it
    // and every spacing call here ends with ";".
    if (const auto line = slide_line_width(); line && natural > *line && printable_ascii(word)) {
      // Wider than its line: PowerPoint breaks it where the line is full.
      if (word.size() > kBoxedWordChars) {
        write_measured_lines(word, *glyphs, *line);
      } else {
        for (std::size_t i = 0; i < word.size(); ++i) {
          if (i > 0) out_ += "#box[];";
          out_ += nfc_string(word.substr(i, 1));
        }
      }
    } else {
      out_ += nfc_string(word);
    }
    last_glyph_ = glyphs->back();
  }

  // A word the engine could break at its own points (a web address) is left to it unless
  // it is wider than its line: then it breaks at the last letter that fits, as any word.
  std::optional<std::vector<std::uint16_t>> measured_glyphs(std::string_view word) const {
    if (holds_together(word)) return meter_.glyphs(word);
    const auto line = slide_line_width();
    if (!line || !printable_ascii(word)) return std::nullopt;
    auto glyphs = meter_.glyphs(word);
    if (!glyphs) return std::nullopt;
    double natural = 0.0;
    for (const std::uint16_t g : *glyphs) natural += snapped(meter_.advance(g));
    if (natural <= *line) return std::nullopt;
    return glyphs;
  }

  void space(std::string_view left, std::string_view right) {
    const auto space_glyph = meter_.glyph(" ");
    if (!space_glyph) {
      flush();
      write_engine_space(out_, left, right);
      last_glyph_.reset();
      return;
    }
    const double natural = meter_.advance(*space_glyph);
    const auto l = meter_.glyph(left);
    const auto r = meter_.glyph(right);
    std::vector<std::uint16_t> run;
    if (l) run.push_back(*l);
    run.push_back(*space_glyph);
    if (r) run.push_back(*r);
    // The shaper kerns across the space only with the text it is shaped with.
    const double shaped_left = last_glyph_ ? kerning(*last_glyph_, *space_glyph) : 0.0;
    const double shaped_right = r ? kerning(*space_glyph, *r) : 0.0;
    const double wanted = snapped(natural) + meter_.kerning(run);
    const double joined = wanted - (natural + shaped_left + shaped_right);
    // A space that ends the piece likely ends a line: its word's share is written there.
    if (!right.empty() && std::abs(word_carry_ + space_carry_ + joined) < kWordTolerance) {
      space_carry_ += joined;
      // A markup space between two words stays one space and is cheaper to read than a
      // string; elsewhere markup would merge or drop it.
      out_ += last_glyph_ && right != " " ? " " : "#\" \";";
      last_glyph_.reset();
      return;
    }
    const double strong = rounded(word_carry_);
    word_carry_ -= strong;
    if (strong != 0.0) out_ += "#h(" + slide_pt(strong) + ");";
    const double separate = wanted - (natural + (strong != 0.0 ? 0.0 : shaped_left));
    const double weak = rounded(space_carry_ + separate);
    space_carry_ += separate - weak;
    out_ += weak != 0.0 ? "#\" \"#h(" + slide_pt(weak) + ", weak: true);" : "#\" \";";
    last_glyph_.reset();
    after_space_ = true;
  }

  void hyphen_break() {
    flush();
    out_ += "#box[];";
    last_glyph_.reset();
  }

  // Writes the carry where no space follows.
  void flush() {
    const double correction = rounded(word_carry_ + space_carry_);
    word_carry_ = space_carry_ = 0.0;
    if (correction != 0.0) out_ += "#h(" + slide_pt(correction) + ");";
  }

  // A piece ending in a space has written its carry there, bar rounding: spacing after it
  // would keep the space from hanging past the line's end, so that a line PowerPoint fits
  // without its last space would not fit.
  void finish() {
    if (after_space_) word_carry_ = space_carry_ = 0.0;
    flush();
  }

 private:
  // pt: a sixteenth of a point, half the grid step.
  static constexpr double kWordTolerance = 0.0625;
  // A break opportunity at every letter costs the engine two elements a letter, and it
  // walks a paragraph's elements for each glyph: a longer word is broken here, its lines
  // one string. Starting on a line of its own, as a word wider than any line does.
  static constexpr std::size_t kBoxedWordChars = 256;

  void write_measured_lines(std::string_view word, std::span<const std::uint16_t> glyphs, double line) {
    std::string lines;
    lines.reserve(word.size() + word.size() / 8);
    double filled = 0.0;
    for (std::size_t i = 0; i < word.size() && i < glyphs.size(); ++i) {
      const double advance = snapped(meter_.advance(glyphs[i]));
      if (filled > 0.0 && filled + advance > line) {
        lines += '\n';
        filled = 0.0;
      }
      lines += word[i];
      filled += advance;
    }
    out_ += "#\"" + markup::escape_typst_string(lines) + "\";";
  }

  double kerning(std::uint16_t left, std::uint16_t right) const {
    const std::uint16_t pair[] = {left, right};
    return meter_.kerning(pair);
  }

  std::string& out_;
  const WordMeter& meter_;
  // pt the helpers' advances are ahead of what is written, from words and from spaces
  double word_carry_ = 0.0;
  double space_carry_ = 0.0;
  std::optional<std::uint16_t> last_glyph_;  // of a measured word the next space is shaped with
  bool after_space_ = false;                 // the last thing written is a space
};

bool measurable_style(const TextStyle& style, const markup::StyleTexts& texts) {
  if (markup::rtl_mode() || style.small_caps == model::TriState::On ||
      style.vertical_align != model::VerticalAlign::NotSet) {
    return false;
  }
  if (style.ligatures && (style.ligatures->standard || style.ligatures->historical || style.ligatures->discretionary)) {
    return false;
  }
  return !markup::text_style_tracking(style, texts);
}

}  // namespace

void write_engine_measured_slide_words(std::string& out, const TextStyle& style, std::string_view text,
                                       const markup::StyleTexts& texts) {
  const bool wrapped = markup::text_style_has_text_settings(style) || slide_kerning_switched_off(style, texts);
  if (wrapped) slide_write_text_open(out, style, texts);
  scan_words(
      text, [&](std::string_view word) { write_engine_word(out, word); },
      [&](std::string_view left, std::string_view right) { write_engine_space(out, left, right); },
      [&] { out += "#box[]"; });
  if (wrapped) out += "]";
}

void write_slide_words(std::string& out, const TextStyle& style, std::string_view text,
                       const markup::StyleTexts& texts) {
  const bool kerning = !slide_kerning_switched_off(style, texts);
  const auto meter = measurable_style(style, texts) ? WordMeter::for_run(style, texts, kerning) : std::nullopt;
  if (!meter) {
    write_engine_measured_slide_words(out, style, text, texts);
    return;
  }
  const bool wrapped = markup::text_style_has_text_settings(style) || !kerning;
  if (wrapped) slide_write_text_open(out, style, texts);
  // The helpers' word boxes let a line break between the words of two runs, where no
  // space stands; an empty box at each end keeps that break for bare words.
  const bool opens_with_word = text.front() != ' ';
  const bool closes_with_word = text.back() != ' ' && text.back() != '-';
  if (opens_with_word) out += "#box[];";
  MeasuredWriter writer(out, *meter);
  scan_words(
      text, [&](std::string_view word) { writer.word(word); },
      [&](std::string_view left, std::string_view right) { writer.space(left, right); },
      [&] { writer.hyphen_break(); });
  writer.finish();
  if (closes_with_word) out += "#box[];";
  if (wrapped) out += "]";
}

}  // namespace kestrevane::typst_gen
