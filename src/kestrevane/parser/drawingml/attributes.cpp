/*
 * Reads typed values from the attributes of one XML start tag. Each helper finds an attribute,
 * turns its bytes into text in a strict or a lossy way, and may then parse that text as a number,
 * flag, angle or colour. Failure at one step reaches the caller as an absent value, except where a
 * helper picks false or 0 instead.
 */
#include "kestrevane/parser/drawingml/attributes.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "base/number_parse.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::drawingml {
namespace {

// Both tests run on one attribute before the next is looked at, so the order in the tag decides:
// for the key id, r:id wins over a plain id that follows it.
std::optional<xml::Attribute> find_any(const xml::Event& tag, std::string_view key) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.name == key || a.local_name() == key) return a;
  }
  return std::nullopt;
}

std::optional<xml::Attribute> find_local(const xml::Event& tag, std::string_view key) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() == key) return a;
  }
  return std::nullopt;
}

// A missing attribute and one whose value cannot be decoded look the same to callers.
std::optional<std::string> decoded(const std::optional<xml::Attribute>& a) {
  if (!a) return std::nullopt;
  const auto value = a->value();
  if (!value) return std::nullopt;
  return value->str();
}

}  // namespace

std::optional<std::int64_t> parse_drawing_i64(std::string_view text) {
  return qv::base::parse_i64(text, {.allow_plus = true, .trim = qv::base::Trim::none});
}

std::optional<double> parse_drawing_f64(std::string_view text) {
  return qv::base::parse_f64(text, {.allow_plus = true, .allow_words = true, .trim = qv::base::Trim::none});
}

std::optional<std::string> attr_value(const xml::Event& tag, std::string_view key) {
  return decoded(find_any(tag, key));
}

std::optional<std::string> attr_local_value(const xml::Event& tag, std::string_view key) {
  const auto a = find_local(tag, key);
  if (!a) return std::nullopt;
  return xml::utf8_lossy(a->raw_value).str();
}

std::optional<std::int64_t> attr_i64(const xml::Event& tag, std::string_view key) {
  const auto text = attr_value(tag, key);
  if (!text) return std::nullopt;
  return parse_drawing_i64(*text);
}

std::optional<double> attr_f64(const xml::Event& tag, std::string_view key) {
  // A local part may itself hold a colon ("a:b:c"), but a key with one never matches here.
  if (key.find(':') != std::string_view::npos) return std::nullopt;
  const auto a = find_local(tag, key);
  if (!a || !xml::is_valid_utf8(a->raw_value)) return std::nullopt;
  return qv::base::parse_f64(a->raw_value,
                             {.allow_plus = true, .allow_words = true, .trim = qv::base::Trim::unicode});
}

std::optional<double> attr_local_f64(const xml::Event& tag, std::string_view key) {
  const auto text = attr_local_value(tag, key);
  if (!text) return std::nullopt;
  return parse_drawing_f64(*text);
}

bool attr_local_flag(const xml::Event& tag, std::string_view key) {
  const auto text = attr_local_value(tag, key);
  return text && (*text == "true" || *text == "1");
}

std::optional<double> attr_emu_int_pt(const xml::Event& tag, std::string_view key) {
  const auto text = attr_local_value(tag, key);
  if (!text) return std::nullopt;
  const auto emu = parse_drawing_i64(*text);
  if (!emu) return std::nullopt;
  // A point is 12700 EMU, so 25400 gives 2.0.
  return static_cast<double>(*emu) / 12700.0;
}

std::optional<double> rotation_degrees(const xml::Event& tag) {
  const auto text = attr_local_value(tag, "rot");
  if (!text) return std::nullopt;
  const auto rot = parse_drawing_f64(*text);
  if (!rot) return std::nullopt;
  // Angles come in 60000ths of a degree. fmod keeps the sign of its first operand, which is why a
  // negative remainder is lifted by a full turn: -5400000 gives -90 and then 270.
  double degrees = std::fmod(*rot / 60000.0, 360.0);
  if (degrees < 0) degrees += 360.0;
  // "inf" and "nan" give NaN here; a turn that is not finite is no turn.
  if (!std::isfinite(degrees)) return std::nullopt;
  // A whole turn counts as none too: 21600000 leaves a remainder of 0.
  if (std::fabs(degrees) <= std::numeric_limits<double>::epsilon()) return std::nullopt;
  return degrees;
}

std::int64_t line_width_emu(const xml::Event& tag) {
  const auto text = decoded(find_local(tag, "w"));
  if (!text) return 0;
  return parse_drawing_i64(*text).value_or(0);
}

std::optional<model::Rgb> hex_color_from_value(const std::optional<std::string>& text) {
  if (!text || text->size() != 6) return std::nullopt;
  // The shared hex reader lets a "+" stand in a byte pair; six digits are asked for here.
  for (const char c : *text) {
    // The cast matters because isxdigit is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return parse_hex_rgb(*text);
}

std::optional<std::string> resolve_general_ref(const xml::Event& reference) {
  if (!xml::is_valid_utf8(reference.name)) return std::nullopt;
  std::string escaped;
  escaped.reserve(reference.name.size() + 2);
  // The event carries the bare name, so the reference is put together again for xml::unescape to
  // resolve; the 2 reserved bytes are for the ampersand and the semicolon.
  escaped += '&';
  escaped += reference.name;
  escaped += ';';
  const auto text = xml::unescape(escaped);
  if (!text) return std::nullopt;
  return text->str();
}

}  // namespace kestrevane::parser::drawingml
