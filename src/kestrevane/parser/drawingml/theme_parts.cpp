#include "kestrevane/parser/drawingml/theme_parts.h"

#include "image/decode.h"
#include "image/limits.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {

std::vector<std::string> collect_style_list_items(std::string_view theme_xml, std::string_view list_name) {
  std::vector<std::string> items;
  xml::Reader reader(theme_xml);
  bool in_list = false;
  std::size_t depth = 0;
  std::size_t item_start = 0;
  std::size_t previous_end = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::size_t after = reader.position();
    if (!in_list) {
      if (e.is(xml::EventKind::Start) && e.local_name() == list_name) in_list = true;
      else if (e.is(xml::EventKind::Empty) && e.local_name() == list_name) break;  // the first one is empty
    } else if (e.is(xml::EventKind::Start)) {
      if (depth == 0) item_start = previous_end;
      ++depth;
    } else if (e.is(xml::EventKind::Empty) && depth == 0) {
      items.emplace_back(theme_xml.substr(previous_end, after - previous_end));
    } else if (e.is(xml::EventKind::End)) {
      if (depth == 0) break;  // the list's own end
      if (depth == 1) items.emplace_back(theme_xml.substr(item_start, after - item_start));
      --depth;
    }
    previous_end = after;
  }
  return items;
}

std::unordered_map<std::string, IndexedRelationship> index_relationships(std::string_view rels_xml) {
  std::unordered_map<std::string, IndexedRelationship> map;
  for (auto& rel : parse_relationships(rels_xml))
    map.insert_or_assign(rel.id, IndexedRelationship{std::move(rel.target), std::move(rel.rel_type)});
  return map;
}

ImageKind image_kind_from_extension(std::string_view name) {
  if (name.size() < 4) return kUnknownImageKind;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view n = lower;
  if (n.ends_with(".png")) return 0;
  if (n.ends_with(".jpg") || n.ends_with(".jpeg")) return 1;
  if (n.ends_with(".gif")) return 2;
  if (n.ends_with(".bmp")) return 3;
  if (n.ends_with(".tiff") || n.ends_with(".tif")) return 4;
  if (n.ends_with(".svg")) return 5;
  return kUnknownImageKind;
}

ImageKind sniff_image_kind(std::span<const std::uint8_t> bytes) {
  namespace image = qv::image;
  const auto format = image::sniff_format(bytes);
  if (!format) return kUnknownImageKind;
  ImageKind kind = kUnknownImageKind;
  switch (*format) {
    case image::ImageFormat::Png: kind = 0; break;
    case image::ImageFormat::Jpeg: kind = 1; break;
    case image::ImageFormat::Gif: kind = 2; break;
    case image::ImageFormat::Bmp: kind = 3; break;
    case image::ImageFormat::Tiff: kind = 4; break;
    default: return kUnknownImageKind;
  }
  // A header may declare far more pixels than the file could ever hold.
  const auto size = image::read_image_size(bytes, *format);
  if (!size || !image::check_image_dimensions(size->width, size->height)) return kUnknownImageKind;
  if (!image::decode_image(bytes, *format)) return kUnknownImageKind;
  return kind;
}

}  // namespace kestrevane::parser
