// Text of glyphs whose font gives none that can be trusted (no ToUnicode map and no
// encoding with glyph names), read back from the embedded font program's own character map.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <CharTypes.h>

class GfxFont;
class XRef;

namespace qv::convert::pdf_word {

// True when the interpreter's text for `font` is only its character codes taken as
// Unicode: a CID font of the identity ordering without a ToUnicode map.
bool text_is_only_codes(const GfxFont& font);

class FontProgramText {
 public:
  explicit FontProgramText(XRef* xref) : xref_(xref) {}

  // None when the font has no embedded TrueType program, or its program maps no
  // Unicode character to the glyph.
  std::optional<std::u32string> text(const std::shared_ptr<GfxFont>& font, CharCode code);

 private:
  struct Program {
    std::vector<int> code_to_gid;  // empty: the code is the glyph
    std::unordered_map<int, char32_t> gid_to_unicode;
  };

  std::optional<Program> read(GfxFont& font);

  XRef* xref_;
  // Held so that no other font takes a cached font's address while the page is read.
  std::map<std::shared_ptr<GfxFont>, std::optional<Program>> programs_;
};

}  // namespace qv::convert::pdf_word
