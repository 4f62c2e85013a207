/*
 * Picks the font family that stands for a list of runs, and uses that choice to decide whether the
 * list counts as East Asian text.
 */
#include "kestrevane/typst_gen/text/run_fonts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kestrevane/fonts/family_names.h"
#include "kestrevane/typst_gen/text/cjk_text.h"

namespace kestrevane::typst_gen {
namespace {

constexpr std::array<std::string_view, 14> kEastAsianKeys = {
    "gulim",     "dotum",        "batang",        "meiryo",         "simsun",          "gungsuh",
    "ms gothic", "ms mincho",    "yu gothic",     "nanum gothic",   "malgun gothic",   "nanum myeongjo",
    "microsoft yahei", "microsoft jhenghei"};

std::optional<std::string> first_family(std::span<const model::Run> runs) {
  for (const model::Run& run : runs) {
    if (run.style.font_family) return run.style.font_family;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> runs_primary_font_family(std::span<const model::Run> runs) {
  if (runs_contain_cjk(runs)) {
    for (const model::Run& run : runs) {
      if (run.style.east_asian_family) return run.style.east_asian_family;
    }
  }
  // CJK text whose runs name no East Asian family ends up here too; runs without a family are
  // passed over.
  return first_family(runs);
}

bool runs_use_cjk_font(std::span<const model::Run> runs) {
  if (runs_contain_cjk(runs)) return true;
  // With no CJK text this is the first named family, so an East Asian family set on such runs has
  // no say.
  const auto family = runs_primary_font_family(runs);
  if (!family) return false;
  const std::string key = fonts::family_lookup_key(*family);
  return std::find(kEastAsianKeys.begin(), kEastAsianKeys.end(), key) != kEastAsianKeys.end();
}

}  // namespace kestrevane::typst_gen
