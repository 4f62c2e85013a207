// Fonts carried inside a DOCX or PPTX package: taken out, de-obfuscated and written as
// plain font files into a private folder of their own under the temporary folder, which
// lives as long as the set and is removed with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"

namespace kestrevane::fonts {

using FontKey = std::array<std::uint8_t, 16>;

enum class FontContainerKind : std::uint8_t { TrueType = 0, OpenType = 1, Collection = 2 };

struct DecodedFont {
  std::vector<std::uint8_t> bytes;
  FontContainerKind kind = FontContainerKind::TrueType;
};

// Owns the folder: dropping the set removes it with everything in it.
class EmbeddedFontSet {
 public:
  EmbeddedFontSet(std::filesystem::path folder, std::size_t count) : folder_(std::move(folder)), count_(count) {}
  EmbeddedFontSet(EmbeddedFontSet&& other) noexcept;
  EmbeddedFontSet& operator=(EmbeddedFontSet&& other) noexcept;
  EmbeddedFontSet(const EmbeddedFontSet&) = delete;
  EmbeddedFontSet& operator=(const EmbeddedFontSet&) = delete;
  ~EmbeddedFontSet();

  const std::filesystem::path& folder() const { return folder_; }
  std::size_t count() const { return count_; }

 private:
  std::filesystem::path folder_;
  std::size_t count_ = 0;
};

// None for XLSX, for a package without usable embedded fonts, and when nothing could
// be written. Never fails otherwise.
std::optional<EmbeddedFontSet> load_embedded_fonts(std::span<const std::uint8_t> input, Format format);

// The obfuscation key of a font key text ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}").
std::optional<FontKey> parse_font_key(std::string_view text);
// XORs the first 32 bytes with the key.
void deobfuscate_font(std::vector<std::uint8_t>& data, const FontKey& key);
DecodedFont sniff_font_container(std::vector<std::uint8_t> bytes);

// "font-0000.ttf" and so on.
std::string embedded_font_file_name(std::size_t position, FontContainerKind kind);

// Writes the fonts into a new private folder in `temp_folder` whose name starts with
// `tag` ("kestrevane-docx-fonts"); none when the folder cannot be made or no file was
// written.
std::optional<EmbeddedFontSet> write_embedded_font_folder(const std::filesystem::path& temp_folder,
                                                          std::string_view tag,
                                                          const std::vector<DecodedFont>& fonts);

}  // namespace kestrevane::fonts
