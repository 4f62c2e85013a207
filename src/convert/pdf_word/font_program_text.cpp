#include "convert/pdf_word/font_program_text.h"

#include <GfxFont.h>
#include <fofi/FoFiTrueType.h>
#include <goo/gmem.h>

#include <array>
#include <utility>

namespace qv::convert::pdf_word {
namespace {

bool truetype_program(GfxFontType type) {
  return type == fontTrueType || type == fontTrueTypeOT || type == fontCIDType2 || type == fontCIDType2OT;
}

// The first Unicode character of the font's Unicode map for each glyph: the lowest one
// wins, so a space shared with the no-break space reads as a space.
std::unordered_map<int, char32_t> unicode_of_glyphs(const FoFiTrueType& program) {
  constexpr std::array<std::pair<int, int>, 5> kUnicodeMaps = {{{3, 1}, {0, 3}, {0, 4}, {3, 10}, {0, 0}}};
  int map = -1;
  for (const auto& [platform, encoding] : kUnicodeMaps) {
    map = program.findCmap(platform, encoding);
    if (map >= 0) break;
  }
  std::unordered_map<int, char32_t> out;
  if (map < 0) return out;
  for (char32_t c = 0x20; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const int gid = program.mapCodeToGID(map, c);
    if (gid > 0) out.emplace(gid, c);
  }
  return out;
}

}  // namespace

bool text_is_only_codes(const GfxFont& font) {
  if (!font.isCIDFont() || font.hasToUnicodeCMap()) return false;
  const GooString* collection = static_cast<const GfxCIDFont&>(font).getCollection();
  return collection == nullptr || collection->toStr().ends_with("-Identity");
}

std::optional<std::u32string> FontProgramText::text(const std::shared_ptr<GfxFont>& font, CharCode code) {
  if (!font || xref_ == nullptr) return std::nullopt;
  // Reading a program scans its whole Unicode map; a page names only a few fonts worth it.
  constexpr std::size_t kMostPrograms = 32;
  auto found = programs_.find(font);
  if (found == programs_.end()) {
    if (programs_.size() >= kMostPrograms) return std::nullopt;
    found = programs_.emplace(font, read(*font)).first;
  }
  const std::optional<Program>& program = found->second;
  if (!program) return std::nullopt;
  int gid = static_cast<int>(code);
  if (!program->code_to_gid.empty()) {
    if (code >= program->code_to_gid.size()) return std::nullopt;
    gid = program->code_to_gid[code];
  }
  const auto unicode = program->gid_to_unicode.find(gid);
  if (unicode == program->gid_to_unicode.end()) return std::nullopt;
  return std::u32string(1, unicode->second);
}

std::optional<FontProgramText::Program> FontProgramText::read(GfxFont& font) {
  Ref ref{};
  if (!truetype_program(font.getType()) || !font.getEmbeddedFontID(&ref)) return std::nullopt;
  const std::optional<std::vector<unsigned char>> bytes = font.readEmbFontFile(xref_);
  if (!bytes || bytes->empty()) return std::nullopt;
  const std::unique_ptr<FoFiTrueType> file =
      FoFiTrueType::make(bytes->data(), static_cast<int>(bytes->size()));
  if (!file) return std::nullopt;
  Program program;
  program.gid_to_unicode = unicode_of_glyphs(*file);
  if (program.gid_to_unicode.empty()) return std::nullopt;
  if (font.isCIDFont()) {
    const auto& cid = static_cast<const GfxCIDFont&>(font);
    if (cid.getCIDToGID() != nullptr) {
      program.code_to_gid.assign(cid.getCIDToGID(), cid.getCIDToGID() + cid.getCIDToGIDLen());
    }
  } else {
    int* map = static_cast<Gfx8BitFont&>(font).getCodeToGIDMap(file.get());
    if (map == nullptr) return std::nullopt;
    program.code_to_gid.assign(map, map + 256);
    gfree(map);
  }
  return program;
}

}  // namespace qv::convert::pdf_word
