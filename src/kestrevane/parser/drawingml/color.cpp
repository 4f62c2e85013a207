/*
 * Turns DrawingML colour elements into RGB values and reads the fonts of a theme. A colour starts
 * from its own tag, with scheme names going through the colour map and the theme; read_color then
 * walks the child elements, collecting modifiers in a list and working out alpha on the side. The
 * list is applied in three passes: linear light, HSL, and last inversion and grey. The caller's
 * Reader is shared, so a function that takes it has to use up its element through the end tag, or
 * the caller would go on from the wrong place.
 */
#include "kestrevane/parser/drawingml/color.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/preset_colors.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/parser/system_colors.h"
#include "kestrevane/parser/text_helpers.h"

namespace kestrevane::parser::drawingml {
namespace {

std::optional<model::Rgb> lookup(const ThemeColorMap& theme, std::string_view name) {
  const auto it = theme.find(std::string(name));
  if (it == theme.end()) return std::nullopt;
  return it->second;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

std::uint8_t to_byte(double v) {
  // std::round rounds half away from zero.
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// The sRGB curve: a 0 to 255 channel becomes linear light from 0 to 1, and from_linear is the way
// back, with 1/2.4 as its exponent. Neither rounds to bytes, so a run of modifiers keeps its
// precision between steps.
double to_linear(double c) {
  const double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double from_linear(double l) {
  const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 0.4166666666666667) - 0.055;
  return s * 255.0;
}

// Out of the codes 0 to 22, these two groups leave just 12 and 13 for apply_final_pass. A new code
// has no effect until one of the passes handles it.
bool is_linear_kind(std::uint8_t kind) { return kind <= 1 || (kind >= 14 && kind <= 22); }
bool is_hsl_kind(std::uint8_t kind) { return kind >= 2 && kind <= 11; }

model::Rgb apply_linear_pass(model::Rgb base, const std::vector<ColorTransform>& transforms) {
  double channels[3] = {static_cast<double>(base.r), static_cast<double>(base.g), static_cast<double>(base.b)};
  for (const ColorTransform& t : transforms) {
    if (!is_linear_kind(t.kind)) continue;
    if (t.kind <= 1) {
      for (double& c : channels) {
        double l = to_linear(c);
        // Tint mixes towards white and shade towards black, in linear light: black with a tint of
        // 0.4 gets l = 0.6, which encodes to 203.
        l = t.kind == 0 ? l * t.value + (1.0 - t.value) : l * t.value;
        c = from_linear(l);
      }
      continue;
    }
    // red, green and blue with their Mod and Off, each on its own channel.
    double& c = channels[(t.kind - 14) / 3];
    double l = to_linear(c);
    // Kinds 14 to 22 run in threes, so the quotient picks the channel and the remainder the
    // operation: 18, greenMod, gives 4 / 3 = 1 for green and 4 % 3 = 1 for the product.
    switch ((t.kind - 14) % 3) {
      case 0: l = t.value; break;
      case 1: l *= t.value; break;
      default: l += t.value; break;
    }
    c = from_linear(clamp01(l));
  }
  return {to_byte(channels[0]), to_byte(channels[1]), to_byte(channels[2])};
}

model::Rgb rgb_from_hsl(double hue, double saturation, double lightness) {
  saturation = clamp01(saturation);
  lightness = clamp01(lightness);
  if (saturation == 0.0) {
    const std::uint8_t grey = to_byte(lightness * 255.0);
    return {grey, grey, grey};
  }
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  const double h6 = h / 60.0;
  // c2 is the spread between the strongest and the weakest channel, x the middle channel, and m
  // the amount added to all three to reach the lightness. Hue 30 with saturation 1 and lightness
  // 0.5 gives c2 = 1, x = 0.5 and m = 0, so 255, 128, 0.
  const double c2 = saturation * (1.0 - std::fabs(2.0 * lightness - 1.0));
  const double x = c2 * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
  const double m = lightness - c2 / 2.0;
  double rgb[3];
  if (h6 >= 0 && h6 < 1) {
    rgb[0] = c2, rgb[1] = x, rgb[2] = 0;
  } else if (h6 >= 1 && h6 < 2) {
    rgb[0] = x, rgb[1] = c2, rgb[2] = 0;
  } else if (h6 >= 2 && h6 < 3) {
    rgb[0] = 0, rgb[1] = c2, rgb[2] = x;
  } else if (h6 >= 3 && h6 < 4) {
    rgb[0] = 0, rgb[1] = x, rgb[2] = c2;
  } else if (h6 >= 4 && h6 < 5) {
    rgb[0] = x, rgb[1] = 0, rgb[2] = c2;
  } else {
    rgb[0] = c2, rgb[1] = 0, rgb[2] = x;
  }
  const auto channel = [&](double v) { return to_byte(clamp01(v + m) * 255.0); };
  return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

model::Rgb apply_hsl_pass(model::Rgb base, const std::vector<ColorTransform>& transforms) {
  const double r = base.r / 255.0;
  const double g = base.g / 255.0;
  const double b = base.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double chroma = max - min;
  double lightness = (max + min) / 2.0;
  double hue = 0.0;
  double saturation = 0.0;
  // A grey keeps hue and saturation at 0. The test also guards the division, since black and white
  // would make its divisor 0.
  if (chroma != 0.0) {
    saturation = chroma / (1.0 - std::fabs(2.0 * lightness - 1.0));
    double sector = 0.0;
    if (max == r) {
      // Hue is counted in sixths of the circle from red. Magenta has equal red and blue and takes
      // this branch: (0 - 1) / 1 = -1, lifted to 5, gives 300 degrees.
      sector = std::fmod((g - b) / chroma, 6.0);
      if (sector < 0) sector += 6.0;
    } else if (max == g) {
      sector = (b - r) / chroma + 2.0;
    } else {
      sector = (r - g) / chroma + 4.0;
    }
    hue = 60.0 * sector;
  }
  // Steps run in list order, and saturation and lightness are clamped after each one: lightness
  // 0.8 with lumMod 2 and lumOff -0.5 goes to 1 and then 0.5, not 1.1. Hue may run past a full
  // turn, as rgb_from_hsl wraps it.
  for (const ColorTransform& t : transforms) {
    switch (t.kind) {
      case 2: hue += t.value; break;
      case 7: hue *= t.value; break;
      case 8: hue = t.value; break;
      case 11: hue += 180.0; break;
      case 3: saturation = clamp01(saturation * t.value); break;
      case 4: saturation = clamp01(saturation + t.value); break;
      case 9: saturation = clamp01(t.value); break;
      case 5: lightness = clamp01(lightness * t.value); break;
      case 6: lightness = clamp01(lightness + t.value); break;
      case 10: lightness = clamp01(t.value); break;
      default: break;
    }
  }
  return rgb_from_hsl(hue, saturation, lightness);
}

model::Rgb apply_final_pass(model::Rgb rgb, const std::vector<ColorTransform>& transforms) {
  for (const ColorTransform& t : transforms) {
    if (t.kind == 12) {
      rgb = {static_cast<std::uint8_t>(255 - rgb.r), static_cast<std::uint8_t>(255 - rgb.g),
             static_cast<std::uint8_t>(255 - rgb.b)};
    } else if (t.kind == 13) {
      // The weights add up to 1 and apply to the encoded bytes, not to linear light: pure green
      // gives 0.59 * 255 = 150.45, so 150.
      const std::uint8_t grey = to_byte(0.3 * rgb.r + 0.59 * rgb.g + 0.11 * rgb.b);
      rgb = {grey, grey, grey};
    }
  }
  return rgb;
}

// A percentage as written: thousandths of a percent, or a number followed by "%".
std::optional<double> percentage(const xml::Event& tag, std::string_view key) {
  const auto text = attr_value(tag, key);
  return text ? parse_scale_value(*text) : std::nullopt;
}

std::optional<model::Rgb> scrgb_color(const xml::Event& tag) {
  const auto r = percentage(tag, "r");
  const auto g = percentage(tag, "g");
  const auto b = percentage(tag, "b");
  if (!r || !g || !b) return std::nullopt;
  // These channels are taken as linear light, so they need encoding: 0.5 becomes 188, not 128.
  const auto channel = [](double l) { return to_byte(from_linear(clamp01(l))); };
  return model::Rgb{channel(*r), channel(*g), channel(*b)};
}

std::optional<model::Rgb> hsl_color(const xml::Event& tag) {
  const auto hue = attr_i64(tag, "hue");
  const auto sat = percentage(tag, "sat");
  const auto lum = percentage(tag, "lum");
  if (!hue || !sat || !lum) return std::nullopt;
  return rgb_from_hsl(static_cast<double>(*hue) / 60000.0, *sat, *lum);
}

}  // namespace

std::optional<std::string_view> scheme_color_alias(std::string_view name) {
  if (name == "tx1") return "dk1";
  if (name == "bg1") return "lt1";
  if (name == "tx2") return "dk2";
  if (name == "bg2") return "lt2";
  return std::nullopt;
}

std::optional<model::Rgb> resolve_scheme_color(const ThemeColorMap& theme, const ColorMap& color_map,
                                               std::string_view name) {
  // The mapped name is tried first, then the name as written, then the alias of each. With an
  // empty map, tx1 in a theme that holds just dk1 misses both direct lookups and is found through
  // its alias.
  std::string mapped(name);
  if (!color_map.empty()) {
    const auto it = color_map.find(mapped);
    if (it != color_map.end()) mapped = it->second;
  }
  if (theme.empty()) return std::nullopt;
  if (auto c = lookup(theme, mapped)) return c;
  if (auto c = lookup(theme, name)) return c;
  if (const auto alias = scheme_color_alias(mapped)) {
    if (auto c = lookup(theme, *alias)) return c;
  }
  if (const auto alias = scheme_color_alias(name)) {
    if (auto c = lookup(theme, *alias)) return c;
  }
  return std::nullopt;
}

std::optional<model::Rgb> scheme_color_from_value(const std::optional<std::string>& value,
                                                  const ThemeColorMap& theme, const ColorMap& color_map) {
  if (!value) return std::nullopt;
  return resolve_scheme_color(theme, color_map, *value);
}

bool is_color_element(std::string_view name) {
  return name == "srgbClr" || name == "schemeClr" || name == "sysClr" || name == "prstClr" || name == "scrgbClr" ||
         name == "hslClr";
}

std::optional<model::Rgb> simple_color_from_element(const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  if (name == "srgbClr") return hex_color_from_value(attr_value(tag, "val"));
  if (name == "sysClr") {
    // lastClr is optional: without it the colour is the system colour's usual value.
    if (auto last = hex_color_from_value(attr_value(tag, "lastClr"))) return last;
    const auto value = attr_value(tag, "val");
    return value ? system_color(*value) : std::nullopt;
  }
  if (name == "prstClr") {
    const auto value = attr_value(tag, "val");
    return value ? preset_color(*value) : std::nullopt;
  }
  if (name == "scrgbClr") return scrgb_color(tag);
  if (name == "hslClr") return hsl_color(tag);
  return std::nullopt;
}

std::optional<model::Rgb> color_from_element(const xml::Event& tag, const ThemeColorMap& theme,
                                             const ColorMap& color_map) {
  if (tag.local_name() == "schemeClr") return scheme_color_from_value(attr_value(tag, "val"), theme, color_map);
  return simple_color_from_element(tag);
}

std::optional<ColorTransform> parse_color_transform(const xml::Event& tag) {
  const std::string_view name = tag.local_name();
  // The three that take no value.
  if (name == "comp") return ColorTransform{11, 0.0};
  if (name == "inv") return ColorTransform{12, 0.0};
  if (name == "gray") return ColorTransform{13, 0.0};
  // A modifier without a usable integer is dropped, and names not listed below, alpha among them,
  // also end in none, which lets read_color try its alpha names next. Percentages become fractions
  // and angles become degrees: lumMod 75000 is kind 5 with 0.75.
  const auto val = attr_i64(tag, "val");
  if (!val) return std::nullopt;
  const double v = static_cast<double>(*val);
  if (name == "tint") return ColorTransform{0, v / 100000.0};
  if (name == "shade") return ColorTransform{1, v / 100000.0};
  if (name == "hueOff") return ColorTransform{2, v / 60000.0};
  if (name == "hueMod") return ColorTransform{7, v / 100000.0};
  if (name == "hue") return ColorTransform{8, v / 60000.0};
  if (name == "satMod") return ColorTransform{3, v / 100000.0};
  if (name == "satOff") return ColorTransform{4, v / 100000.0};
  if (name == "sat") return ColorTransform{9, v / 100000.0};
  if (name == "lumMod") return ColorTransform{5, v / 100000.0};
  if (name == "lumOff") return ColorTransform{6, v / 100000.0};
  if (name == "lum") return ColorTransform{10, v / 100000.0};
  static constexpr std::string_view kChannels[] = {"red",   "redMod",   "redOff",  "green", "greenMod",
                                                   "greenOff", "blue", "blueMod", "blueOff"};
  // The place in the list sets the kind, greenMod at 4 giving 18, so the order must stay in step
  // with the arithmetic in apply_linear_pass.
  for (std::uint8_t i = 0; i < std::size(kChannels); ++i) {
    if (name == kChannels[i]) return ColorTransform{static_cast<std::uint8_t>(14 + i), v / 100000.0};
  }
  return std::nullopt;
}

// The groups run in a fixed order whatever order the file has them in: a lumMod written before a
// tint is still applied after it. List order counts only within a group. Each pass hands rounded
// bytes to the next, so leaving out the HSL pass when none of its kinds occur also spares a
// conversion.
model::Rgb apply_color_transforms(model::Rgb base, const std::vector<ColorTransform>& transforms) {
  if (transforms.empty()) return base;
  model::Rgb rgb = apply_linear_pass(base, transforms);
  const bool has_hsl =
      std::any_of(transforms.begin(), transforms.end(), [](const ColorTransform& t) { return is_hsl_kind(t.kind); });
  if (has_hsl) rgb = apply_hsl_pass(rgb, transforms);
  return apply_final_pass(rgb, transforms);
}

DrawingColor read_color(xml::Reader& reader, const xml::Event& tag, const ThemeColorMap& theme,
                        const ColorMap& color_map) {
  DrawingColor result;
  const auto base = color_from_element(tag, theme, color_map);
  // An empty element has no end tag to wait for; reading on would swallow the elements after it.
  if (!tag.is(xml::EventKind::Start)) {
    result.color = base;
    return result;
  }
  std::vector<ColorTransform> transforms;
  int depth = 1;
  while (depth > 0) {
    // Broken or cut-off input ends the loop, and the modifiers read so far still apply;
    // read_duotone returns none in the same case.
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      --depth;
      continue;
    }
    if (!event->opens()) continue;
    if (event->is(xml::EventKind::Start)) ++depth;
    const std::string_view name = event->local_name();
    if (auto t = parse_color_transform(*event)) {
      transforms.push_back(*t);
    } else if (name == "alpha") {
      const auto val = attr_i64(*event, "val");
      // A later alpha replaces what came before, and one with an unusable val clears it.
      result.alpha = val ? std::optional<double>(static_cast<double>(*val) / 100000.0) : std::nullopt;
    } else if (name == "alphaMod" || name == "alphaOff") {
      if (const auto val = attr_i64(*event, "val")) {
        const double v = static_cast<double>(*val) / 100000.0;
        // Without an earlier alpha the colour counts as opaque. Alpha 50000 followed by alphaMod
        // 50000 gives 0.5 * 0.5 = 0.25.
        const double alpha = result.alpha.value_or(1.0);
        result.alpha = std::clamp(name == "alphaMod" ? alpha * v : alpha + v, 0.0, 1.0);
      }
    }
  }
  // The children are read even when there is no base, so that the Reader moves past them; alpha is
  // then returned without a colour.
  if (base) result.color = apply_color_transforms(*base, transforms);
  return result;
}

std::optional<std::array<model::Rgb, 2>> read_duotone(xml::Reader& reader, const ThemeColorMap& theme,
                                                      const ColorMap& color_map) {
  std::vector<model::Rgb> tones;
  bool resolved = true;
  int depth = 1;
  while (depth > 0) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      --depth;
      continue;
    }
    if (!e.opens()) continue;
    // Other elements are just stepped into. A colour element does not raise the depth, because
    // read_color uses up its end tag.
    if (!is_color_element(e.local_name())) {
      if (e.is(xml::EventKind::Start)) ++depth;
      continue;
    }
    const std::optional<model::Rgb> tone = read_color(reader, e, theme, color_map).color;
    // An unresolved tone is remembered instead of returned at once, so that the rest of the
    // duotone is still consumed.
    if (tone) tones.push_back(*tone);
    else resolved = false;
  }
  if (!resolved || tones.size() != 2) return std::nullopt;
  return std::array<model::Rgb, 2>{tones[0], tones[1]};
}

std::vector<model::Rgb> theme_accent_colors(const ThemeColorMap& theme) {
  std::vector<model::Rgb> accents;
  for (unsigned n = 1; n <= 6; ++n) {
    const auto c = theme_accent_color(theme, n);
    // All or nothing keeps accent n at index n - 1.
    if (!c) return {};
    accents.push_back(*c);
  }
  return accents;
}

ThemeFonts read_theme_fonts(std::string_view theme_xml) {
  ThemeFonts fonts;
  xml::Reader reader(theme_xml);
  // Set by a start tag and cleared by its end tag, these flags tell which group a latin, ea or cs
  // element belongs to; outside both groups it is skipped.
  bool in_major = false;
  bool in_minor = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::Start) || event->is(xml::EventKind::End)) {
      const bool open = event->is(xml::EventKind::Start);
      if (name == "majorFont") in_major = open;
      if (name == "minorFont") in_minor = open;
      continue;
    }
    if (!event->is(xml::EventKind::Empty) || (name != "latin" && name != "ea" && name != "cs")) continue;
    if (!in_major && !in_minor) continue;
    auto typeface = attr_value(*event, "typeface");
    if (typeface && typeface->empty()) typeface.reset();
    if (!typeface) continue;
    auto& slot = name == "latin" ? (in_major ? fonts.major : fonts.minor)
                 : name == "ea"  ? (in_major ? fonts.major_east_asian : fonts.minor_east_asian)
                                 : (in_major ? fonts.major_complex : fonts.minor_complex);
    // A filled slot is kept, so the first usable typeface wins. Empty ones were dropped above and
    // do not take the slot.
    if (!slot) slot = bounded_family_name(std::move(typeface));
  }
  return fonts;
}

}  // namespace kestrevane::parser::drawingml
