// Which face serves a family name, and the nominal advances of text in it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// The variant a family name asks for: weight and width from its style words, the
// weight raised to `bold_weight` by the bold flag; always upright.
render::FontVariant family_variant(std::string_view family, bool bold, std::uint16_t bold_weight);

// The family when usable, its substitutes and its class's generic list, then the default
// family, under the thread's context.
Families candidate_families(std::string_view family);

// A face of the conversion's own fonts: first a member of a larger family that carries
// the name itself ("Kelp Semibold" filed under "Kelp"), else the family's best match.
std::optional<render::Font> select_face(const FontSubstContext& context, std::string_view family,
                                        const render::FontVariant& variant);

// The engine font info with its family set to "scoped", for selecting among a few faces.
render::FontInfo scoped_font_info(const render::FontInfo& info);

// The parsed tables of a face, sharing the face's bytes.
class FaceData {
 public:
  static std::shared_ptr<const FaceData> of(const render::Font& font);
  const render::Font& font() const { return font_; }
  const FaceMetrics& metrics() const { return metrics_; }

 private:
  FaceData(render::Font font, FaceMetrics metrics) : font_(std::move(font)), metrics_(std::move(metrics)) {}
  render::Font font_;  // keeps the bytes that metrics_ reads
  FaceMetrics metrics_;
};

// None when the face's tables cannot be read.
std::shared_ptr<const FaceData> font_face_data(const render::Font& font);

// The advance of every character in em; none when a character has no glyph or advance.
std::optional<std::vector<double>> char_advances_em(const render::Font& font, std::string_view text);

// While one lives on this thread, each family a measure asks for is resolved to its face,
// and the face's tables read, once. Open it where the fonts stay the same, as they do
// through one generation, whose cells ask for the same few families cell after cell.
class FaceMemoScope {
 public:
  FaceMemoScope();
  FaceMemoScope(const FaceMemoScope&) = delete;
  FaceMemoScope& operator=(const FaceMemoScope&) = delete;
  ~FaceMemoScope();

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  Kept* outer_ = nullptr;
};

// Per-character advances in em of the text in the face the family resolves to (weight
// 700 when bold): the conversion's own fonts first, else the system fonts.
std::optional<std::vector<double>> text_advances_for_family(std::string_view family, bool bold,
                                                            std::string_view text);

// The Windows ascent and descent in em of `family`: the Office face's own where we hold its
// figures, else those of the face the line measures give it (`resolve_family_font`); none
// without either. Worked out once per family while a FaceMemoScope lives: a sheet asks
// for every cell.
std::optional<FaceExtents> family_windows_extents_em(std::string_view family);

// Whether the face `family` resolves to has small capitals of its own (an OpenType
// "smcp" feature); false when no face is found.
bool family_has_small_caps(std::string_view family, bool bold);

// The advance of every character in em in the first family of `chain` whose face has it,
// as the engine falls back along a font list; none for a character no face of it has.
std::vector<std::optional<double>> text_advances_in_chain(std::span<const std::string> chain, bool bold,
                                                          std::string_view text);

}  // namespace kestrevane::fonts
