// Font faces as the Typst engine sees them: parsed faces, their descriptions, and the
// engine's font book with its variant selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TbFont;
struct TbFontInfo;
struct TbFontBook;

namespace kestrevane::render {

enum class FontStyle : std::uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

struct FontVariant {
  std::uint16_t weight = 400;
  std::uint16_t stretch = 1000;  // per mille of the normal width
  FontStyle style = FontStyle::Normal;
  bool operator==(const FontVariant&) const = default;
};

// Engine face flags.
inline constexpr std::uint32_t kFontMonospace = 1u << 0;
inline constexpr std::uint32_t kFontSerif = 1u << 1;
inline constexpr std::uint32_t kFontMath = 1u << 2;
inline constexpr std::uint32_t kFontVariable = 1u << 3;

// The engine's description of one face: family, variant, flags, coverage.
class FontInfo {
 public:
  FontInfo(const FontInfo& other);
  FontInfo& operator=(const FontInfo& other);
  FontInfo(FontInfo&&) noexcept = default;
  FontInfo& operator=(FontInfo&&) noexcept = default;
  ~FontInfo();

  std::string_view family() const;
  FontVariant variant() const;
  std::uint32_t flags() const;
  bool covers(char32_t codepoint) const;
  // The same description under another family name (variant, flags, coverage kept).
  FontInfo with_family(std::string_view family) const;
  // Family, variant, flags and coverage all equal.
  bool same_as(const FontInfo& other) const;
  // Half-open ranges [first, second) of covered code points, ascending.
  std::vector<std::pair<char32_t, char32_t>> coverage_ranges() const;

  const TbFontInfo* handle() const { return handle_.get(); }
  static FontInfo adopt(TbFontInfo* handle);

 private:
  struct Free {
    void operator()(TbFontInfo* info) const;
  };
  explicit FontInfo(TbFontInfo* handle) : handle_(handle) {}
  std::unique_ptr<TbFontInfo, Free> handle_;
};

// One parsed face. Copies share the engine's face.
class Font {
 public:
  Font(const Font& other);
  Font& operator=(const Font& other);
  Font(Font&&) noexcept = default;
  Font& operator=(Font&&) noexcept = default;
  ~Font();

  FontInfo info() const;
  std::uint32_t face_index() const;
  std::span<const std::uint8_t> data() const;  // the whole font file
  double units_per_em() const;
  std::optional<double> glyph_advance_em(std::uint16_t glyph) const;
  std::optional<std::uint16_t> glyph_index(char32_t codepoint) const;
  bool has_horizontal_kern_table() const;
  std::optional<std::string> family_name() const;  // first family name of the naming table

  const TbFont* handle() const { return handle_.get(); }
  static Font adopt(TbFont* handle);

 private:
  struct Free {
    void operator()(TbFont* font) const;
  };
  explicit Font(TbFont* handle) : handle_(handle) {}
  std::unique_ptr<TbFont, Free> handle_;
};

// Every face of a font file or collection in file order; empty when none parses.
std::vector<Font> parse_font_faces(std::span<const std::uint8_t> data);
// The same of bytes the faces then own, without a copy of them.
std::vector<Font> adopt_font_faces(std::vector<std::uint8_t> data);
// The faces read `data` in place: `keeper` holds it readable and unchanged until the last
// face made from it goes (a mapped file, say), and is let go at once when none parses.
std::vector<Font> lend_font_faces(std::span<const std::uint8_t> data, std::shared_ptr<const void> keeper);
// Face `index` of such bytes, without parsing the file's other faces.
std::optional<Font> lend_font_face(std::span<const std::uint8_t> data, std::uint32_t index,
                                   std::shared_ptr<const void> keeper);
// The faces shipped with the engine (Libertinus Serif and the others), parsed once.
const std::vector<Font>& bundled_fonts();
// Number of faces in a font file (1 for a plain font file).
std::uint32_t font_face_count(std::span<const std::uint8_t> data);
// The description of one face without keeping the face.
std::optional<FontInfo> parse_font_info(std::span<const std::uint8_t> data, std::uint32_t index);

// A description in a stored form the same engine build reads back unchanged;
// `font_info_format` names that form. Decoding refuses anything but one whole description.
std::string_view font_info_format();
std::vector<std::uint8_t> encode_font_info(const FontInfo& info);
std::optional<FontInfo> decode_font_info(std::span<const std::uint8_t> data);

// The engine's catalogue of faces; indices follow the order of `push`.
class FontBook {
 public:
  FontBook();
  FontBook(const FontBook& other);
  FontBook& operator=(const FontBook& other);
  FontBook(FontBook&&) noexcept = default;
  FontBook& operator=(FontBook&&) noexcept = default;
  ~FontBook();

  void push(const FontInfo& info);
  std::size_t size() const;
  std::optional<FontInfo> info(std::size_t index) const;
  bool contains_family(std::string_view family) const;  // any case
  std::optional<std::size_t> select(std::string_view family, FontVariant variant) const;
  std::vector<std::size_t> select_family(std::string_view family) const;
  std::optional<std::size_t> select_fallback(const FontInfo* like, FontVariant variant,
                                             std::string_view text) const;
  // The engine's book, handed over whole; this one is left empty.
  TbFontBook* release() &&;

 private:
  struct Free {
    void operator()(TbFontBook* book) const;
  };
  std::unique_ptr<TbFontBook, Free> handle_;
};

}  // namespace kestrevane::render
