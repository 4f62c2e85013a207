/*
 * Builds a decoder from a font dictionary and uses it to turn shown bytes into UTF-8.
 * FontDecoder::read loads the ToUnicode map first, then either fills a table of 256 texts for a
 * simple font or, for a Type0 font, settles how its strings are cut into codes. That choice, held
 * in lengths_, decides whether append_text works byte by byte or hands over to append_composite.
 * After read the decoder is not changed, so one can serve many strings.
 */
#include "convert/richdoc/pdftext/font_decoder.h"

#include "base/utf8.h"
#include "convert/pdf/glyph_names.h"
#include "convert/richdoc/pdftext/simple_encodings.h"
#include "convert/pdf/pdf_stream_data.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string name_of(QPDFObjectHandle object) {
  if (!object.isName()) return {};
  std::string name = object.getName();
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

base::Result<CMap> read_cmap(QPDFObjectHandle stream, const std::string& what) {
  std::string program;
  // The budget is local, so one large map does not use up the allowance of another.
  std::uint64_t budget = kMaxFontMapBytes;
  if (auto read = pdf::append_stream_data(stream, budget, program, what, kMaxFontMapBytes); !read) {
    return std::move(read).take_error();
  }
  return CMap::parse(program);
}

// Fonts whose own encoding is not the standard one when the file names none.
bool has_symbol_encoding(QPDFObjectHandle font) {
  std::string base = name_of(font.getKey("/BaseFont"));
  // An embedded subset carries a tag before a plus sign, so "ABCDEF+Symbol" has to compare as
  // "Symbol".
  if (const std::size_t plus = base.find('+'); plus != std::string::npos) base.erase(0, plus + 1);
  return base == "Symbol" || base == "ZapfDingbats";
}

using DifferenceNames = std::array<std::string, 256>;

// Walks a list in which a number sets the code and the names after it take consecutive codes: [65
// /A /B] puts A at 65 and B at 66. Names before the first number are ignored, and names at codes
// past 255 are counted but not stored. The strings live in `owned`, which must outlast the use of
// `names`.
void apply_differences(QPDFObjectHandle differences, EncodingNames& names, DifferenceNames& owned) {
  if (!differences.isArray()) return;
  long long code = -1;
  for (QPDFObjectHandle item : differences.aitems()) {
    if (item.isInteger()) {
      code = item.getIntValue();
    } else if (item.isName()) {
      if (code >= 0 && code < 256) {
        const auto slot = static_cast<std::size_t>(code);
        owned[slot] = name_of(item);
        names[slot] = owned[slot];
      }
      if (code >= 0) ++code;
    }
  }
}

std::uint32_t code_value(std::string_view code) {
  std::uint32_t value = 0;
  for (const char c : code) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

}  // namespace

base::Result<FontDecoder> FontDecoder::read(QPDFObjectHandle font, const std::string& label) {
  FontDecoder decoder;
  if (QPDFObjectHandle map = font.getKey("/ToUnicode"); map.isStream()) {
    auto cmap = read_cmap(map, "the ToUnicode map of " + label);
    if (!cmap) return std::move(cmap).take_error();
    decoder.to_unicode_ = std::move(*cmap);
  }
  const std::string subtype = name_of(font.getKey("/Subtype"));
  if (subtype != "Type0") {
    decoder.read_simple_encoding(font, subtype == "Type3");
    return decoder;
  }
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  // Two bytes per code is the starting point for a composite font; it stays when no code space is
  // found to say otherwise.
  decoder.lengths_ = CodeLengths::two_bytes;
  if (encoding.isStream()) {
    auto cmap = read_cmap(encoding, "the encoding of " + label);
    if (!cmap) return std::move(cmap).take_error();
    if (cmap->has_code_space()) {
      decoder.encoding_ = std::move(*cmap);
      decoder.lengths_ = CodeLengths::encoding_map;
    }
  } else if (const std::string name = name_of(encoding); !name.starts_with("Identity-")) {
    decoder.utf16_codes_ = name.find("UCS2") != std::string::npos || name.find("UTF16") != std::string::npos;
    if (decoder.to_unicode_ && decoder.to_unicode_->has_code_space()) decoder.lengths_ = CodeLengths::to_unicode_map;
  }
  return decoder;
}

// Layers three sources, later ones winning: the standard encoding, the encoding the font names,
// and its Differences. Type3 and symbol fonts start with no names, since standard letters would be
// wrong for their glyphs.
void FontDecoder::read_simple_encoding(QPDFObjectHandle font, bool type3) {
  const bool builtin = type3 || has_symbol_encoding(font);
  EncodingNames names{};
  if (!builtin) names = base_encoding_names(BaseEncoding::standard);
  DifferenceNames owned;  // names point into it
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  QPDFObjectHandle base = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
  if (const auto named = base_encoding_by_name(name_of(base))) names = base_encoding_names(*named);
  if (encoding.isDictionary()) {
    apply_differences(encoding.getKey("/Differences"), names, owned);
  }
  for (std::size_t code = 0; code < names.size(); ++code) {
    // A code without a name keeps an empty text, which append_text shows as the replacement
    // character.
    if (names[code].empty()) continue;
    simple_[code] = base::encode_utf8(pdf::glyph_name_text(names[code]).value_or(std::u32string{}));
  }
}

void FontDecoder::append_text(std::string_view bytes, std::string& out) const {
  if (lengths_ != CodeLengths::one_byte) {
    append_composite(bytes, out);
    return;
  }
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (to_unicode_) {
      // Looked up as a one-byte code, so entries for longer codes in the map do not match. An
      // entry with an empty text still counts as found and adds nothing.
      if (std::optional<std::string> text = to_unicode_->text_of(1, code)) {
        out += *text;
        continue;
      }
    }
    out += simple_[code].empty() ? kReplacement : std::string_view(simple_[code]);
  }
}

// Gives 0 when the code space does not take the bytes, and may give 2 with only one byte left, so
// the caller must check the length. The optionals are read without a test because lengths_ names a
// map only after read has stored it.
std::size_t FontDecoder::code_length(std::string_view bytes) const {
  const CMap* map = lengths_ == CodeLengths::encoding_map    ? &*encoding_
                    : lengths_ == CodeLengths::to_unicode_map ? &*to_unicode_
                                                              : nullptr;
  if (map == nullptr) return 2;
  return map->match_code(bytes);
}

void FontDecoder::append_composite(std::string_view bytes, std::string& out) const {
  if (utf16_codes_ && !to_unicode_) {
    out += base::decode_utf16_lossy(bytes, base::ByteOrder::big_endian);
    return;
  }
  // Codes are cut by length, but text comes from the ToUnicode map alone; without it each code
  // gives one replacement character.
  while (!bytes.empty()) {
    std::size_t length = code_length(bytes);
    std::optional<std::string> text;
    if (length == 0) {
      // Outside the code space: skip as many bytes as its shortest code.
      const CMap& map = lengths_ == CodeLengths::encoding_map ? *encoding_ : *to_unicode_;
      length = map.shortest_code();
    } else if (length <= bytes.size() && to_unicode_) {
      text = to_unicode_->text_of(length, code_value(bytes.substr(0, length)));
    }
    out += text ? std::string_view(*text) : kReplacement;
    // A last code cut short takes what is left: three bytes read as two-byte codes give one full
    // code and one replacement character.
    bytes.remove_prefix(std::min(length, bytes.size()));
  }
}

}  // namespace qv::convert::richdoc
