/*
 * Keeps the layout switches that the text writers read in thread-local slots, so that a generation
 * on one thread does not disturb one on another. Each scope type swaps its value into a slot when
 * built and puts the old value back when destroyed, so scopes nest and must end in reverse order
 * on the thread that opened them. Outside a scope the switches are off and pacing has no step.
 */
#include "kestrevane/markup/text_state.h"

#include <cmath>
#include <utility>

#include "kestrevane/render/excel_glyph_pacing.h"

namespace kestrevane::markup {
namespace {

bool& rtl_slot() {
  thread_local bool on = false;
  return on;
}

bool& legacy_slot() {
  thread_local bool on = false;
  return on;
}

bool& squeeze_slot() {
  thread_local bool on = false;
  return on;
}

bool& natural_slot() {
  thread_local bool on = false;
  return on;
}

std::optional<double>& pacing_slot() {
  thread_local std::optional<double> step;
  return step;
}

}  // namespace

bool rtl_mode() { return rtl_slot(); }
bool legacy_compat_layout() { return legacy_slot(); }
bool squeezes_punctuation() { return squeeze_slot(); }
bool natural_glyph_advances() { return natural_slot(); }
std::optional<double> glyph_pacing_step() { return pacing_slot(); }
// The pacing step decides whether there is an advance step, not how long it is: that is the
// printer's dot.
std::optional<double> glyph_advance_step() {
  if (!pacing_slot()) return std::nullopt;
  return render::kExcelPrinterDot;
}

// At 600 dots to the inch 11 pt is 91.67 dots, rounded to 92. A size below half a dot would round
// to nothing, so it is returned unchanged.
double printed_text_size(double size) {
  const std::optional<double> dot = glyph_advance_step();
  if (!dot || !std::isfinite(size) || !(size > 0)) return size;
  const double per_inch = std::round(72.0 / *dot);
  const double dots = std::round(size * per_inch / 72.0);
  // Divided last, so that 92 dots read as 11.04 in the markup.
  return dots > 0 ? dots * 72.0 / per_inch : size;
}

NaturalAdvancesScope::NaturalAdvancesScope(bool on) : previous_(std::exchange(natural_slot(), on)) {}
NaturalAdvancesScope::~NaturalAdvancesScope() { natural_slot() = previous_; }

RtlModeScope::RtlModeScope(bool on) : previous_(std::exchange(rtl_slot(), on)) {}
RtlModeScope::~RtlModeScope() { rtl_slot() = previous_; }

LegacyLayoutScope::LegacyLayoutScope(bool on) : previous_(std::exchange(legacy_slot(), on)) {}
LegacyLayoutScope::~LegacyLayoutScope() { legacy_slot() = previous_; }

PunctuationSqueezeScope::PunctuationSqueezeScope(bool on) : previous_(std::exchange(squeeze_slot(), on)) {}
PunctuationSqueezeScope::~PunctuationSqueezeScope() { squeeze_slot() = previous_; }

// An unusable step inside an outer pacing scope turns pacing off until this scope ends; it does
// not fall back to the outer step.
GlyphPacingScope::GlyphPacingScope(std::optional<double> step)
    : previous_(std::exchange(pacing_slot(), step && std::isfinite(*step) && *step > 0 ? step : std::nullopt)) {}
GlyphPacingScope::~GlyphPacingScope() { pacing_slot() = previous_; }

}  // namespace kestrevane::markup
