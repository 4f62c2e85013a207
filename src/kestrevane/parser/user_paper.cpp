/*
 * Chooses between A4 and Letter from the territory in a locale name. The user's size applies that
 * rule to the locale the environment names for LC_PAPER, and gives none when the environment or
 * the name settles nothing, leaving the choice to the caller.
 */
#include "kestrevane/parser/user_paper.h"

#include <algorithm>
#include <array>

#include "kestrevane/parser/user_locale.h"

namespace kestrevane::parser {
namespace {

// Points at 72 to the inch: 210 mm / 25.4 × 72 = 595.28, and 8.5 in × 72 = 612 for Letter. Both
// are portrait, width first.
constexpr std::pair<double, double> kA4{595.28, 841.89};
constexpr std::pair<double, double> kLetter{612.0, 792.0};

// The territories whose locales print on Letter; every other one prints on A4.
constexpr std::array<std::string_view, 14> kLetterTerritories = {"US", "CA", "MX", "PR", "PH", "CL", "CO",
                                                                  "VE", "CR", "GT", "NI", "PA", "SV", "BO"};

}  // namespace

std::optional<std::pair<double, double>> paper_of_locale(std::string_view locale) {
  locale = locale_base_name(locale);
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  const std::size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view territory = locale.substr(underscore + 1);
  // Takes two-letter territories only: "es_419" leaves "419" and "zh_Hant_TW" leaves "Hant_TW",
  // and both give none rather than A4.
  if (territory.size() != 2) return std::nullopt;
  const bool letter =
      std::find(kLetterTerritories.begin(), kLetterTerritories.end(), territory) != kLetterTerritories.end();
  return letter ? kLetter : kA4;
}

std::optional<std::pair<double, double>> user_paper_size() {
  const std::string_view locale = user_locale_for("LC_PAPER");
  if (locale.empty()) return std::nullopt;
  return paper_of_locale(locale);
}

}  // namespace kestrevane::parser
