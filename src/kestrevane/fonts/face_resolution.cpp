/*
 * Resolves a family name and a bold flag to a font face and measures text in it, in em. A name
 * becomes an ordered candidate list, which is tried against the fonts of the current substitution
 * context and then against the system collection. The face's tables then give the advances, the
 * Windows extents and the small caps test. While a FaceMemoScope is open on the thread, faces,
 * extents and recent measures are kept in it under the context they were worked out for; outside a
 * scope these functions work them out on each call.
 */
#include "kestrevane/fonts/face_resolution.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/office_metrics.h"
#include "kestrevane/fonts/substitution.h"

namespace kestrevane::fonts {
namespace {

// Positions come from a font book and index the context's font list, so one past the end of the
// list counts as no font.
std::optional<render::Font> font_at(const FontSubstContext& context, std::optional<std::size_t> position) {
  if (!position || *position >= context.fonts.size()) return std::nullopt;
  return context.fonts[*position];
}

// A member of a larger family named by the face itself ("Kelp Semibold" under "Kelp").
std::optional<render::Font> select_named_member(const FontSubstContext& context, std::string_view family,
                                                const render::FontVariant& variant) {
  // The name without its style suffixes finds the family in the book; the full name then picks the
  // faces in it that carry that name themselves.
  const std::string base = qv::base::to_lower(strip_family_style_suffixes(family));
  const std::string wanted = qv::base::to_lower(family);
  // Runs parallel to `scoped`: a face is pushed to both or to neither, so a position in one is a
  // position in the other. With faces 4 and 9 kept, a selection of 1 means kept[1], font 9.
  std::vector<std::size_t> kept;
  render::FontBook scoped;
  for (const std::size_t position : context.book.select_family(base)) {
    if (position >= context.fonts.size()) continue;
    const auto names = font_family_names(context.fonts[position]);
    const bool named = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return qv::base::to_lower(n) == wanted; });
    if (!named) continue;
    const auto info = context.book.info(position);
    if (!info) continue;
    kept.push_back(position);
    scoped.push(scoped_font_info(*info));
  }
  if (kept.empty()) return std::nullopt;
  // The kept faces all bear the family name "scoped", so the variant alone decides between them.
  const auto selected = scoped.select("scoped", variant);
  if (!selected || *selected >= kept.size()) return std::nullopt;
  return font_at(context, kept[*selected]);
}

std::optional<render::Font> resolve_in_system_fonts(const Families& candidates, const render::FontVariant& variant) {
  const SharedFontCollection collection = font_collection_for_sources(default_font_sources());
  for (const std::string& candidate : candidates) {
    const auto selected = collection->book.select(qv::base::to_lower(candidate), variant);
    if (!selected) continue;
    // The first candidate the book knows settles the search: if its slot is out of range or its
    // font does not load, later candidates are not tried.
    if (*selected >= collection->slots.size()) return std::nullopt;
    return load_slot_font(collection->slots[*selected]);
  }
  return std::nullopt;
}

}  // namespace

// A weight in the family name is kept, and bold can raise it but not lower it. With a bold weight
// of 700, a name weight of 300 becomes 700 and one of 900 stays 900. Without a weight in the name
// it is 400, or the bold weight.
render::FontVariant family_variant(std::string_view family, bool bold, std::uint16_t bold_weight) {
  render::FontVariant variant;
  if (const auto weight = weight_from_family_name(family)) {
    variant.weight = bold ? std::max(*weight, bold_weight) : *weight;
  } else {
    variant.weight = bold ? bold_weight : 400;
  }
  variant.stretch = stretch_from_family_name(family).value_or(1000);
  return variant;
}

// The order is the preference: the family itself if usable, then its substitutes, then the default
// family. Callers take the first candidate that yields a face, so a reordering changes both the
// choice of font and the measured widths.
Families candidate_families(std::string_view family) {
  const FontSubstContext* context = current_font_subst_context();
  Families list;
  if (is_family_usable(family, context)) list.emplace_back(family);
  // The generic list of the family's class too: a family whose own substitutes are all
  // missing prints in the first of it the engine finds, and must be measured in that face.
  for (std::string& substitute : substitute_families(family, context, false)) list.push_back(std::move(substitute));
  push_default_family(list, context);
  return list;
}

// Gives faces with different family names one common name, so that a scratch book can choose among
// them as a single family.
render::FontInfo scoped_font_info(const render::FontInfo& info) { return info.with_family("scoped"); }

std::optional<render::Font> select_face(const FontSubstContext& context, std::string_view family,
                                        const render::FontVariant& variant) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  // The named member is looked for only when the name's weight is the weight wanted. For a name
  // weight of 600, a regular request asks for 600 and searches the members, while a bold one asks
  // for 700 and goes straight to the book. The variant comes from the family first asked for, so a
  // substitute's name is held against that family's weight.
  if (const auto weight = weight_from_family_name(trimmed); weight && *weight == variant.weight) {
    if (auto member = select_named_member(context, trimmed, variant)) return member;
  }
  return font_at(context, context.book.select(ascii_lower(trimmed), variant));
}

// Null when the metrics cannot be opened; callers treat that as a face that cannot be measured.
std::shared_ptr<const FaceData> FaceData::of(const render::Font& font) {
  auto metrics = FaceMetrics::open(font.data(), font.face_index());
  if (!metrics) return nullptr;
  return std::shared_ptr<const FaceData>(new FaceData(font, std::move(*metrics)));
}

std::shared_ptr<const FaceData> font_face_data(const render::Font& font) { return FaceData::of(font); }

namespace {

// The character's advance in em; none when the face has no glyph or advance for it.
std::optional<double> char_advance_em(const FaceMetrics& metrics, char32_t c) {
  const auto glyph = metrics.glyph_index(c);
  const auto advance = glyph ? metrics.advance(*glyph) : std::nullopt;
  if (!advance) return std::nullopt;
  // A face that states zero units per em is divided by 1 instead of by zero. Otherwise an advance
  // of 1024 in a face of 2048 units gives 0.5 em.
  const double units = metrics.units_per_em() == 0 ? 1.0 : static_cast<double>(metrics.units_per_em());
  return static_cast<double>(*advance) / units;
}

}  // namespace

namespace {

// Gives one advance per code point, not per byte, and none for the whole text as soon as one
// character has no advance. The byte length reserved is an upper bound: a two-byte "é" adds a
// single entry.
std::optional<std::vector<double>> face_advances_em(const FaceData& face, std::string_view text) {
  std::vector<double> advances;
  advances.reserve(text.size());
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    const std::optional<double> advance = char_advance_em(face.metrics(), c);
    if (!advance) return std::nullopt;
    advances.push_back(*advance);
  }
  return advances;
}

}  // namespace

// Measures in exactly the font given, without the substitution size factor, which depends on a
// family name.
std::optional<std::vector<double>> char_advances_em(const render::Font& font, std::string_view text) {
  const auto face = font_face_data(font);
  if (!face) return std::nullopt;
  return face_advances_em(*face, text);
}

namespace {

// `font` can be set while `data` is null: such a face can still be returned as a font but gives no
// advances.
struct FamilyFace {
  std::optional<render::Font> font;
  std::shared_ptr<const FaceData> data;  // null when its tables cannot be read
};

// A remembered measure. Context, bold, family and text together form its key, and `known` keeps an
// unused slot from matching an empty family and text. Advances of none are a remembered answer
// too.
struct TextAdvances {
  bool known = false;
  const FontSubstContext* context = nullptr;
  bool bold = false;
  std::string family;
  std::string text;
  std::optional<std::vector<double>> advances;
};

// A face's advances are looked up a character at a time, with no kerning, so the
// advance of a character is the same wherever it stands: the ASCII ones are kept per face.
struct KeptFaceAdvances {
  bool known = false;
  const FontSubstContext* context = nullptr;
  bool bold = false;
  std::string family;
  std::shared_ptr<const FaceData> data;
  double factor = 1.0;
  // Holds the advances before scaling; `factor` is applied once a text's advances are complete.
  std::array<double, 128> ascii{};
  std::array<std::uint8_t, 128> ascii_state{};  // 0 not yet looked up, 1 kept, 2 no glyph
};

}  // namespace

// The context pointer is part of the keys because the same family name can resolve to another face
// under another context. An empty optional in `win_extents` records that the family has no
// extents, so the search is not repeated.
struct FaceMemoScope::Kept {
  std::map<std::tuple<const FontSubstContext*, std::string, bool>, FamilyFace, std::less<>> faces;
  std::map<std::pair<const FontSubstContext*, std::string>, std::optional<FaceExtents>, std::less<>> win_extents;
  // The last few measures, the oldest replaced first.
  std::array<TextAdvances, 4> last_advances;
  std::size_t next_advances = 0;
  std::array<KeptFaceAdvances, 4> last_faces;
  std::size_t next_face = 0;
};

namespace {

// Points to the memo of the innermost open scope on this thread and is null outside one. Other
// threads do not see it, so the memo needs no lock.
thread_local FaceMemoScope::Kept* t_faces = nullptr;
// A document of ever new family names keeps no more than this many.
constexpr std::size_t kMaxKeptFaces = 10'000;

// The face `family` resolves to: the conversion's own fonts first, else the system fonts.
std::optional<render::Font> resolve_family_face(std::string_view family, bool bold) {
  const render::FontVariant variant = family_variant(family, bold, 700);
  const Families candidates = candidate_families(family);
  if (const FontSubstContext* context = current_font_subst_context()) {
    for (const std::string& candidate : candidates) {
      if (auto face = select_face(*context, candidate, variant)) return face;
    }
  }
  // What the system fonts yield depends on the candidates, which vary with the context, so they
  // belong to the key. Faces found in the context's own fonts have returned above and never reach
  // this cache.
  ResolvedFaceKey key{qv::base::to_lower(family), bold, {}};
  for (const std::string& candidate : candidates) key.candidates.push_back(qv::base::to_lower(candidate));
  if (auto cached = lookup_resolved_face(key)) return std::move(*cached);
  std::optional<render::Font> face = resolve_in_system_fonts(candidates, variant);
  // Stored even when no face was found.
  store_resolved_face(std::move(key), face);
  return face;
}

// Returns a copy, as the map may be cleared by a later call and a reference into it would then
// dangle.
FamilyFace family_face(std::string_view family, bool bold) {
  const auto work_out = [&] {
    FamilyFace face{resolve_family_face(family, bold), nullptr};
    if (face.font) face.data = font_face_data(*face.font);
    return face;
  };
  if (!t_faces) return work_out();
  std::tuple<const FontSubstContext*, std::string, bool> key{current_font_subst_context(), family, bold};
  if (const auto found = t_faces->faces.find(key); found != t_faces->faces.end()) return found->second;
  // A full map is emptied as a whole; faces still in use are then simply resolved again.
  if (t_faces->faces.size() >= kMaxKeptFaces) t_faces->faces.clear();
  return t_faces->faces.emplace(std::move(key), work_out()).first->second;
}

// Known office metrics take precedence over the resolved font, since that font may be a substitute
// with other extents. A window ascent of 1800 in 2000 units gives 0.9 em. An entry with no units
// or no positive ascent is passed over.
std::optional<FaceExtents> work_out_windows_extents(std::string_view family) {
  if (const OfficeFaceMetrics* office = find_office_face_metrics(family_lookup_key(family), FaceStyle::Regular);
      office && office->units_per_em > 0 && office->win_ascent > 0) {
    return FaceExtents{static_cast<double>(office->win_ascent) / office->units_per_em,
                       static_cast<double>(office->win_descent) / office->units_per_em};
  }
  const std::optional<render::Font> face = resolve_family_font(family);
  if (!face) return std::nullopt;
  const FaceExtents extents = font_win_extents_em(*face);
  // Written as a negation so that a NaN ascent is turned away along with zero and negative ones.
  if (!(extents.ascent > 0)) return std::nullopt;
  return extents;
}

std::optional<render::Font> face_for_family(std::string_view family, bool bold) {
  return family_face(family, bold).font;
}

}  // namespace

// Scopes nest: a new one starts with an empty memo and hides the outer one, which the destructor
// puts back. Scopes must therefore end in reverse order, on the thread that opened them.
FaceMemoScope::FaceMemoScope() : kept_(std::make_unique<Kept>()), outer_(t_faces) { t_faces = kept_.get(); }
FaceMemoScope::~FaceMemoScope() { t_faces = outer_; }

std::optional<FaceExtents> family_windows_extents_em(std::string_view family) {
  if (!t_faces) return work_out_windows_extents(family);
  auto& kept = t_faces->win_extents;
  std::pair<const FontSubstContext*, std::string> key{current_font_subst_context(), family};
  if (const auto found = kept.find(key); found != kept.end()) return found->second;
  if (kept.size() >= kMaxKeptFaces) kept.clear();
  return kept.emplace(std::move(key), work_out_windows_extents(family)).first->second;
}

namespace {

// The path without a memo. Its results must stay equal to those of kept_text_advances, so a change
// to the scaling belongs in both.
std::optional<std::vector<double>> work_out_text_advances(std::string_view family, bool bold, std::string_view text) {
  const FamilyFace face = family_face(family, bold);
  if (!face.data) return std::nullopt;
  auto advances = face_advances_em(*face.data, text);
  // The substitute is drawn at a fraction of the size where the family's glyphs are small.
  if (const double factor = substituted_size_factor(family); advances && factor != 1.0) {
    for (double& advance : *advances) advance *= factor;
  }
  return advances;
}

// Finds the face among the four kept or replaces the oldest. The reference is good until its slot
// is reused, so it should not be held across further calls.
KeptFaceAdvances& kept_face_advances(FaceMemoScope::Kept& kept, std::string_view family, bool bold) {
  const FontSubstContext* context = current_font_subst_context();
  for (KeptFaceAdvances& face : kept.last_faces) {
    if (face.known && face.context == context && face.bold == bold && face.family == family) return face;
  }
  KeptFaceAdvances& face = kept.last_faces[kept.next_face];
  kept.next_face = (kept.next_face + 1) % kept.last_faces.size();
  // Clears the character states as well; otherwise the new family would be measured with the
  // previous one's advances.
  face = KeptFaceAdvances{};
  face.known = true;
  face.context = context;
  face.bold = bold;
  face.family = std::string(family);
  face.data = family_face(family, bold).data;
  if (face.data) face.factor = substituted_size_factor(family);
  return face;
}

// Needs a face whose `data` is not null, which kept_text_advances checks. Characters from 128 up
// are looked up each time.
std::optional<double> kept_char_advance_em(KeptFaceAdvances& face, char32_t c) {
  if (c >= face.ascii.size()) return char_advance_em(face.data->metrics(), c);
  std::uint8_t& state = face.ascii_state[c];
  if (state == 0) {
    const std::optional<double> advance = char_advance_em(face.data->metrics(), c);
    // State 2 remembers a missing glyph, so it is not searched for again and is not mistaken for
    // an advance of 0.
    state = advance ? 1 : 2;
    if (advance) face.ascii[c] = *advance;
  }
  if (state == 2) return std::nullopt;
  return face.ascii[c];
}

// The same advances work_out_text_advances gives, from the kept characters.
std::optional<std::vector<double>> kept_text_advances(FaceMemoScope::Kept& kept, std::string_view family, bool bold,
                                                      std::string_view text) {
  KeptFaceAdvances& face = kept_face_advances(kept, family, bold);
  if (!face.data) return std::nullopt;
  std::vector<double> advances;
  advances.reserve(text.size());
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    const std::optional<double> advance = kept_char_advance_em(face, c);
    if (!advance) return std::nullopt;
    advances.push_back(*advance);
  }
  if (face.factor != 1.0) {
    for (double& advance : advances) advance *= face.factor;
  }
  return advances;
}

}  // namespace

std::optional<std::vector<double>> text_advances_for_family(std::string_view family, bool bold,
                                                            std::string_view text) {
  if (!t_faces) return work_out_text_advances(family, bold, text);
  // A sheet cell's text is measured several times over, between measures of its spaces
  // and of the text's other forms.
  const FontSubstContext* context = current_font_subst_context();
  for (const TextAdvances& kept : t_faces->last_advances) {
    if (kept.known && kept.context == context && kept.bold == bold && kept.family == family && kept.text == text) {
      return kept.advances;
    }
  }
  // The slots are filled in turn: a fifth different measure overwrites the first, even if that one
  // was just reused.
  TextAdvances& last = t_faces->last_advances[t_faces->next_advances];
  t_faces->next_advances = (t_faces->next_advances + 1) % t_faces->last_advances.size();
  last = TextAdvances{true, context, bold, std::string(family), std::string(text),
                      kept_text_advances(*t_faces, family, bold, text)};
  return last.advances;
}

namespace {

// The GSUB feature list names the feature; a malformed table has none.
bool substitution_features_have(Bytes gsub, std::string_view tag) {
  // Offset 6 of the GSUB header holds the position of the feature list, counted from the start of
  // the table.
  const std::optional<std::uint16_t> list = read_u16(gsub, 6);
  if (!list) return false;
  const std::optional<std::uint16_t> count = read_u16(gsub, *list);
  if (!count) return false;
  for (std::size_t i = 0; i < *count; ++i) {
    // The list is a two-byte count followed by six-byte records, each a four-byte tag and a
    // two-byte offset. Record 2 thus starts 14 bytes into the list.
    const std::size_t record = *list + 2 + i * 6;
    // Only the tag is read, so only its four bytes must lie within the table.
    if (record + 4 > gsub.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(gsub.data() + record), 4) == tag) return true;
  }
  return false;
}

}  // namespace

// Asks the face the family resolves to, so a substitute's features count, not those of the missing
// font. A true result means the feature is listed, not that it covers a given letter.
bool family_has_small_caps(std::string_view family, bool bold) {
  const std::optional<render::Font> face = face_for_family(family, bold);
  if (!face) return false;
  const std::optional<SfntFace> tables = SfntFace::open(face->data(), face->face_index());
  if (!tables) return false;
  const std::optional<Bytes> gsub = tables->table("GSUB");
  return gsub && substitution_features_have(*gsub, "smcp");
}

// Each character takes its advance from the first face in the chain that has one. Unlike
// text_advances_for_family, a character no face has leaves an empty entry and the rest are still
// measured, so entries stay aligned with the code points. Families without readable tables are
// skipped.
std::vector<std::optional<double>> text_advances_in_chain(std::span<const std::string> chain, bool bold,
                                                          std::string_view text) {
  std::vector<std::shared_ptr<const FaceData>> faces;
  for (const std::string& family : chain) {
    if (auto data = family_face(family, bold).data) faces.push_back(std::move(data));
  }
  // The chain is drawn at the size factor of the family it stands for.
  const double factor = chain.empty() ? 1.0 : substituted_size_factor(chain.front());
  std::vector<std::optional<double>> advances;
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    std::optional<double> found;
    for (const auto& face : faces) {
      if ((found = char_advance_em(face->metrics(), c))) break;
    }
    // The first family's factor applies whichever face supplied the glyph: 0.5 em at a factor of
    // 0.9 becomes 0.45.
    if (found) *found *= factor;
    advances.push_back(found);
  }
  return advances;
}

}  // namespace kestrevane::fonts
