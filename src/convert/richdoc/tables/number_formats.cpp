/*
 * Decides for each cell style whether its numbers are to be read as dates. The constructor looks
 * up every style's format id among the custom codes and keeps one flag per style, so later lookups
 * by style index need no parsing. A custom code is scanned character by character; without one,
 * the id ranges decide.
 */
#include "convert/richdoc/tables/number_formats.h"

namespace qv::convert::richdoc {
namespace {

bool is_builtin_date(std::uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Stops at the first date letter that is not quoted, escaped or padding: yyyy is a date, \d0 is
// not.
bool code_shows_date(std::string_view code) {
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    switch (c) {
      case '"': quoted = true; break;
      case '\\':
      case '_':
      case '*': ++i; break;  // the next character is literal or padding
      case ';': return false;  // only the first section decides
      case '[': {
        const std::size_t close = code.find(']', i);
        if (close == std::string_view::npos) return false;
        // [h], [mm] and [ss] are elapsed times; colours and conditions are not.
        const std::string_view inner = code.substr(i + 1, close - i - 1);
        if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                               inner[0] == 's' || inner[0] == 'S')) {
          return true;
        }
        // Resumes after the bracket, so the letters inside it are not taken for date letters.
        i = close;
        break;
      }
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default: break;
    }
  }
  return false;
}

}  // namespace

bool is_date_format(std::uint32_t format_id, std::string_view custom_code) {
  // A custom code wins over its id: id 14 with the code 0.00 is no date.
  if (!custom_code.empty()) return code_shows_date(custom_code);
  return is_builtin_date(format_id);
}

DateStyles::DateStyles(const std::map<std::uint32_t, std::string>& custom,
                       const std::vector<std::uint32_t>& xf_formats) {
  dates_.reserve(xf_formats.size());
  for (const std::uint32_t id : xf_formats) {
    const auto found = custom.find(id);
    dates_.push_back(is_date_format(id, found == custom.end() ? std::string_view() : std::string_view(found->second)));
  }
}

}  // namespace qv::convert::richdoc
