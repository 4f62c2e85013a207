/*
 * Turns the text of a Word math run into Typst math and appends it to the text of the part that
 * holds the run. convert_math_run collects the characters, and RunWriter sorts them into Latin
 * words, symbol names, groups of other letters, digits and the rest, looking back at what is
 * already written to decide on spaces and escapes. A name flag passes between the writing
 * functions and says that the next name, letter or digit needs a space before it.
 * escape_dangling_mark and break_comment_markers work afterwards on a finished text, since they
 * need to see how its parts meet.
 */
#include "kestrevane/parser/docx/math/omml_runs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/parser/docx/math/omml_text.h"
#include "kestrevane/xml/subtree.h"

namespace kestrevane::parser::docx::math {
namespace {

using qv::base::decode_utf8_char;

constexpr std::array<std::string_view, 25> kGreekSmall = {
    "alpha", "beta", "gamma", "delta",   "epsilon", "zeta", "eta", "theta", "iota",
    "kappa", "lambda", "mu",  "nu",      "xi",      "omicron", "pi", "rho", "sigma",
    "sigma", "tau",  "upsilon", "phi", "chi",     "psi",  "omega"};

// Indexed by the distance from U+0391. Slot 17 belongs to U+03A2, which math_symbol_name excludes;
// it must stay so that Sigma, U+03A3, is found at 18.
constexpr std::array<std::string_view, 25> kGreekCapital = {
    "Alpha", "Beta",   "Gamma", "Delta",   "Epsilon", "Zeta",    "Eta", "Theta", "Iota",
    "Kappa", "Lambda", "Mu",    "Nu",      "Xi",      "Omicron", "Pi",  "Rho",   "",
    "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};

// Sorted by code point.
constexpr std::array<std::pair<char32_t, std::string_view>, 60> kSymbols = {{
    {0x00AC, "not"},           {0x00B1, "plus.minus"},     {0x00D7, "times"},
    {0x00F7, "div"},           {0x2102, "CC"},             {0x210D, "HH"},
    {0x2115, "NN"},            {0x2119, "PP"},             {0x211A, "QQ"},
    {0x211D, "RR"},            {0x2124, "ZZ"},             {0x2190, "arrow.l"},
    {0x2191, "arrow.t"},       {0x2192, "arrow.r"},        {0x2193, "arrow.b"},
    {0x2194, "arrow.l.r"},     {0x21A6, "arrow.r.bar"},    {0x21AA, "arrow.r.hook"},
    {0x21BC, "harpoon.lt"},    {0x21C0, "harpoon.rt"},     {0x21D0, "arrow.l.double"},
    {0x21D2, "arrow.r.double"}, {0x21D4, "arrow.l.r.double"}, {0x2202, "partial"},
    {0x2205, "emptyset"},      {0x2207, "nabla"},          {0x2208, "in"},
    {0x2209, "in.not"},        {0x2213, "minus.plus"},     {0x2218, "compose"},
    {0x221D, "prop"},          {0x221E, "infinity"},       {0x2220, "angle"},
    {0x2227, "and"},           {0x2228, "or"},             {0x2229, "inter"},
    {0x222A, "union"},         {0x2234, "therefore"},      {0x2235, "because"},
    {0x223C, "tilde.op"},      {0x2245, "tilde.eq"},       {0x2248, "approx"},
    {0x2260, "eq.not"},        {0x2261, "equiv"},          {0x2264, "lt.eq"},
    {0x2265, "gt.eq"},         {0x226A, "lt.double"},      {0x226B, "gt.double"},
    {0x2282, "subset"},        {0x2283, "supset"},         {0x2286, "subset.eq"},
    {0x2287, "supset.eq"},     {0x2295, "plus.o"},         {0x2297, "times.o"},
    {0x2299, "dot.o"},         {0x22A2, "tack.r"},         {0x22A3, "tack.l"},
    {0x22A4, "top"},           {0x22A5, "perp"},           {0x22C5, "dot.op"},
}};

// The binary search in math_symbol_name needs this order. Too few entries for the declared size
// would leave zero code points at the end, which breaks the order and stops the build.
static_assert(std::is_sorted(kSymbols.begin(), kSymbols.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }) &&
              kSymbols.front().first != 0);

// Compared with whole words and with case, so "sin" matches but "Sin" and "sinx" do not. The
// search is linear, so the order of the entries is free.
constexpr std::array<std::string_view, 29> kFunctionNames = {
    "ln",  "lg",  "sin", "cos", "tan",  "cot",  "sec",  "csc",    "log",    "exp",
    "det", "dim", "gcd", "lcm", "max",  "min",  "sup",  "inf",    "lim",    "arg",
    "deg", "mod", "sinh", "cosh", "tanh", "coth", "arcsin", "arccos", "arctan"};

// The engine's Opening and Closing characters, in pairs.
constexpr std::array<std::pair<char32_t, char32_t>, 29> kBracketPairs = {{
    {0x0028, 0x0029}, {0x005B, 0x005D}, {0x007B, 0x007D}, {0x2308, 0x2309}, {0x230A, 0x230B},
    {0x231C, 0x231D}, {0x231E, 0x231F}, {0x23B0, 0x23B1}, {0x2772, 0x2773}, {0x27C5, 0x27C6},
    {0x27E6, 0x27E7}, {0x27E8, 0x27E9}, {0x27EA, 0x27EB}, {0x27EC, 0x27ED}, {0x27EE, 0x27EF},
    {0x2983, 0x2984}, {0x2985, 0x2986}, {0x2987, 0x2988}, {0x2989, 0x298A}, {0x298B, 0x298C},
    {0x298D, 0x298E}, {0x298F, 0x2990}, {0x2991, 0x2992}, {0x2993, 0x2994}, {0x2995, 0x2996},
    {0x2997, 0x2998}, {0x29D8, 0x29D9}, {0x29DA, 0x29DB}, {0x29FC, 0x29FD},
}};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_mark(char32_t c) { return c == '_' || c == '^' || c == '/'; }

// A character at `at` is escaped when an odd number of backslashes stands before it.
bool escaped_at(std::string_view text, std::size_t at) {
  // In `\\_` two backslashes precede the mark: they form an escaped backslash, the count is even
  // and the mark is still live.
  std::size_t backslashes = 0;
  while (at > backslashes && text[at - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The start of the last code point of a non-empty text.
std::size_t last_start(std::string_view text) {
  // An empty text would wrap this index around, so callers test for it first. The loop then steps
  // back over UTF-8 continuation bytes, those of the form 10xxxxxx.
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

struct Tail {
  char32_t c = 0;
  bool escaped = false;
};

// The last character that is not white space, looking through `near` and then `far`.
std::optional<Tail> last_non_blank(std::string_view near, std::string_view far) {
  // `far` is reached only when `near` is empty or all white space. Backslashes are counted within
  // the text that holds the character, not across the two.
  for (const std::string_view text : {near, far}) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t at = last_start(rest);
      const char32_t c = decode_utf8_char(rest.substr(at)).code_point;
      if (!qv::base::is_white_space(c)) return Tail{c, escaped_at(rest, at)};
      rest = rest.substr(0, at);
    }
  }
  return std::nullopt;
}

std::optional<Tail> last_char(std::string_view near, std::string_view far) {
  // Unlike last_non_blank, this sees white space: a blank at the end of `near` is the answer, and
  // `far` is used only when `near` is empty.
  const std::string_view text = near.empty() ? far : near;
  if (text.empty()) return std::nullopt;
  const std::size_t at = last_start(text);
  return Tail{decode_utf8_char(text.substr(at)).code_point, escaped_at(text, at)};
}

bool continues_identifier(char32_t before, char32_t after) {
  // The underscore may continue an identifier by the Unicode rules, but in Typst math it attaches
  // a subscript, so "x" followed by "_" must not be parted by a space.
  return qv::base::is_xid_start(before) && after != '_' && qv::base::is_xid_continue(after);
}

void put(std::string& out, std::string_view text) { append_math_token(out, text); }

std::string one_character_string(char32_t c) {
  std::string text = "\"";
  std::string inner;
  qv::base::append_utf8(inner, c);
  text += markup::escape_typst_string(inner);
  text += '"';
  return text;
}

std::string with_backslash(char32_t c) {
  std::string text = "\\";
  qv::base::append_utf8(text, c);
  return text;
}

// Converts one run. `word_` gathers ASCII letters and `group_` other letters without a symbol
// name; at most one of them holds text at a time, since starting one flushes the other. The
// container is held by reference and must outlive the writer and stay unchanged while it works.
// convert moves `out_` away, so a writer serves for one run.
class RunWriter {
 public:
  explicit RunWriter(const std::string& container) : container_(container) {}

  std::string convert(const std::u32string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      // Zero stands for "no neighbour in this run"; `other` then consults the end of the container
      // for the character before.
      const char32_t previous = i > 0 ? text[i - 1] : 0;
      const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
      // Letters wait until the word is complete, because only the whole word tells a function name
      // such as "sin" from a product of variables.
      if (is_ascii_letter(c)) {
        flush_group();
        qv::base::append_utf8(word_, c);
        continue;
      }
      flush_word();
      if (const auto name = math_symbol_name(c)) {
        flush_group();
        const auto last = last_code_point(out_);
        if (last && (name_flag_ || is_math_alphanumeric(*last))) out_.push_back(' ');
        put(out_, *name);
        name_flag_ = true;
      } else if (qv::base::is_alphabetic(c)) {
        // The word was flushed above, and the group is left open so that a row of such letters
        // ends up in a single upright call.
        qv::base::append_utf8(group_, c);
      } else if (is_ascii_digit(c)) {
        flush_group();
        // After a name the digit needs a space: alpha followed by 2 is written "alpha 2". A second
        // digit finds the flag cleared and joins the first, as in "23".
        if (name_flag_) out_.push_back(' ');
        put(out_, std::string(1, static_cast<char>(c)));
        name_flag_ = false;
      } else {
        flush_group();
        put(out_, other(c, previous, next));
        name_flag_ = false;
      }
    }
    flush_word();
    flush_group();
    return std::move(out_);
  }

 private:
  void flush_word() {
    if (word_.empty()) return;
    write_math_word(out_, word_, name_flag_);
    word_.clear();
  }
  void flush_group() {
    if (group_.empty()) return;
    write_upright_group(out_, group_, name_flag_);
    group_.clear();
  }

  // What the previous text character is, once written: the run so far, else the container.
  std::optional<Tail> tail() const { return last_char(out_, container_); }

  std::string other(char32_t c, char32_t previous, char32_t next) const {
    switch (c) {
      // All four are Typst syntax: the dollar sign would end the equation, "#" would start code, a
      // quote would open a string and a backslash would escape what follows.
      case '$': case '#': case '"': case '\\':
        return with_backslash(c);
      // A comma or semicolon would split the arguments around it, a colon after an
      // identifier names one, and a lone tilde would become the tilde operator.
      case ',': case ';': case ':': case '~':
        return with_backslash(c);
      case '.': {
        // After a name it reads as a field or modifier, after a dot as a spread or ellipsis.
        const auto last = tail();
        // "x.y" becomes `x\.y`, while "3.5" keeps its plain dot because the character before it is
        // a decimal digit.
        if (last && (last->c == '.' || (qv::base::is_xid_continue(last->c) &&
                                        qv::base::general_category(last->c) !=
                                            qv::base::GeneralCategory::decimal_number))) {
          return with_backslash(c);
        }
        return ".";
      }
      case '*': {
        const auto last = tail();
        // Either half of a comment marker can lie in the neighbouring run, so for the first
        // character of a run the end of the container stands in for `previous`.
        const bool after_slash = previous == '/' || (previous == 0 && last && last->c == '/' && !last->escaped);
        return after_slash || next == '/' ? with_backslash(c) : "*";
      }
      case '_': case '^': case '/': {
        // Blanks are looked through because a mark still attaches across them. In "x^^" the first
        // mark has "x" to hold on to and stays live, and the second follows a live mark and
        // becomes `\^`.
        const auto last = last_non_blank(out_, container_);
        // Nothing to attach to: first in its part, or right after another mark.
        if (!last || (is_mark(last->c) && !last->escaped)) return with_backslash(c);
        if (c == '/') {
          const auto direct = tail();
          const bool joins_before = previous == '/' || previous == '*' ||
                                    (previous == 0 && direct && !direct->escaped &&
                                     (direct->c == '/' || direct->c == '*'));
          if (joins_before || next == '/' || next == '*') return with_backslash(c);
        }
        return std::string(1, static_cast<char>(c));
      }
      case 0x221A: case 0x221B: case 0x221C:  // the radical signs open a root
        return with_backslash(c);
      default:
        break;
    }
    // Quoted, a bracket is plain text that needs no partner; bare, it could pair with a delimiter
    // written around the run or make a call of the name before it.
    if (c == '(' || c == ')' || is_math_opening(c) || is_math_closing(c)) return one_character_string(c);
    // A prepended character would join the next one, a quote or a backslash of ours, into
    // one cluster.
    if (qv::base::is_grapheme_prepend(c)) return one_character_string(c);
    // Math text must shape to one glyph; a character the math font lacks is set from its
    // parts, so such a character goes as text. Math symbols keep their math form.
    if (qv::base::decomposes_to_several(c) &&
        qv::base::general_category(c) != qv::base::GeneralCategory::math_symbol) {
      return one_character_string(c);
    }
    // The engine may know a character this library does not, as a letter of a name.
    if (qv::base::general_category(c) == qv::base::GeneralCategory::unassigned) return one_character_string(c);
    // First in the run, a combining character would join whatever stands before it, such
    // as the "(" of a call, into one cluster that is no longer syntax.
    // (Blanks before it do not count: the part is trimmed.)
    if (qv::base::is_grapheme_extend(c) && !last_non_blank(out_, {})) return one_character_string(c);
    std::string text;
    qv::base::append_utf8(text, c);
    return text;
  }

  const std::string& container_;
  std::string out_;
  std::string word_;
  std::string group_;
  bool name_flag_ = false;
};

}  // namespace

std::optional<char32_t> last_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return decode_utf8_char(text.substr(last_start(text))).code_point;
}

std::optional<char32_t> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return decode_utf8_char(text).code_point;
}

// Letters and all three Unicode number categories, so a superscript two or a Roman numeral sign
// counts as well as a plain digit.
bool is_math_alphanumeric(char32_t c) {
  using qv::base::GeneralCategory;
  if (qv::base::is_alphabetic(c)) return true;
  const GeneralCategory category = qv::base::general_category(c);
  return category == GeneralCategory::decimal_number || category == GeneralCategory::letter_number ||
         category == GeneralCategory::other_number;
}

bool is_math_opening(char32_t c) {
  return std::any_of(kBracketPairs.begin(), kBracketPairs.end(),
                               [c](const auto& pair) { return pair.first == c; });
}

bool is_math_closing(char32_t c) {
  return std::any_of(kBracketPairs.begin(), kBracketPairs.end(),
                               [c](const auto& pair) { return pair.second == c; });
}

std::optional<std::string_view> math_symbol_name(char32_t c) {
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return kGreekCapital[c - 0x0391];
  // The final sigma U+03C2 and the ordinary one U+03C3 share the name "sigma", so the difference
  // between them is not kept.
  if (c >= 0x03B1 && c <= 0x03C9) return kGreekSmall[c - 0x03B1];
  const auto found = std::lower_bound(kSymbols.begin(), kSymbols.end(), c,
                                      [](const auto& entry, char32_t key) { return entry.first < key; });
  if (found != kSymbols.end() && found->first == c) return found->second;
  return std::nullopt;
}

bool is_math_function_name(std::string_view word) {
  return std::find(kFunctionNames.begin(), kFunctionNames.end(), word) != kFunctionNames.end();
}

// `word` must be non-empty ASCII, since it is cut byte by byte. `name_flag` is read to see whether
// a space is due and then set for the text that follows: true after a function name, false after
// single letters.
void write_math_word(std::string& out, std::string_view word, bool& name_flag) {
  if (word.size() == 1) {
    if (name_flag) out.push_back(' ');
    put(out, word);
    name_flag = false;
    return;
  }
  if (is_math_function_name(word)) {
    const auto last = last_code_point(out);
    if (last && (name_flag || is_math_alphanumeric(*last))) out.push_back(' ');
    put(out, word);
    name_flag = true;
    return;
  }
  // Joined letters would read as one Typst identifier, so "ab" is written "a b", a product of two
  // variables.
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i > 0 || name_flag) out.push_back(' ');
    put(out, word.substr(i, 1));
  }
  name_flag = false;
}

// Sets the flag although the text ends in a parenthesis, so a digit after the group is written
// with a space before it.
void write_upright_group(std::string& out, std::string_view group, bool& name_flag) {
  const auto last = last_code_point(out);
  if (last && (name_flag || is_math_alphanumeric(*last))) out.push_back(' ');
  put(out, "upright(\"" + markup::escape_typst_string(group) + "\")");
  name_flag = true;
}

// Adds a space only where the two texts would fuse into one identifier: "x" and "2" become "x 2",
// but "2" and "x" stay "2x" because a digit cannot start an identifier.
void append_math_token(std::string& out, std::string_view text) {
  const auto before = last_code_point(out);
  const auto after = first_code_point(text);
  if (before && after && continues_identifier(*before, *after)) out.push_back(' ');
  out.append(text);
}

// Joins separate parts and is stricter than append_math_token: two numbers are kept apart too, so
// "2" and "3" become "2 3".
void append_math_text(std::string& out, std::string_view text) {
  const auto before = last_code_point(out);
  const auto after = first_code_point(text);
  if (before && after &&
      ((is_math_alphanumeric(*before) && is_math_alphanumeric(*after)) || continues_identifier(*before, *after))) {
    out.push_back(' ');
  }
  out.append(text);
}

void escape_dangling_mark(std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t at = last_start(rest);
    const char32_t c = decode_utf8_char(rest.substr(at)).code_point;
    if (qv::base::is_white_space(c)) {
      rest = rest.substr(0, at);
      continue;
    }
    // `rest` is a prefix of `text`, so `at` is valid in both. The insertion may invalidate the
    // view, hence the return right after it. "x_ " becomes `x\_ `, with its trailing blank kept.
    if (is_mark(c) && !escaped_at(text, at)) text.insert(at, 1, '\\');
    return;
  }
}

void break_comment_markers(std::string& text) {
  // Quoted strings are passed over, because a slash pair inside one is text and a backslash added
  // there would change the string.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char n = text[i + 1];
    if ((c == '/' && (n == '/' || n == '*')) || (c == '*' && n == '/')) {
      // "a//b" becomes `a/\/b`. Adding 2 puts `i` on the escaped character and the loop steps past
      // it, so the new backslash is not examined again.
      text.insert(i + 1, 1, '\\');
      i += 2;
    }
  }
}

void convert_math_run(xml::Reader& reader, std::string& container) {
  std::string text;
  bool in_text = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Start)) {
      const auto name = e.local_name();
      if (name == "t") {
        in_text = true;
      } else if (name == "rPr") {
        // Run properties of either namespace match by local name and are skipped whole, so nothing
        // inside them can switch `in_text`.
        if (!xml::skip_subtree(reader, e)) break;
      }
    } else if (e.is(xml::EventKind::End)) {
      const auto name = e.local_name();
      if (name == "r") break;
      if (name == "t") in_text = false;
    } else if (in_text) {
      append_decoded_text(text, e);
    }
  }
  // An input that ended early still has its collected text written; a run without text leaves the
  // container as it was.
  if (text.empty()) return;
  RunWriter writer(container);
  const std::string out = writer.convert(qv::base::utf8_code_points(text));
  if (out.empty()) return;
  // The container changes only after the conversion is done, because the writer reads its end to
  // judge the first characters of the run.
  append_math_text(container, out);
  // A name at the end must not run into what follows ("sin" then "x").
  const std::size_t last = last_start(out);
  if (last > 0) {
    const char32_t final_char = decode_utf8_char(std::string_view(out).substr(last)).code_point;
    const char32_t before = *last_code_point(std::string_view(out).substr(0, last));
    // "sin" ends in two letters and gets a space. A lone "x" has no character before it, and "a b"
    // has a blank there, so neither does.
    if (qv::base::is_alphabetic(final_char) && qv::base::is_alphabetic(before)) container.push_back(' ');
  }
}

}  // namespace kestrevane::parser::docx::math
