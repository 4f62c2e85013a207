// Per-thread switches of one generation that the text writers read.
#pragma once

#include <optional>

namespace kestrevane::markup {

// On while the document is generated as right-to-left text.
bool rtl_mode();
// On while the document asks for the layout of word processors before compatibility
// mode 15.
bool legacy_compat_layout();
// On while the document is a Word document that compresses punctuation: its lines may
// squeeze their marks and spaces to hold one more character.
bool squeezes_punctuation();
// The step in points of the cell grid that paced text stands on (spreadsheet tables and charts).
std::optional<double> glyph_pacing_step();
// The step in points of each glyph's advance under pacing: Excel prints every advance in
// whole dots of 600 to the inch, whatever the print scale.
std::optional<double> glyph_advance_step();
// On while the sheet is printed as Excel for Mac prints it: each glyph at its face's own
// advance, not in whole printer dots.
bool natural_glyph_advances();
// The size text of `size` pt prints at: under pacing a whole number of the printer's dots,
// as Excel sets its fonts (11 pt prints at 11.04); otherwise `size`.
double printed_text_size(double size);

class RtlModeScope {
 public:
  explicit RtlModeScope(bool on);
  RtlModeScope(const RtlModeScope&) = delete;
  RtlModeScope& operator=(const RtlModeScope&) = delete;
  ~RtlModeScope();

 private:
  bool previous_;
};

class LegacyLayoutScope {
 public:
  explicit LegacyLayoutScope(bool on);
  LegacyLayoutScope(const LegacyLayoutScope&) = delete;
  LegacyLayoutScope& operator=(const LegacyLayoutScope&) = delete;
  ~LegacyLayoutScope();

 private:
  bool previous_;
};

class PunctuationSqueezeScope {
 public:
  explicit PunctuationSqueezeScope(bool on);
  PunctuationSqueezeScope(const PunctuationSqueezeScope&) = delete;
  PunctuationSqueezeScope& operator=(const PunctuationSqueezeScope&) = delete;
  ~PunctuationSqueezeScope();

 private:
  bool previous_;
};

// A step that is not positive and finite counts as none.
class GlyphPacingScope {
 public:
  explicit GlyphPacingScope(std::optional<double> step);
  GlyphPacingScope(const GlyphPacingScope&) = delete;
  GlyphPacingScope& operator=(const GlyphPacingScope&) = delete;
  ~GlyphPacingScope();

 private:
  std::optional<double> previous_;
};

class NaturalAdvancesScope {
 public:
  explicit NaturalAdvancesScope(bool on);
  NaturalAdvancesScope(const NaturalAdvancesScope&) = delete;
  NaturalAdvancesScope& operator=(const NaturalAdvancesScope&) = delete;
  ~NaturalAdvancesScope();

 private:
  bool previous_;
};

}  // namespace kestrevane::markup
