/*
 * Rewrites costly filter primitives in an SVG by editing its bytes, without building a tree. One
 * pass of the XML reader gathers edits in input order: a primitive to be neutralised is renamed in
 * its start and end tags, and a turbulence gets a smaller octave count. The input is then copied
 * around those edits. Offsets are taken from the views the reader hands out, so these must point
 * into the input itself.
 */
#include "kestrevane/pictures/svg_filter_bounds.h"

#include <cmath>
#include <optional>
#include <vector>

#include "base/number_parse.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::pictures {
namespace {

// One replacement of bytes of the input, in input order.
struct Edit {
  std::size_t at = 0;
  std::size_t length = 0;
  std::string text;
};

// The part must lie inside the whole's buffer, as a pointer difference means nothing for a decoded
// copy.
std::size_t offset_in(std::string_view whole, std::string_view part) {
  return static_cast<std::size_t>(part.data() - whole.data());
}

// The element's local name as written, so that a prefixed name keeps its prefix.
Edit rename(std::string_view svg, const xml::Event& e, std::string_view to) {
  const std::string_view local = e.local_name();
  return {offset_in(svg, local), local.size(), std::string(to)};
}

// Entries of a kernel of "order" (one number for both sides, or two; 3 when absent).
double kernel_entries(const xml::Event& e) {
  // An order of "5" gives 25 and keeps its kernel, "6" gives 36 and loses it, "7 3" gives 21 and
  // keeps it. An order that cannot be read counts as the default 9, so it never causes a rename.
  for (const xml::Attribute& attribute : e.attributes()) {
    if (attribute.local_name() != "order") continue;
    const auto value = attribute.value();
    if (!value) return 9.0;
    std::vector<double> sides;
    std::string_view text = value->view();
    while (!text.empty() && sides.size() < 2) {
      const std::size_t begin = text.find_first_not_of(" \t\r\n,");
      if (begin == std::string_view::npos) break;
      std::size_t end = text.find_first_of(" \t\r\n,", begin);
      if (end == std::string_view::npos) end = text.size();
      const auto side = qv::base::parse_f64(text.substr(begin, end - begin));
      if (!side) return 9.0;
      sides.push_back(std::trunc(*side));
      text.remove_prefix(end);
    }
    if (sides.empty() || !(sides[0] > 0)) return 9.0;
    const double other = sides.size() > 1 ? sides[1] : sides[0];
    return other > 0 ? sides[0] * other : 9.0;
  }
  return 9.0;
}

std::optional<Edit> octaves_edit(std::string_view svg, const xml::Event& e) {
  for (const xml::Attribute& attribute : e.attributes()) {
    if (attribute.local_name() != "numOctaves") continue;
    const auto value = attribute.value();
    const auto octaves = value ? qv::base::parse_f64(value->view()) : std::nullopt;
    // Negated so that NaN also leaves the attribute alone; 12 octaves become 8, while 8 stay as
    // written.
    if (!octaves || !(*octaves > kMaxSvgTurbulenceOctaves)) return std::nullopt;
    return Edit{offset_in(svg, attribute.raw_value), attribute.raw_value.size(),
                std::to_string(kMaxSvgTurbulenceOctaves)};
  }
  return std::nullopt;
}

// An offset of nothing passes its input on, under the same result name.
constexpr std::string_view kPassThrough = "feOffset";

}  // namespace

std::string bounded_svg_filters(std::string_view svg) {
  xml::Reader reader(svg, xml::Options{.check_end_names = false});
  std::vector<Edit> edits;
  // The names of open elements that were renamed, so that their end tags follow.
  std::vector<bool> renamed;
  while (true) {
    auto event = reader.next();
    // A parse error drops the edits gathered so far, so the result is never half rewritten.
    if (!event) return std::string(svg);
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    if (e.is(xml::EventKind::End)) {
      if (!renamed.empty()) {
        if (renamed.back()) edits.push_back(rename(svg, e, kPassThrough));
        renamed.pop_back();
      }
      continue;
    }
    if (!e.opens()) continue;
    const std::string_view name = e.local_name();
    bool pass = false;
    if (name == "feMorphology") {
      pass = true;
    } else if (name == "feConvolveMatrix") {
      pass = kernel_entries(e) > kMaxSvgConvolveEntries;
    } else if (name == "feTurbulence") {
      if (auto edit = octaves_edit(svg, e)) edits.push_back(std::move(*edit));
    }
    if (pass) edits.push_back(rename(svg, e, kPassThrough));
    // Each start tag pushes an entry, renamed or not, so that an end tag pops its own; an
    // empty-element tag has no end tag and pushes none.
    if (e.is(xml::EventKind::Start)) renamed.push_back(pass);
  }
  if (edits.empty()) return std::string(svg);
  std::string out;
  out.reserve(svg.size());
  std::size_t at = 0;
  // Relies on edits that ascend and do not overlap, or the unsigned length of the copied gap would
  // wrap.
  for (const Edit& edit : edits) {
    out.append(svg.substr(at, edit.at - at));
    out += edit.text;
    at = edit.at + edit.length;
  }
  out.append(svg.substr(at));
  return out;
}

}  // namespace kestrevane::pictures
