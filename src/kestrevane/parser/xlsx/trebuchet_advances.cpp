/*
 * Walks a text and looks up each character's em width for one font family, in plain or bold. The
 * walk answers none both at the end of the text and at a failure, so a caller has to ask failed()
 * which it was; the list function does this and drops a partial list.
 */
#include "kestrevane/parser/xlsx/trebuchet_advances.h"

namespace kestrevane::parser::xlsx {
namespace {

bool is_trebuchet(std::string_view family) {
  constexpr std::string_view kName = "trebuchet ms";
  if (family.size() != kName.size()) return false;
  for (std::size_t i = 0; i < family.size(); ++i) {
    const char c = family[i];
    if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c) != kName[i]) return false;
  }
  return true;
}

}  // namespace

TrebuchetAdvances::TrebuchetAdvances(std::string_view text, std::string_view family, bool bold)
    : rest_(text), bold_(bold), failed_(!is_trebuchet(family)) {}

std::optional<double> TrebuchetAdvances::next_trebuchet_numeric_char() {
  if (failed_ || rest_.empty()) return std::nullopt;
  const char c = rest_.front();
  // The character is consumed before it is looked up; a failure is lasting, so later calls give
  // none too.
  rest_.remove_prefix(1);
  // Bold widens digits and "#" only; the widths below serve both weights.
  if ((c >= '0' && c <= '9') || c == '#') return bold_ ? 0.5859375 : 0.5244140625;
  if (c == ' ') return 0.30126953125;
  if (c == '(' || c == ')' || c == ',') return 0.3671875;
  failed_ = true;
  return std::nullopt;
}

std::optional<std::vector<double>> trebuchet_numeric_advances(std::string_view text,
                                                              std::string_view family, bool bold) {
  TrebuchetAdvances walk(text, family, bold);
  std::vector<double> advances;
  while (const auto advance = walk.next_trebuchet_numeric_char()) advances.push_back(*advance);
  if (walk.failed()) return std::nullopt;
  return advances;
}

}  // namespace kestrevane::parser::xlsx
