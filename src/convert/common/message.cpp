/*
 * Copies the template in one left-to-right pass, so a value that itself contains "{}" goes in as
 * it is and isn't filled again.
 */
#include "convert/common/message.h"

namespace qv::convert {

std::string fill_template(std::string_view tmpl, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  const std::string* next = values.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (next != values.end() && tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
      out += *next++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

}  // namespace qv::convert
