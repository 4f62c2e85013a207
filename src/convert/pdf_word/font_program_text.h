// Text of glyphs whose font gives none that can be trusted (no ToUnicode map and no
// encoding with glyph names), read back from the embedded font program: its own character
// map, its glyph names, and for CID-keyed compact fonts its CID to glyph mapping.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <CharTypes.h>

class GfxFont;
class XRef;

namespace qv::convert::pdf_word {

// True when the interpreter's text for `font` is only its character codes taken as
// Unicode: a CID font of the identity ordering without a ToUnicode map.
bool text_is_only_codes(const GfxFont& font);

// True when the font's program knows its glyphs' characters better than the interpreter:
// text that is only codes, or a simple font that names no encoding and has no ToUnicode map,
// whose codes the interpreter reads through a standard encoding they were never written in.
bool program_text_preferred(const GfxFont& font);

struct ProgramGlyphText {
  std::u32string text;
  // Read from a map keyed by one-byte codes (Macintosh or symbol), which says what the byte
  // is, not what the glyph draws: worth something only where the text is codes anyway.
  bool from_byte_map = false;
};

// The text of each glyph of one program, the first text found for it kept: one character
// per glyph in a flat table (a program has at most 65,535 glyphs), longer texts aside.
class GlyphTextTable {
 public:
  void add(int gid, std::u32string text, bool from_byte_map);
  [[nodiscard]] std::optional<ProgramGlyphText> find(int gid) const;
  [[nodiscard]] bool empty() const { return count_ == 0; }

 private:
  static constexpr char32_t kFromByteMap = 0x80000000;  // above every character

  std::vector<char32_t> single_;  // by glyph; 0 for none
  std::map<int, ProgramGlyphText> longer_;
  std::size_t count_ = 0;
};

// The programs of one document, read once for all its pages that use them.
class FontProgramText {
 public:
  explicit FontProgramText(XRef* xref) : xref_(xref) {}

  // Each page may read a few programs anew, whatever the document kept.
  void start_page() { read_this_page_ = 0; }

  // None when the font has no embedded program, or the program says nothing of the glyph.
  std::optional<ProgramGlyphText> text(const std::shared_ptr<GfxFont>& font, CharCode code);

 private:
  struct Program {
    std::vector<int> code_to_gid;  // empty: the code is the glyph
    GlyphTextTable glyph_text;
  };
  // The font dictionary and its program's stream: one font, whichever page draws with it.
  using Key = std::tuple<int, int, int, int>;

  const std::optional<Program>* find_or_read(GfxFont& font);
  std::optional<Program> read(GfxFont& font);

  XRef* xref_;
  std::map<Key, std::optional<Program>> programs_;
  std::deque<Key> kept_order_;  // oldest first, the next to be dropped
  int read_this_page_ = 0;
  int read_in_all_ = 0;
};

}  // namespace qv::convert::pdf_word
