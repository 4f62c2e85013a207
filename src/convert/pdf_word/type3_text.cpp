#include "convert/pdf_word/type3_text.h"

#include <GfxFont.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "convert/pdf/glyph_names.h"

namespace qv::convert::pdf_word {
namespace {

// A ToUnicode map of a one-byte font has at most 256 entries, some kilobytes; one far
// larger is not one, and a page whose fonts unpack maps of megabytes reads no more of them.
constexpr std::size_t kMostMapBytes = std::size_t{256} << 10;
constexpr std::size_t kMostPageMapBytes = std::size_t{1} << 20;
// A page draws with few fonts; a file that names thousands on one page gets no more maps read.
constexpr std::size_t kMostFonts = 256;

std::optional<std::string> read_map(Stream& stream, std::size_t& page_bytes) {
  stream.reset();
  std::string out;
  std::array<unsigned char, 4096> chunk{};
  for (int n = 0; (n = stream.doGetChars(static_cast<int>(chunk.size()), chunk.data())) > 0;) {
    page_bytes += static_cast<std::size_t>(n);
    if (out.size() + static_cast<std::size_t>(n) > kMostMapBytes || page_bytes > kMostPageMapBytes) {
      stream.close();
      return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
  }
  stream.close();
  return out;
}

bool plausible_em(double units) { return units >= 0.25 && units <= 4.0; }

}  // namespace

double type3_em(const GfxFont& font) {
  const double* matrix = font.getFontMatrix();
  const double* box = font.getFontBBox();
  std::optional<double> from_box;
  const double height = std::abs((box[3] - box[1]) * matrix[3]);
  if (std::isfinite(height) && height > 0) from_box = height;
  // A typical glyph is half an em wide.
  std::optional<double> from_widths;
  if (!font.isCIDFont()) {
    const auto& simple = static_cast<const Gfx8BitFont&>(font);
    std::vector<double> widths;
    for (int c = 0; c < 256; ++c) {
      const double w = std::abs(simple.getWidth(static_cast<unsigned char>(c)));
      if (std::isfinite(w) && w > 0) widths.push_back(w);
    }
    if (!widths.empty()) {
      const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
      std::nth_element(widths.begin(), middle, widths.end());
      from_widths = 2 * *middle;
    }
  }
  // Either measure alone can mislead (a font of dashes only has a flat box), so the font
  // size stands unless neither agrees with it.
  if ((from_box && plausible_em(*from_box)) || (from_widths && plausible_em(*from_widths))) return 1.0;
  if (from_box) return *from_box;
  return from_widths.value_or(1.0);
}

const Type3Text::Font& Type3Text::font_of(const GfxFont& font) {
  const Ref id = *font.getID();
  const std::pair<int, int> key{id.num, id.gen};
  if (const auto kept = fonts_.find(key); kept != fonts_.end()) return kept->second;
  if (fonts_.size() >= kMostFonts) {
    unread_.em = type3_em(font);
    return unread_;
  }
  Font read;
  read.em = type3_em(font);
  // The interpreter makes up references past the largest generation for inline fonts.
  constexpr int kMadeUpGeneration = 100000;
  const Object dict = xref_ != nullptr && id.num >= 0 && id.gen < kMadeUpGeneration ? xref_->fetch(id) : Object();
  if (dict.isDict()) {
    read.read = true;
    Object stream = dict.dictLookup("ToUnicode");
    if (stream.isStream() && map_bytes_ <= kMostPageMapBytes) {
      if (const std::optional<std::string> text = read_map(*stream.getStream(), map_bytes_)) {
        read.map = richdoc::CMap::parse(*text);
      }
    }
  }
  return fonts_.emplace(key, std::move(read)).first->second;
}

double Type3Text::em(const GfxFont& font) { return font_of(font).em; }

GlyphText Type3Text::text(const GfxFont& font, CharCode code, std::u32string_view interpreted) {
  GlyphText mapped{"", true};
  const Font& read = font_of(font);
  if (!read.read) {
    mapped = classify_glyph_text(interpreted);
    if (!mapped.unmapped) return mapped;
  }
  if (read.map && code < 256) {
    if (const std::optional<std::string> text = read.map->text_of(1, code)) {
      mapped = classify_glyph_text(base::utf8_code_points(*text));
      if (!mapped.unmapped) return mapped;
    }
  }
  if (!font.isCIDFont() && code < 256) {
    const char* name = static_cast<const Gfx8BitFont&>(font).getCharName(static_cast<int>(code));
    if (name != nullptr) {
      if (const auto from_name = pdf::glyph_name_text(name)) {
        GlyphText named = classify_glyph_text(*from_name);
        if (!named.unmapped) return named;
      }
    }
  }
  return mapped;
}

}  // namespace qv::convert::pdf_word
