/*
 * Finds where the style words at the end of a family name begin, and cuts the name there. Both
 * public splitters first drop outer white space and leading dots, then ask base_length for a byte
 * count, which a small per-thread cache answers when the name was seen lately. Matching runs on a
 * lowered copy, but the cut is made in the name as written.
 */
#include "kestrevane/fonts/family_style.h"

#include <array>

#include "base/trim.h"

namespace kestrevane::fonts {
namespace {

constexpr std::array<std::string_view, 32> kStyleWords = {
    "normal", "italic", "oblique", "slanted", "thin", "th", "hairline", "light",
    "lt", "regular", "medium", "med", "md", "bold", "bd", "demi",
    "extb", "black", "blk", "bk", "heavy", "narrow", "condensed", "cond",
    "cn", "cd", "compressed", "expanded", "exp", "vf", "var", "variable"};

// The first match is the only one tried, so "ex" must stand before "x": for "foo ex", "x" would
// leave "foo e", which ends in no separator, and nothing would be cut.
constexpr std::array<std::string_view, 10> kModifiers = {
    "extra", "ext", "ex", "x", "semi", "sem", "sm", "demi", "dem", "ultra"};

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

bool ends_with_separator(std::string_view text) {
  return !text.empty() && is_separator(text.back());
}

// Removes style words from the end for as long as one matches; whether any did.
bool strip_style_words(std::string_view& t) {
  // Separators are not crossed here: "bolditalic" goes in one call, "bold italic" takes another
  // round of the caller's loop.
  bool matched = false;
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view word : kStyleWords) {
      if (t.ends_with(word)) {
        t.remove_suffix(word.size());
        matched = again = true;
        break;
      }
    }
  }
  return matched;
}

std::string_view without_leading_dots(std::string_view name) {
  name = qv::base::trim_white_space(name);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

// "segoe ui semibold" loses "bold", then "semi" after a space, leaving "segoe ui"; the next round
// strips nothing and returns 8. The loop also ends when a round leaves `rest` unshortened.
std::size_t work_out_base_length(std::string_view family) {
  const std::string lower = ascii_lower(family);
  std::string_view rest = lower;
  std::size_t limit = std::string_view::npos;
  while (rest.size() < limit) {
    limit = rest.size();
    // A trial copy: `rest` moves only once a separator is found before the words, so "arialbold"
    // is cut to "arial" here yet keeps its length of 9.
    std::string_view t = rest;
    if (!strip_style_words(t)) break;
    if (ends_with_separator(t)) {
      t.remove_suffix(1);
      rest = t;
    }
    for (const std::string_view modifier : kModifiers) {
      if (!t.ends_with(modifier)) continue;
      const std::string_view before = t.substr(0, t.size() - modifier.size());
      if (ends_with_separator(before)) rest = before.substr(0, before.size() - 1);
      break;
    }
  }
  return limit;
}

// Text writers ask for the same few family names word after word; the answer depends on
// the name alone.
std::size_t base_length(std::string_view family) {
  struct Kept {
    std::string family;
    std::size_t length = 0;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::array<Kept, kKept> kept;
  thread_local std::size_t filled = 0;
  thread_local std::size_t next = 0;
  for (std::size_t k = 0; k < filled; ++k) {
    if (kept[k].family == family) return kept[k].length;
  }
  const std::size_t length = work_out_base_length(family);
  // Slots are overwritten in turn, the oldest entry first, and a hit does not renew its slot.
  kept[next] = Kept{std::string(family), length};
  next = (next + 1) % kKept;
  if (filled < kKept) ++filled;
  return length;
}

}  // namespace

// Keeps the byte length, which lets an offset found in the lowered copy cut the original name.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string strip_family_style_suffixes(std::string_view name) {
  const std::string_view family = without_leading_dots(name);
  return std::string(family.substr(0, base_length(family)));
}

// The two parts joined give back the name without its outer white space and leading dots. The
// suffix keeps its separator: "Arial-Bold" gives "Arial" and "-Bold".
FamilySuffix split_family_style_suffix(std::string_view name) {
  const std::string_view family = without_leading_dots(name);
  const std::size_t length = base_length(family);
  return {std::string(family.substr(0, length)), std::string(family.substr(length))};
}

}  // namespace kestrevane::fonts
