#include "kestrevane/fonts/substitute_tables.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "kestrevane/fonts/family_names.h"

namespace kestrevane::fonts {
namespace {

using SV = std::string_view;

constexpr std::array<SV, 5> kSans = {"Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica"};
constexpr std::array<SV, 3> kSerif = {"Liberation Serif", "Tinos", "DejaVu Serif"};
constexpr std::array<SV, 4> kMono = {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cousine"};

constexpr std::array<SV, 1> kNotoSans = {"Noto Sans"};
// Both faces share Arial's advance widths, so text set in them keeps its line breaks. The rows for
// Tahoma and Helvetica use this list too.
constexpr std::array<SV, 2> kArial = {"Liberation Sans", "Arimo"};
// Thai faces: the Thai script from a Noto face of the class, Latin from the metric twin behind it.
constexpr std::array<SV, 3> kThaiSerif = {"Noto Serif Thai", "Liberation Serif", "Tinos"};
constexpr std::array<SV, 3> kThaiSans = {"Noto Sans Thai", "Liberation Sans", "Arimo"};
// Angsana, Browallia and Cordia draw their Latin, digits, spaces and punctuation as Times
// and Arial at 0.66 of the size: those come from the twin, which the Noto face lacks the
// widths of (its space is 0.26 em), and only the Thai script from the Noto face.
constexpr std::array<SV, 3> kSmallThaiSerif = {"Liberation Serif", "Tinos", "Noto Serif Thai"};
// The same three families as in kThaiSans, in another order; swapping them back would take the
// Latin from the Noto face.
constexpr std::array<SV, 3> kSmallThaiSans = {"Liberation Sans", "Arimo", "Noto Sans Thai"};
// The engine files Nimbus Sans Narrow under "Nimbus Sans", as its condensed width.
constexpr std::array<SV, 2> kArialNarrow = {"Nimbus Sans Narrow", "Nimbus Sans"};
constexpr std::array<SV, 1> kNotoSerif = {"Noto Serif"};
// Starts with the family itself, as several of the East Asian lists do. These names keep their
// capitals, while the row keys are lower-case.
constexpr std::array<SV, 4> kBatang = {"Batang", "Noto Serif CJK KR", "Apple Myungjo", "Arial Unicode MS"};
// Carlito has the widths of Calibri; Liberation Sans does not, and so comes after it.
constexpr std::array<SV, 2> kCalibri = {"Carlito", "Liberation Sans"};
constexpr std::array<SV, 3> kCalibriLight = {"Calibri", "Carlito", "Liberation Sans"};
constexpr std::array<SV, 2> kCambria = {"Caladea", "Liberation Serif"};
constexpr std::array<SV, 3> kCambriaMath = {"Cambria", "Caladea", "Liberation Serif"};
// Century Gothic keeps the widths of the Avant Garde design URW Gothic redraws.
constexpr std::array<SV, 1> kCenturyGothic = {"URW Gothic"};
constexpr std::array<SV, 4> kCarlito = {"Calibri", "Liberation Sans", "Arimo", "Arial"};
constexpr std::array<SV, 1> kComicSans = {"Comic Neue"};
constexpr std::array<SV, 1> kConsolas = {"Inconsolata"};
constexpr std::array<SV, 2> kCourierNew = {"Liberation Mono", "Cousine"};
constexpr std::array<SV, 5> kDotum = {"Dotum", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Arial Unicode MS"};
constexpr std::array<SV, 1> kGeorgia = {"DejaVu Serif"};
constexpr std::array<SV, 5> kGulim = {"Gulim", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Arial Unicode MS"};
constexpr std::array<SV, 4> kGungsuh = {"Gungsuh", "Noto Serif CJK KR", "Apple Myungjo", "Arial Unicode MS"};
constexpr std::array<SV, 1> kImpact = {"Oswald"};
constexpr std::array<SV, 7> kLato = {"Helvetica", "Arial", "Arial Unicode MS", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Liberation Sans"};
// The lists for the three Liberation families lead with the face each matches in width, then name
// the other free face of the same widths.
constexpr std::array<SV, 2> kLiberationMono = {"Courier New", "Cousine"};
constexpr std::array<SV, 2> kLiberationSans = {"Arial", "Arimo"};
constexpr std::array<SV, 2> kLiberationSerif = {"Times New Roman", "Tinos"};
constexpr std::array<SV, 4> kMalgun = {"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Arial Unicode MS"};
constexpr std::array<SV, 3> kMeiryo = {"Meiryo", "Noto Sans CJK JP", "Hiragino Sans"};
constexpr std::array<SV, 4> kJhengHei = {"Microsoft JhengHei", "Noto Sans CJK TC", "PingFang TC", "Arial Unicode MS"};
constexpr std::array<SV, 4> kYaHei = {"Microsoft YaHei", "Noto Sans CJK SC", "PingFang SC", "Arial Unicode MS"};
constexpr std::array<SV, 3> kMsGothic = {"MS Gothic", "Noto Sans CJK JP", "Hiragino Sans"};
constexpr std::array<SV, 3> kMsMincho = {"MS Mincho", "Noto Serif CJK JP", "Hiragino Mincho ProN"};
constexpr std::array<SV, 5> kNanumGothic = {"Nanum Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNanumMyeongjo = {"Nanum Myeongjo", "Noto Serif CJK KR", "Apple Myungjo", "Batang", "Arial Unicode MS"};
// The design is packaged under names with and without CJK. Both keys share this list and it holds
// both names, so a request for one can be met by the other. The Noto lists for the other East
// Asian scripts follow the same pattern.
constexpr std::array<SV, 6> kNotoSansJp = {"Noto Sans CJK JP", "Noto Sans JP", "Hiragino Sans", "Yu Gothic", "Meiryo", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNotoSansKr = {"Noto Sans CJK KR", "Noto Sans KR", "Apple SD Gothic Neo", "Malgun Gothic", "Arial Unicode MS"};
constexpr std::array<SV, 6> kNotoSansSc = {"Noto Sans CJK SC", "Noto Sans SC", "PingFang SC", "Microsoft YaHei", "Apple SD Gothic Neo", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNotoSansTc = {"Noto Sans CJK TC", "Noto Sans TC", "PingFang TC", "Microsoft JhengHei", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNotoSerifJp = {"Noto Serif CJK JP", "Noto Serif JP", "Hiragino Mincho ProN", "Yu Mincho", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNotoSerifKr = {"Noto Serif CJK KR", "Noto Serif KR", "Apple Myungjo", "Batang", "Arial Unicode MS"};
constexpr std::array<SV, 5> kNotoSerifSc = {"Noto Serif CJK SC", "Noto Serif SC", "STSong", "SimSun", "Arial Unicode MS"};
constexpr std::array<SV, 3> kNotoSerifTc = {"Noto Serif CJK TC", "Noto Serif TC", "Arial Unicode MS"};
constexpr std::array<SV, 7> kPretendard = {"Apple SD Gothic Neo", "Noto Sans CJK KR", "Malgun Gothic", "Arial Unicode MS", "Helvetica", "Arial", "Liberation Sans"};
// Selawik was drawn to the widths of Segoe UI.
constexpr std::array<SV, 1> kSegoeUi = {"Selawik"};
constexpr std::array<SV, 4> kSimSun = {"SimSun", "Noto Serif CJK SC", "STSong", "Arial Unicode MS"};
constexpr std::array<SV, 2> kTimes = {"Liberation Serif", "Tinos"};
constexpr std::array<SV, 1> kTrebuchet = {"Ubuntu"};
constexpr std::array<SV, 1> kVerdana = {"DejaVu Sans"};
constexpr std::array<SV, 3> kYuGothic = {"Yu Gothic", "Noto Sans CJK JP", "Hiragino Sans"};

struct Row {
  SV key;
  FamilyClass family_class;
  FamilyList substitutes;
};

constexpr FamilyClass S = FamilyClass::SansSerif, R = FamilyClass::Serif, M = FamilyClass::Monospace;

// Searched from the top for an exact match, so the order of the rows does not matter as long as
// keys are unique. The size must change with the rows: one row too many does not compile, and one
// too few leaves a blank row that an empty key would match.
const std::array<Row, 73> kRows = {{
    {"angsana new", R, kSmallThaiSerif}, {"angsanaupc", R, kSmallThaiSerif},
    {"aptos", S, kNotoSans},
    {"arial", S, kArial}, {"tahoma", S, kArial},
    {"arial narrow", S, kArialNarrow},
    {"avenir next lt pro", R, kNotoSerif}, {"avenir next w1g medium", R, kNotoSerif},
    {"the hand black", R, kNotoSerif},
    {"batang", R, kBatang},
    {"browallia new", S, kSmallThaiSans}, {"browalliaupc", S, kSmallThaiSans},
    {"calibri", S, kCalibri},
    {"calibri light", S, kCalibriLight},
    {"cambria", R, kCambria},
    // Cambria Math's letters are Cambria's.
    {"cambria math", R, kCambriaMath},
    {"candara", S, kSans}, {"corbel", S, kSans},
    {"carlito", S, kCarlito},
    {"century gothic", S, kCenturyGothic},
    {"comic sans ms", S, kComicSans},
    {"consolas", M, kConsolas},
    {"cordia new", S, kSmallThaiSans}, {"cordiaupc", S, kSmallThaiSans},
    {"courier new", M, kCourierNew},
    {"dotum", S, kDotum},
    {"georgia", R, kGeorgia},
    {"gulim", S, kGulim},
    {"gungsuh", R, kGungsuh},
    // Windows serves Helvetica with Arial, at Arial's widths and line.
    {"helvetica", S, kArial},
    {"impact", S, kImpact},
    {"lato", S, kLato}, {"raleway", S, kLato},
    {"leelawadee", S, kThaiSans}, {"leelawadee ui", S, kThaiSans},
    {"liberation mono", M, kLiberationMono},
    {"lucida console", M, kCourierNew},
    {"liberation sans", S, kLiberationSans},
    {"liberation serif", R, kLiberationSerif},
    {"malgun gothic", S, kMalgun},
    {"meiryo", S, kMeiryo},
    {"microsoft jhenghei", S, kJhengHei},
    {"microsoft yahei", S, kYaHei},
    {"ms gothic", S, kMsGothic},
    {"ms mincho", R, kMsMincho},
    {"nanum gothic", S, kNanumGothic},
    {"nanum myeongjo", R, kNanumMyeongjo},
    {"noto sans cjk jp", S, kNotoSansJp}, {"noto sans jp", S, kNotoSansJp},
    {"noto sans cjk kr", S, kNotoSansKr}, {"noto sans kr", S, kNotoSansKr},
    {"noto sans cjk sc", S, kNotoSansSc}, {"noto sans sc", S, kNotoSansSc},
    {"noto sans cjk tc", S, kNotoSansTc}, {"noto sans tc", S, kNotoSansTc},
    {"noto serif cjk jp", R, kNotoSerifJp}, {"noto serif jp", R, kNotoSerifJp},
    {"noto serif cjk kr", R, kNotoSerifKr}, {"noto serif kr", R, kNotoSerifKr},
    {"noto serif cjk sc", R, kNotoSerifSc}, {"noto serif sc", R, kNotoSerifSc},
    {"noto serif cjk tc", R, kNotoSerifTc}, {"noto serif tc", R, kNotoSerifTc},
    // Noto Sans is drawn from Open Sans: the same line and nearly the same widths.
    {"open sans", S, kNotoSans},
    {"pretendard", S, kPretendard},
    {"segoe ui", S, kSegoeUi},
    {"simsun", R, kSimSun},
    {"th sarabun new", S, kThaiSans}, {"th sarabunpsk", S, kThaiSans},
    {"times new roman", R, kTimes},
    {"trebuchet ms", S, kTrebuchet},
    {"verdana", S, kVerdana},
    {"yu gothic", S, kYuGothic},
}};

// Faces whose glyphs are small for their em: Angsana New's Latin is Times at 0.66 of
// the size, and its Thai about as much of Noto's.
constexpr std::array<std::pair<SV, double>, 6> kSizeFactors = {{
    {"angsana new", 0.66}, {"angsanaupc", 0.66},
    {"browallia new", 0.66}, {"browalliaupc", 0.66},
    {"cordia new", 0.66}, {"cordiaupc", 0.66},
}};

// The six script lists from here on serve both cjk_fallback_families, which goes by the text, and
// charset_family_list, which goes by the character set, so a change shows in both.
constexpr std::array<SV, 4> kKoreanSans = {"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Arial Unicode MS"};
constexpr std::array<SV, 5> kKoreanSerif = {"Batang", "Noto Serif CJK KR", "Apple Myungjo", "Gungsuh", "Arial Unicode MS"};
constexpr std::array<SV, 4> kJapaneseSans = {"Yu Gothic", "Hiragino Sans", "Noto Sans CJK JP", "MS Gothic"};
constexpr std::array<SV, 4> kJapaneseSerif = {"MS Mincho", "Noto Serif CJK JP", "Hiragino Mincho ProN", "YuMincho"};
constexpr std::array<SV, 4> kChineseSans = {"Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", "SimSun"};
constexpr std::array<SV, 4> kChineseSerif = {"SimSun", "Noto Serif CJK SC", "Songti SC", "STSong"};
constexpr std::array<SV, 4> kSymbols = {"Arial", "Liberation Sans", "Arimo", "Helvetica"};

constexpr std::array<SV, 1> kEmoji = {"Noto Color Emoji"};

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// The characters before U+1F000 whose default look is the emoji picture.
constexpr std::array<std::pair<char32_t, char32_t>, 37> kEmojiPresentation = {{
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299},
}};

// The code points from the text's first byte past ASCII on: every range looked for here
// lies past ASCII, and these checks run on every run of a document, most of them ASCII.
std::u32string code_points_past_ascii(std::string_view text) {
  // In well-formed UTF-8 the first byte with its high bit set starts a character, so the cut
  // splits none. For ab followed by U+2192, decoding starts at byte 2. Plain ASCII leaves an empty
  // view, and the callers' loops do not run.
  const auto wide = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
  return qv::base::utf8_code_points(std::string_view(wide, text.end()));
}

}  // namespace

FamilyList generic_family_list(FamilyClass family_class) {
  switch (family_class) {
    case FamilyClass::Serif: return kSerif;
    case FamilyClass::Monospace: return kMono;
    case FamilyClass::SansSerif: break;
  }
  return kSans;
}

// None means that no row has the key. Style words and capitals are not stripped here, so arial
// bold does not find the row of arial; the caller has to pass a finished key.
std::optional<SubstituteRow> specific_family_substitutes(std::string_view key) {
  for (const Row& row : kRows) {
    if (row.key == key) return SubstituteRow{row.family_class, row.substitutes};
  }
  return std::nullopt;
}

std::optional<double> substitute_size_factor(std::string_view key) {
  for (const auto& [name, factor] : kSizeFactors) {
    if (name == key) return factor;
  }
  return std::nullopt;
}

// Hangul or kana settles the script at once, while ideographs are only remembered, since Japanese
// and Korean text can hold them too. U+65E5 U+672C U+306E sets ideographs at the first two and
// returns Japanese at the third; the first two alone would give Chinese.
CjkScript detect_cjk_script(std::string_view text) {
  bool ideographs = false;
  for (const char32_t c : code_points_past_ascii(text)) {
    if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F)) return CjkScript::Korean;
    if (in(c, 0x3040, 0x30FF)) return CjkScript::Japanese;
    if (in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF)) ideographs = true;
  }
  return ideographs ? CjkScript::Chinese : CjkScript::None;
}

// The numbers are Windows character sets: 128 is Japanese, 129 and 130 Korean, 134 simplified
// Chinese, 136 traditional Chinese and 222 Thai. Only serif is told apart, so monospace gets the
// sans list. Another number gives an empty list, and the caller has to look elsewhere.
FamilyList charset_family_list(std::uint8_t charset, FamilyClass family_class) {
  const bool serif = family_class == FamilyClass::Serif;
  switch (charset) {
    case 128: return serif ? FamilyList(kJapaneseSerif) : FamilyList(kJapaneseSans);
    case 129: case 130: return serif ? FamilyList(kKoreanSerif) : FamilyList(kKoreanSans);
    case 134: return serif ? FamilyList(kChineseSerif) : FamilyList(kChineseSans);
    // Both sides are written as FamilyList because arrays of three and five names are different
    // types and the conditional needs a common one.
    case 136: return serif ? FamilyList(kNotoSerifTc) : FamilyList(kNotoSansTc);
    case 222: return serif ? FamilyList(kThaiSerif) : FamilyList(kThaiSans);
    default: return {};
  }
}

// The text chooses the script and the family only the style: a serif family with Hangul in its
// text gets kKoreanSerif. Text without CJK returns before is_serif_family is asked.
FamilyList cjk_fallback_families(std::string_view family, std::string_view text) {
  const CjkScript script = detect_cjk_script(text);
  if (script == CjkScript::None) return {};
  const bool serif = is_serif_family(family);
  switch (script) {
    case CjkScript::Korean: return serif ? FamilyList(kKoreanSerif) : FamilyList(kKoreanSans);
    case CjkScript::Japanese: return serif ? FamilyList(kJapaneseSerif) : FamilyList(kJapaneseSans);
    default: return serif ? FamilyList(kChineseSerif) : FamilyList(kChineseSans);
  }
}

// One arrow, geometric shape, miscellaneous symbol or dingbat is enough, wherever it stands in the
// text. Some of them, such as U+2615, make emoji_fallback_families answer as well, so a caller
// that asks both has to choose between the lists.
FamilyList symbol_fallback_families(std::string_view text) {
  for (const char32_t c : code_points_past_ascii(text)) {
    if (in(c, 0x2190, 0x21FF) || in(c, 0x25A0, 0x25FF) || in(c, 0x2600, 0x26FF) ||
        in(c, 0x2700, 0x27BF)) {
      return kSymbols;
    }
  }
  return {};
}

FamilyList colour_emoji_families() { return kEmoji; }

FamilyList emoji_fallback_families(std::string_view text) {
  const std::u32string points = code_points_past_ascii(text);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const char32_t c = points[k];
    // The high range counts as a whole, without the table. U+FE0F asks for the picture form of the
    // character before it, so one has to precede it in points: U+2764 is not in the table and
    // counts only through a selector after it.
    if (in(c, 0x1F000, 0x1FAFF) || (c == 0xFE0F && k > 0)) return kEmoji;
    for (const auto& [first, last] : kEmojiPresentation) {
      if (in(c, first, last)) return kEmoji;
    }
  }
  return {};
}

}  // namespace kestrevane::fonts
