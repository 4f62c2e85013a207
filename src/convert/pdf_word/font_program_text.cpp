#include "convert/pdf_word/font_program_text.h"

#include <GfxFont.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <fofi/FoFiType1C.h>
#include <goo/GooString.h>
#include <goo/gmem.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "convert/pdf/glyph_names.h"
#include "convert/pdf_word/glyph_text.h"
#include "convert/pdf_word/truetype_names.h"

namespace qv::convert::pdf_word {
namespace {

bool sfnt_program(GfxFontType type) {
  return type == fontTrueType || type == fontTrueTypeOT || type == fontCIDType2 || type == fontCIDType2OT ||
         type == fontType1COT || type == fontCIDType0COT;
}

bool compact_program(GfxFontType type) { return type == fontType1C || type == fontCIDType0C; }

struct CffFree {
  void operator()(FoFiType1C* p) const { delete p; }  // NOLINT: made by FoFiType1C::make
};
using CffFile = std::unique_ptr<FoFiType1C, CffFree>;

CffFile open_cff(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return nullptr;
  return CffFile(FoFiType1C::make(bytes.data(), static_cast<int>(bytes.size())));
}

// The first Unicode character of the font's Unicode map for each glyph: the lowest one
// wins, so a space shared with the no-break space reads as a space.
void add_unicode_map(const FoFiTrueType& program, GlyphTextTable& out) {
  constexpr std::array<std::pair<int, int>, 5> kUnicodeMaps = {{{3, 1}, {0, 3}, {0, 4}, {3, 10}, {0, 0}}};
  int map = -1;
  for (const auto& [platform, encoding] : kUnicodeMaps) {
    map = program.findCmap(platform, encoding);
    if (map >= 0) break;
  }
  if (map < 0) return;
  for (char32_t c = 0x20; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    out.add(program.mapCodeToGID(map, c), std::u32string(1, c), false);
  }
}

void add_names(const std::vector<std::string>& names, GlyphTextTable& out) {
  for (std::size_t gid = 1; gid < names.size(); ++gid) {
    if (auto text = pdf::glyph_name_text(names[gid])) out.add(static_cast<int>(gid), std::move(*text), false);
  }
}

// Glyph names of a name-keyed compact font; a CID-keyed one has none.
std::vector<std::string> cff_names(const FoFiType1C& cff) {
  int cids = 0;
  if (int* map = cff.getCIDToGIDMap(&cids)) {
    gfree(map);
    return {};
  }
  std::vector<std::string> names(static_cast<std::size_t>(std::max(cff.getNumGlyphs(), 0)));
  for (std::size_t gid = 1; gid < names.size(); ++gid) {
    const std::unique_ptr<GooString> name(cff.getGlyphName(static_cast<int>(gid)));
    if (name) names[gid] = name->toStr();
  }
  return names;
}

// CID to glyph of a CID-keyed compact font; empty for a name-keyed one, whose CIDs are glyphs.
std::vector<int> cff_cid_to_gid(const FoFiType1C& cff) {
  int cids = 0;
  int* map = cff.getCIDToGIDMap(&cids);
  if (map == nullptr) return {};
  std::vector<int> out(map, map + std::max(cids, 0));
  gfree(map);
  return out;
}

// The glyphs of a symbol map, by the one-byte code each is moved from: U+F020..U+F0FF, or in
// some fonts the byte value itself.
template <typename Visit>
void each_symbol_glyph(const FoFiTrueType& program, int symbol, Visit visit) {
  for (const unsigned base : {0xF000U, 0U}) {
    for (unsigned byte = 0x20; byte <= 0xFF; ++byte) visit(program.mapCodeToGID(symbol, base + byte), byte);
  }
}

// Characters by one-byte codes: first the bullets and arrows that symbol fonts put in the
// upper half, then Macintosh Roman codes, then a symbol code's byte read as text is read in
// a simple font without an encoding.
void add_byte_maps(const FoFiTrueType& program, GlyphTextTable& out) {
  const int symbol = program.findCmap(3, 0);
  if (symbol >= 0) {
    each_symbol_glyph(program, symbol, [&](int gid, unsigned byte) {
      if (const auto c = symbol_substitute(0xF000 + byte); c && byte >= 0x80) out.add(gid, {*c}, false);
    });
  }
  if (const int mac = program.findCmap(1, 0); mac >= 0) {
    for (unsigned c = 0x20; c <= 0xFF; ++c) {
      out.add(program.mapCodeToGID(mac, c), {mac_roman_char(static_cast<std::uint8_t>(c))}, true);
    }
  }
  if (symbol >= 0) {
    each_symbol_glyph(program, symbol, [&](int gid, unsigned byte) {
      if (const auto c = win_ansi_char(static_cast<std::uint8_t>(byte))) out.add(gid, {*c}, true);
    });
  }
}

// The decoded program, unless it outgrows any real font: a compressed stream may unpack
// to far more than the file holds.
std::optional<std::vector<unsigned char>> read_program(XRef* xref, Ref ref) {
  constexpr std::size_t kMostProgramBytes = std::size_t{64} << 20;
  Object file = xref->fetch(ref);
  if (!file.isStream()) return std::nullopt;
  Stream* stream = file.getStream();
  stream->reset();
  std::vector<unsigned char> out;
  std::array<unsigned char, 4096> chunk{};
  for (int n = 0; (n = stream->doGetChars(static_cast<int>(chunk.size()), chunk.data())) > 0;) {
    if (out.size() + static_cast<std::size_t>(n) > kMostProgramBytes) {
      stream->close();
      return std::nullopt;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  stream->close();
  return out;
}

}  // namespace

// Earlier sources win: a glyph keeps the first text found for it.
void GlyphTextTable::add(int gid, std::u32string text, bool from_byte_map) {
  constexpr int kMostGlyphs = 0xFFFF;
  if (gid <= 0 || gid > kMostGlyphs || text.empty() || find(gid)) return;
  ++count_;
  if (text.size() > 1 || text[0] >= kFromByteMap) {
    longer_.emplace(gid, ProgramGlyphText{std::move(text), from_byte_map});
    return;
  }
  if (single_.size() <= static_cast<std::size_t>(gid)) single_.resize(static_cast<std::size_t>(gid) + 1, 0);
  single_[static_cast<std::size_t>(gid)] = text[0] | (from_byte_map ? kFromByteMap : 0);
}

std::optional<ProgramGlyphText> GlyphTextTable::find(int gid) const {
  if (gid > 0 && static_cast<std::size_t>(gid) < single_.size() && single_[static_cast<std::size_t>(gid)] != 0) {
    const char32_t c = single_[static_cast<std::size_t>(gid)];
    return ProgramGlyphText{std::u32string(1, c & ~kFromByteMap), (c & kFromByteMap) != 0};
  }
  const auto longer = longer_.find(gid);
  if (longer == longer_.end()) return std::nullopt;
  return longer->second;
}

bool text_is_only_codes(const GfxFont& font) {
  if (!font.isCIDFont() || font.hasToUnicodeCMap()) return false;
  const GooString* collection = static_cast<const GfxCIDFont&>(font).getCollection();
  return collection == nullptr || collection->toStr().ends_with("-Identity");
}

bool program_text_preferred(const GfxFont& font) {
  if (font.isCIDFont()) return text_is_only_codes(font);
  if (font.getType() == fontType3 || font.hasToUnicodeCMap()) return false;
  return !static_cast<const Gfx8BitFont&>(font).getHasEncoding();
}

std::optional<ProgramGlyphText> FontProgramText::text(const std::shared_ptr<GfxFont>& font, CharCode code) {
  if (!font || xref_ == nullptr) return std::nullopt;
  const GfxFontType type = font->getType();
  if (!font->isCIDFont() && (type == fontType1 || type == fontType1C)) {
    // A simple PostScript font draws by name: the encoding's name of the code is the glyph's.
    const char* name = code < 256 ? static_cast<Gfx8BitFont&>(*font).getCharName(static_cast<int>(code)) : nullptr;
    if (name == nullptr) return std::nullopt;
    auto from_name = pdf::glyph_name_text(name);
    if (!from_name) return std::nullopt;
    return ProgramGlyphText{std::move(*from_name), false};
  }
  const std::optional<Program>* found = find_or_read(*font);
  if (found == nullptr || !*found) return std::nullopt;
  const Program& program = **found;
  int gid = static_cast<int>(code);
  if (!program.code_to_gid.empty()) {
    if (code >= program.code_to_gid.size()) return std::nullopt;
    gid = program.code_to_gid[code];
  }
  return program.glyph_text.find(gid);
}

const std::optional<FontProgramText::Program>* FontProgramText::find_or_read(GfxFont& font) {
  // Reading a program scans its whole Unicode map, and a kept one may hold a text for each
  // of 65,535 glyphs: a page reads a few, the document keeps a few and reads a few hundred.
  constexpr int kMostReadsPerPage = 32;
  constexpr int kMostReadsPerDocument = 256;
  constexpr std::size_t kMostKept = 32;
  Ref file{};
  if (!font.getEmbeddedFontID(&file)) file = Ref::INVALID();
  const Key key{font.getID()->num, font.getID()->gen, file.num, file.gen};
  if (const auto kept = programs_.find(key); kept != programs_.end()) return &kept->second;
  if (read_this_page_ >= kMostReadsPerPage || read_in_all_ >= kMostReadsPerDocument) return nullptr;
  ++read_this_page_;
  ++read_in_all_;
  if (programs_.size() >= kMostKept) {
    programs_.erase(kept_order_.front());
    kept_order_.pop_front();
  }
  kept_order_.push_back(key);
  return &programs_.emplace(key, read(font)).first->second;
}

std::optional<FontProgramText::Program> FontProgramText::read(GfxFont& font) {
  Ref ref{};
  const GfxFontType type = font.getType();
  if (!(sfnt_program(type) || (compact_program(type) && font.isCIDFont())) || !font.getEmbeddedFontID(&ref)) {
    return std::nullopt;
  }
  const std::optional<std::vector<unsigned char>> bytes = read_program(xref_, ref);
  if (!bytes || bytes->empty()) return std::nullopt;
  Program program;
  if (compact_program(type)) {
    // CID-keyed programs name no glyphs; a name-keyed one's CIDs are its glyphs.
    const CffFile cff = open_cff(*bytes);
    if (!cff) return std::nullopt;
    add_names(cff_names(*cff), program.glyph_text);
    if (program.glyph_text.empty()) return std::nullopt;
    return program;
  }
  const std::unique_ptr<FoFiTrueType> file = FoFiTrueType::make(bytes->data(), static_cast<int>(bytes->size()));
  if (!file) return std::nullopt;
  add_unicode_map(*file, program.glyph_text);
  CffFile cff;
  if (file->isOpenTypeCFF()) {
    char* start = nullptr;
    int length = 0;
    if (file->getCFFBlock(&start, &length) && length > 0) {
      cff = open_cff({reinterpret_cast<const unsigned char*>(start), static_cast<std::size_t>(length)});
    }
  }
  if (cff) add_names(cff_names(*cff), program.glyph_text);
  add_names(post_glyph_names(*bytes), program.glyph_text);
  add_byte_maps(*file, program.glyph_text);
  if (program.glyph_text.empty()) return std::nullopt;
  if (font.isCIDFont()) {
    const auto& cid = static_cast<const GfxCIDFont&>(font);
    if (cff) {
      program.code_to_gid = cff_cid_to_gid(*cff);
    } else if (cid.getCIDToGID() != nullptr) {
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
