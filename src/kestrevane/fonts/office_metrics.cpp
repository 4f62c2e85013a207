/*
 * Turns a line-based text of font metrics into OfficeFaceMetrics and answers lookups by family key
 * and style. index_faces pairs an "F " header line with the "A " line of advances after it, and
 * parse_advances decodes that second line separately. parse_office_face_metrics does both at once
 * for a given text. find_office_face_metrics instead goes through one static ShippedFaces, which
 * indexes the embedded text on the first call and decodes a face's advances when that face is
 * first looked up.
 */
#include "kestrevane/fonts/office_metrics.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "embedded/office_metrics_files.h"
#include "kestrevane/fonts/family_names.h"

namespace kestrevane::fonts {
namespace {

// Empty pieces are kept: "a||b" gives three parts and an empty text gives one empty part, so
// callers can check the field count. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The whole text must be the number: "12x", an empty text or a value outside the range of T fails.
template <class T>
bool number(std::string_view text, T& out, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "1923 -577 0" into the given fields.
template <class... T>
bool numbers(std::string_view text, T&... out) {
  const std::vector<std::string_view> words = split(text, ' ');
  if (words.size() != sizeof...(T)) return false;
  std::size_t k = 0;
  // The fold runs left to right and stops at the first failure, so words and fields stay paired;
  // fields before the failure have already been written.
  return (number(words[k++], out) && ...);
}

std::optional<FaceStyle> style_of(std::string_view name) {
  if (name == "regular") return FaceStyle::Regular;
  if (name == "bold") return FaceStyle::Bold;
  if (name == "italic") return FaceStyle::Italic;
  if (name == "bold-italic") return FaceStyle::BoldItalic;
  return std::nullopt;
}

// Seven fields parted by '|': family, style, units per em, three hhea values, two Windows values,
// three typographic values and the typographic flag, as in "Name|bold|2048|1536 -512 0|1950
// 550|1536 -512 200|1". One bad field rejects the header.
std::optional<OfficeFaceMetrics> parse_header(std::string_view line) {
  const std::vector<std::string_view> fields = split(line, '|');
  if (fields.size() != 7) return std::nullopt;
  OfficeFaceMetrics face;
  face.family = std::string(fields[0]);
  const auto style = style_of(fields[1]);
  int typo = 0;
  if (face.family.empty() || !style || !number(fields[2], face.units_per_em) || face.units_per_em == 0 ||
      !numbers(fields[3], face.hhea_ascender, face.hhea_descender, face.hhea_line_gap) ||
      !numbers(fields[4], face.win_ascent, face.win_descent) ||
      !numbers(fields[5], face.typo_ascender, face.typo_descender, face.typo_line_gap) || !number(fields[6], typo)) {
    return std::nullopt;
  }
  face.style = *style;
  face.use_typo_metrics = typo != 0;
  return face;
}

// The value of the digits of `base` (10 or 16) from `at` to the first other character,
// which must be `end` or `stop`; none when there are none or the value passes `limit`.
std::optional<std::uint32_t> digits(const char*& at, const char* end, char stop, unsigned base, std::uint32_t limit) {
  std::uint32_t value = 0;
  const char* const first = at;
  for (; at != end && *at != stop; ++at) {
    const char c = *at;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checking after each digit keeps `value` at or below `limit` before the next multiplication,
    // so with the limits used here it cannot overflow 32 bits, however long the run of digits.
    if (value > limit) return std::nullopt;
  }
  if (at == first) return std::nullopt;
  return value;
}

// "20:416 21:600 …": hexadecimal code points and their advances, thousands for some faces.
bool parse_advances(std::string_view line, OfficeFaceMetrics& face) {
  // Entries are parted by single spaces, so the spaces plus one give the number of entries and the
  // vector allocates once.
  face.advances.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1);
  const char* at = line.data();
  const char* const end = at + line.size();
  while (true) {
    // "20:416" is read as 0x20, then 416, which stores code point 32 with advance 416. Reaching
    // the end here means the colon is missing. On failure `face.advances` may hold the entries
    // read so far, so callers must heed the result.
    const auto code_point = digits(at, end, ':', 16, 0x10FFFF);
    if (!code_point || at == end) return false;
    ++at;
    const auto units = digits(at, end, ' ', 10, 0xFFFF);
    if (!units) return false;
    face.advances.emplace_back(static_cast<char32_t>(*code_point), static_cast<std::uint16_t>(*units));
    if (at == end) break;
    // After a space another entry must follow: a trailing space leaves digits() with nothing to
    // read, and the line fails.
    ++at;
  }
  // OfficeFaceMetrics::advance searches by halves and needs ascending code points. Pairs sort by
  // code point, then advance.
  if (!std::is_sorted(face.advances.begin(), face.advances.end())) std::sort(face.advances.begin(), face.advances.end());
  return true;
}

// A face of the tables' text: its header read, its advances' line kept for later.
struct IndexedFace {
  OfficeFaceMetrics metrics;
  std::string_view advances;
};

// Each header that parses, with the line of advances after it.
std::vector<IndexedFace> index_faces(std::string_view text) {
  std::vector<IndexedFace> faces;
  std::optional<OfficeFaceMetrics> pending;
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("F ")) {
      // A header that does not parse empties `pending`, so its advances are dropped rather than
      // given to the face before it.
      pending = parse_header(line.substr(2));
    } else if (line.starts_with("A ") && pending) {
      faces.push_back(IndexedFace{std::move(*pending), line.substr(2)});
      // An optional that was moved from still holds a value; without the reset a second "A " line
      // would be stored with an emptied header.
      pending.reset();
    }
  }
  return faces;
}

}  // namespace

std::optional<std::uint16_t> OfficeFaceMetrics::advance(char32_t code_point) const {
  // Needs `advances` in ascending order. None means the table lacks the character, which differs
  // from a stored advance of 0.
  const auto at = std::lower_bound(advances.begin(), advances.end(), code_point,
                                   [](const auto& entry, char32_t c) { return entry.first < c; });
  if (at == advances.end() || at->first != code_point) return std::nullopt;
  return at->second;
}

FontVerticalMetrics OfficeFaceMetrics::word_line() const {
  if (use_typo_metrics) return {typo_ascender, typo_descender, typo_line_gap, units_per_em};
  const int win = int{win_ascent} + int{win_descent};
  const int hhea = int{hhea_ascender} - int{hhea_descender};
  // With a Windows height of 1950 + 550 = 2500, an hhea height of 1536 + 512 = 2048 and a gap of
  // 600, the leading is 600 - 452 = 148. A gap the Windows height already covers gives 0.
  const int leading = std::max(0, int{hhea_line_gap} - (win - hhea));
  return {static_cast<std::int16_t>(win_ascent), static_cast<std::int16_t>(-int{win_descent}),
          static_cast<std::int16_t>(leading), units_per_em};
}

std::vector<OfficeFaceMetrics> parse_office_face_metrics(std::string_view text) {
  std::vector<OfficeFaceMetrics> faces;
  // A face whose advances fail is left out whole. The faces returned own their data, so `text` may
  // go away afterwards.
  for (IndexedFace& face : index_faces(text)) {
    if (parse_advances(face.advances, face.metrics)) faces.push_back(std::move(face.metrics));
  }
  return faces;
}

namespace {

// The shipped tables: every face's header read at once, its advances the first time it is
// looked up. A document meets a few of the faces, and the advances are most of the text.
class ShippedFaces {
 public:
  ShippedFaces() {
    const auto data = qv::embedded::office_metrics_files::file("office-font-metrics.txt");
    std::vector<IndexedFace> indexed =
        index_faces(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Built at its final size and filled in place, because the once_flag in Face can be neither
    // copied nor moved.
    faces_ = std::vector<Face>(indexed.size());
    for (std::size_t k = 0; k < indexed.size(); ++k) {
      faces_[k].key = family_lookup_key(indexed[k].metrics.family);
      faces_[k].metrics = std::move(indexed[k].metrics);
      faces_[k].advances = indexed[k].advances;
    }
  }

  // `family_key` is compared as it stands, so it must already be in the form family_lookup_key
  // gives. The pointer stays valid because `faces_` does not change size after construction.
  const OfficeFaceMetrics* find(std::string_view family_key, FaceStyle style) {
    for (Face& face : faces_) {
      if (face.metrics.style != style || face.key != family_key) continue;
      // Concurrent lookups of one face wait here until its advances are decoded, so none sees a
      // half-filled table. A face that fails stays unusable, and the loop goes on to a later entry
      // of the same key and style.
      std::call_once(face.read, [&face] { face.usable = parse_advances(face.advances, face.metrics); });
      if (face.usable) return &face.metrics;
    }
    return nullptr;
  }

 private:
  struct Face {
    std::string key;
    OfficeFaceMetrics metrics;
    std::string_view advances;  // of the embedded text, which lives as long as the process
    std::once_flag read;
    bool usable = false;  // the advances parsed
  };
  std::vector<Face> faces_;
};

}  // namespace

const OfficeFaceMetrics* find_office_face_metrics(std::string_view family_key, FaceStyle style) {
  // A function-local static is built once even when several threads make the first call together.
  static ShippedFaces shipped;
  return shipped.find(family_key, style);
}

}  // namespace kestrevane::fonts
