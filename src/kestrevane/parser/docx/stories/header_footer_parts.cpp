/*
 * Converts every header and footer part that the main document's relationships name, and files the
 * results under their relationship ids. The relationships are first sorted into two id-to-path
 * maps, then one lambda takes the headers and after them the footers through the same steps: part
 * text, the part's own pictures, parsed children, converted content. A part that fails a step gets
 * no entry, so an id may be missing from the result.
 */
#include "kestrevane/parser/docx/stories/header_footer_parts.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/stories/header_footer_content.h"
#include "kestrevane/parser/docx/walk/media_pictures.h"
#include "kestrevane/parser/package_parts.h"

namespace kestrevane::parser::docx::inline stories {

namespace {

// The pictures of a part's own relationships, made ready for the engine, by relationship id.
std::map<std::string, model::Image> read_part_images(const OpenedPackage& package, const std::string& part,
                                                     std::vector<ConversionWarning>& warnings) {
  std::map<std::string, model::Image> images;
  if (part.find('/') == std::string::npos) return images;
  for (const Relationship& relationship : package.relationships(part)) {
    // Matching only the ending accepts both the transitional and the strict form of the
    // relationship type.
    if (!relationship.rel_type || !std::string_view(*relationship.rel_type).ends_with("/image")) continue;
    // Relationship ids and targets belong to one part: the same id in two headers can mean two
    // different pictures.
    const std::string path = resolve_part_target(part, relationship.target);
    auto bytes = package.archive().read_bytes(path, kMaxPartBytes);
    if (!bytes || bytes->empty()) continue;
    if (auto image = decode_media_picture(*bytes, path, warnings)) {
      images.insert_or_assign(relationship.id, std::move(*image));
    }
  }
  return images;
}

}  // namespace

void collect_headers_footers(const OpenedPackage& package, const ConversionTables& tables, HeaderFooterMap& headers,
                             HeaderFooterMap& footers, std::vector<ConversionWarning>& warnings) {
  // Sorted maps give the byte order, in which "rId10" comes before "rId2".
  std::map<std::string, std::string> header_parts;
  std::map<std::string, std::string> footer_parts;
  for (const Relationship& relationship : package.relationships("word/document.xml")) {
    if (!relationship.rel_type) continue;
    const std::string_view type = *relationship.rel_type;
    // Both "/word/header1.xml" and "header1.xml" become "word/header1.xml".
    const std::string path = relationship.target.starts_with('/') ? relationship.target.substr(1)
                                                                  : "word/" + relationship.target;
    if (type.ends_with("/header")) header_parts.insert_or_assign(relationship.id, path);
    if (type.ends_with("/footer")) footer_parts.insert_or_assign(relationship.id, path);
  }
  const auto& styles_xml = package.part_text("word/styles.xml");
  const auto& theme_xml = package.part_text("word/theme/theme1.xml");
  const auto convert = [&](const std::map<std::string, std::string>& parts, HeaderFooterMap& out) {
    for (const auto& [id, path] : parts) {
      const auto& text = package.part_text(path);
      if (!text) continue;
      // Must outlive the conversion below, which reaches these pictures through a pointer.
      const std::map<std::string, model::Image> images = read_part_images(package, path, warnings);
      auto children = read_docx_header_footer(*text, tables.faces);
      if (!children) continue;
      // The copy keeps the caller's tables unchanged while the picture map differs from part to
      // part.
      ConversionTables part_tables = tables;
      part_tables.images = &images;
      if (auto content = convert_header_footer_part(*children, part_tables, *text, styles_xml ? &*styles_xml : nullptr,
                                                    theme_xml ? &*theme_xml : nullptr)) {
        out.insert_or_assign(id, std::move(*content));
      }
    }
  };
  convert(header_parts, headers);
  convert(footer_parts, footers);
}

}  // namespace kestrevane::parser::docx::stories
