/*
 * Turns a PDF font's PostScript name into a Word family and into bold and italic flags. The family
 * lookup drops a subset tag, cuts the style suffix, lower-cases the rest and takes the first table
 * prefix that matches. The style lookup searches the whole name instead, because the suffix the
 * family lookup cuts away is where the style words usually stand.
 */
#include "convert/pdf_word/font_names.h"

#include <array>
#include <utility>

#include "base/unicode.h"

namespace qv::convert::pdf_word {
namespace {

// Tried in order: "timesnewroman" before "times", "couriernew" before "courier".
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kFamilies = {{
    {"timesnewroman", "Times New Roman"}, {"times", "Times New Roman"},
    {"arial", "Arial"},                   {"helvetica", "Arial"},
    {"couriernew", "Courier New"},        {"courier", "Courier New"},
    {"consolas", "Consolas"},             {"calibri", "Calibri"},
    {"cambria", "Cambria"},               {"verdana", "Verdana"},
    {"georgia", "Georgia"},               {"tahoma", "Tahoma"},
    {"segoeui", "Segoe UI"},              {"trebuchet", "Trebuchet MS"},
    {"garamond", "Garamond"},             {"palatino", "Palatino Linotype"},
    {"lucidaconsole", "Lucida Console"},  {"menlo", "Consolas"},
    {"monaco", "Consolas"},               {"sfmono", "Consolas"},
    {"dejavusansmono", "Consolas"},       {"liberationmono", "Courier New"},
    {"firacode", "Consolas"},             {"sourcecode", "Consolas"},
    {"roboto", "Arial"},                  {"opensans", "Arial"},
    {"lato", "Arial"},
}};

// The tag is six capitals and a plus sign: "ABCDEF+Arial" gives "Arial", while "Abcdef+Arial"
// comes back whole.
std::string_view without_subset_tag(std::string_view name) {
  if (name.size() < 7 || name[6] != '+') return name;
  for (std::size_t i = 0; i < 6; ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return name;
  }
  return name.substr(7);
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

std::string map_pdf_font_name(std::string_view name) {
  const std::string_view untagged = without_subset_tag(name);
  // Without a hyphen or comma the position is npos, and substr keeps the whole name.
  const std::string_view base = untagged.substr(0, untagged.find_first_of("-,"));
  const std::string key = base::to_lower(base);
  for (const auto& [prefix, family] : kFamilies) {
    if (std::string_view(key).starts_with(prefix)) return std::string(family);
  }
  // Tested after the table, so a listed family keeps its own mapping even with "mono" in its name.
  if (contains(key, "mono") || contains(key, "code")) return "Consolas";
  return std::string(base);
}

FontStyle pdf_font_style(std::string_view name, std::optional<std::uint32_t> weight, bool italic_flag) {
  const std::string lower = base::to_lower(name);
  FontStyle style;
  // A missing weight doesn't settle anything: the name can still make the font bold.
  style.bold = (weight && *weight >= 600) || contains(lower, "bold") || contains(lower, "black") || contains(lower, "heavy");
  style.italic = italic_flag || contains(lower, "italic") || contains(lower, "oblique");
  return style;
}

}  // namespace qv::convert::pdf_word
