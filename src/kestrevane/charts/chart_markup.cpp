/*
 * Expands templates into fragments that carry a finite flag along, so one bad number, however
 * deeply nested, keeps the finished element out of the output.
 */
#include "kestrevane/charts/chart_markup.h"

#include <cmath>

#include "base/fmt_number.h"

namespace kestrevane::charts {

void Arg::append_to(Fragment& out) const {
  if (!is_number_) {
    out.text += text_;
    out.finite = out.finite && finite_;
    return;
  }
  if (!std::isfinite(number_)) {
    out.finite = false;
    // The zero only keeps the text well formed; the cleared flag is what makes emit drop it.
    out.text += '0';
    return;
  }
  out.text += qv::base::fmt_number(number_);
}

Fragment fill(std::string_view templ, std::initializer_list<Arg> args) {
  Fragment out;
  out.text.reserve(templ.size() + args.size() * 8);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < templ.size()) {
    // Once the arguments run out, a further "{}" is copied literally.
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != args.end()) {
      next->append_to(out);
      ++next;
      i += 2;
      continue;
    }
    out.text += templ[i];
    ++i;
  }
  return out;
}

void emit(std::string& out, const Fragment& fragment) {
  if (fragment.finite) out += fragment.text;
}

}  // namespace kestrevane::charts
