// The paper the user prints on when a file names none, as the Office programs take the
// printer's default: the locale's paper.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace kestrevane::parser {

// Width and height in points of a locale name's paper ("de_DE.UTF-8": A4, "en_US": Letter);
// none for "C", "POSIX", an empty name or one without a territory.
std::optional<std::pair<double, double>> paper_of_locale(std::string_view locale);

// The paper of the first of LC_ALL, LC_PAPER and LANG that is set and not empty.
std::optional<std::pair<double, double>> user_paper_size();

}  // namespace kestrevane::parser
