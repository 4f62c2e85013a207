/*
 * Reads the font table into declarations and derives two lookups from them.
 * read_docx_font_declarations fetches the part and read_docx_font_table parses it; the resulting
 * list feeds docx_face_names, which picks substitute names, and docx_generic_classes, which picks
 * fallback classes. Neither lookup depends on the other.
 */
#include "kestrevane/parser/docx/package/font_table.h"

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline package {

namespace {

bool word_has_face(std::string_view family) {
  return fonts::is_known_office_family(family) || drawingml::symbol_font_text(family, "").has_value();
}

}  // namespace

std::vector<DocxFontDeclaration> read_docx_font_table(std::string_view text) {
  std::vector<DocxFontDeclaration> declarations;
  xml::Reader reader(text);
  std::size_t depth = 0;
  std::size_t font_depth = 0;  // of a font element's children; 0 outside one
  while (true) {
    auto event = reader.next();
    // A read error ends the loop like the end of the text, and the declarations read so far are
    // returned.
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      // Tested before the depth drops. With the root at depth 0 a font sits at 1 and its children
      // at 2, so its end tag arrives while depth is 2, and a child's own end tag arrives at 3.
      if (font_depth != 0 && depth == font_depth) font_depth = 0;
      if (depth > 0) --depth;
      continue;
    }
    if (!event->opens()) continue;
    const std::string_view name = event->local_name();
    if (name == "font") {
      DocxFontDeclaration& font = declarations.emplace_back();
      // A font without a name is still added, with an empty one.
      font.name = bounded_family_name(std::string_view(attr_value(*event, "name").value_or("")));
      if (event->is(xml::EventKind::Start)) font_depth = depth + 1;
    } else if (font_depth != 0 && depth == font_depth && !declarations.empty()) {
      if (name == "altName") {
        if (auto value = attr_value(*event, "val")) {
          declarations.back().alt_name = bounded_family_name(std::string_view(*value));
        }
      } else if (name == "family") {
        declarations.back().family = attr_value(*event, "val");
      } else if (name == "pitch") {
        declarations.back().pitch = attr_value(*event, "val");
      } else if (name == "charset") {
        const auto value = attr_value(*event, "val");  // hexadecimal, "80"
        // Read as base 16, so "80" gives 128; a value that does not parse leaves the character set
        // unset.
        if (value) declarations.back().charset = qv::base::parse_u8(*value, {.allow_plus = false, .radix = 16});
      } else if (name.starts_with("embed")) {
        declarations.back().embedded = true;
      }
    }
    if (event->is(xml::EventKind::Start)) ++depth;
  }
  return declarations;
}

DocxFaceNames docx_face_names(const std::vector<DocxFontDeclaration>& declarations) {
  DocxFaceNames faces;
  for (const DocxFontDeclaration& font : declarations) {
    // An embedded face is available under its own name, so it needs no alternate.
    if (!font.alt_name || font.embedded) continue;
    const std::string_view name = qv::base::trim_white_space(font.name);
    const std::string_view alternate = qv::base::trim_white_space(*font.alt_name);
    if (name.empty() || alternate.empty() || fonts::equal_ignoring_ascii_case(name, alternate)) continue;
    // A substitution needs both conditions: the declared name has no known face and the alternate
    // has one. Otherwise the declared name stands.
    if (word_has_face(name) || !word_has_face(alternate)) continue;
    faces.emplace(fonts::family_key(name), std::string(alternate));
  }
  return faces;
}

std::vector<DocxFontDeclaration> read_docx_font_declarations(const OpenedPackage& package) {
  const std::optional<std::string>& text = package.part_text("word/fontTable.xml");
  if (!text) return {};
  return read_docx_font_table(*text);
}

std::map<std::string, std::uint64_t> docx_generic_classes(const std::vector<DocxFontDeclaration>& declarations) {
  std::map<std::string, std::uint64_t> classes;
  for (const DocxFontDeclaration& font : declarations) {
    const std::string key = fonts::family_key(font.name);
    if (key.empty()) continue;
    std::optional<std::uint64_t> found;
    // Fixed pitch is tested first and outranks the family, so a "roman" font with fixed pitch gets
    // 2, not 0.
    if (font.pitch == "fixed" || font.family == "modern") found = 2;
    else if (font.family == "roman") found = 0;
    else if (font.family == "swiss") found = 1;
    // A character set alone is worth an entry, with the class marked unknown; a font with neither
    // gets none.
    if (found || font.charset) {
      // emplace keeps an existing entry, so the first declaration of a name that yields one wins
      // over later ones.
      classes.emplace(key, fonts::generic_class_entry(found.value_or(fonts::kUnknownGenericClass), font.charset));
    }
  }
  return classes;
}

}  // namespace kestrevane::parser::docx::package
