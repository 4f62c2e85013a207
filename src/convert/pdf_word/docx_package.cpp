/*
 * Writes the XML of a Word document and packs it as a zip. The run, picture and section functions
 * return fragments; a caller joins them into a body, which write_docx_package wraps and stores
 * with its relationships and media. Pictures are tied together by number alone: the `n` given to
 * write_picture_anchor must be the 1-based place of that picture in the media list.
 */
#include "convert/pdf_word/docx_package.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"
#include "base/xml_escape.h"
#include "convert/pdf_word/text_layout.h"
#include "convert/pdf_word/word_units.h"

namespace qv::convert::pdf_word {
namespace {

// The content types come in three pieces so that the picture defaults can be slotted in before the
// override.
constexpr std::string_view kContentTypesOpen =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)";
// Covers the two extensions make_media_entry can give; a media file with another would have no
// declared type.
constexpr std::string_view kPictureDefaults =
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Default Extension="jpg" ContentType="image/jpeg"/>)";
constexpr std::string_view kContentTypesClose =
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kPackageRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/></Relationships>)";

// Leaves the document and body elements open for write_docx_package to close. The `a` and `pic`
// prefixes are missing here because each picture anchor declares its own.
constexpr std::string_view kDocumentOpen =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>)";

// Six hex digits and the closing zero fit the buffer: 255, 128, 0 gives FF8000.
std::string hex_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
  return text;
}

// Brings its own quotes, so callers write the attribute name and equals sign only.
std::string quoted(std::int64_t value) { return "\"" + std::to_string(value) + "\""; }

}  // namespace

MediaEntry make_media_entry(Bytes bytes) {
  // JPEG data starts with FF D8. Everything else, empty data included, is labelled png, so callers
  // must pass one of the two formats.
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  return {jpeg ? "jpg" : "png", std::move(bytes)};
}

std::string xml_safe(std::string_view text) {
  // Text of plain ASCII without control characters needs no filtering and is returned as it is; a
  // tab or an accented letter takes the longer way.
  if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80; })) {
    return std::string(text);
  }
  std::string out;
  for (const char32_t c : base::utf8_code_points(text)) {
    // These are the characters XML 1.0 permits. Others are dropped because escaping can't make
    // them legal, and one of them would make the whole part unreadable: U+0001 goes, a tab stays.
    const bool allowed = c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (allowed) base::append_utf8(out, c);
  }
  return out;
}

// Returns a whole run, properties first. The schema fixes the order of the property elements, so a
// new one has to go in at its proper place, not at the end.
std::string write_run_properties(const TextPiece& piece) {
  std::string props;
  if (!piece.family.empty()) {
    // Filtered first, then escaped with quotes, since the name lands inside attribute values.
    const std::string f = base::escape_xml(xml_safe(piece.family), {.quote = true});
    props += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f + "\" w:eastAsia=\"" + f + "\"/>";
  }
  if (piece.bold != 0) props += "<w:b/>";
  if (piece.italic != 0) props += "<w:i/>";
  // Black is left out, so such text takes the document's default colour.
  if (piece.r != 0 || piece.g != 0 || piece.b != 0) props += "<w:color w:val=\"" + hex_colour(piece.r, piece.g, piece.b) + "\"/>";
  // Word counts the position in half points: a rise of 1.5 gives 3. A rise that rounds to 0 writes
  // no element.
  if (const std::int64_t rise = std::clamp<std::int64_t>(round_length(piece.rise * 2.0), -3000, 3000); rise != 0) {
    props += "<w:position w:val=" + quoted(rise) + "/>";
  }
  // Also in half points, so 10.5 gives 21. The lower bound of 2 keeps tiny text from getting size
  // 0.
  const std::int64_t half_points = std::clamp<std::int64_t>(round_length(piece.size * 2.0), 2, 3000);
  props += "<w:sz w:val=" + quoted(half_points) + "/><w:szCs w:val=" + quoted(half_points) + "/>";
  if (piece.shading.shaded) {
    props += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
             hex_colour(piece.shading.r, piece.shading.g, piece.shading.b) + "\"/>";
  }
  std::string content;
  const std::string text = xml_safe(piece.text);
  std::size_t start = 0;
  // Tabs become elements of their own: "a", tab, "b" gives text, tab, text. Empty segments write
  // nothing, so two tabs in a row give just two tab elements.
  for (;;) {
    const std::size_t tab = text.find('\t', start);
    const std::string_view segment = std::string_view(text).substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    // Without the preserve mark, spaces at the ends of a segment could be lost.
    if (!segment.empty()) content += "<w:t xml:space=\"preserve\">" + base::escape_xml(segment) + "</w:t>";
    if (tab == std::string::npos) break;
    content += "<w:tab/>";
    start = tab + 1;
  }
  return "<w:r><w:rPr>" + props + "</w:rPr>" + content + "</w:r>";
}

std::string write_picture_anchor(const PictureItem& item, std::uint32_t n) {
  const std::string id = std::to_string(n);
  // Used twice below, for the anchor's extent and for the shape's own size, which have to agree.
  const std::string cx = quoted(emu(item.x1 - item.x0));
  const std::string cy = quoted(emu(item.y1 - item.y0));
  std::string out;
  // The number doubles as stacking order, so a later picture lies above an earlier one on the same
  // side of the text.
  out += "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"" + id +
         "\" behindDoc=\"" + (item.behind ? "1" : "0") +
         "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">";
  out += "<wp:simplePos x=\"0\" y=\"0\"/>";
  out += "<wp:positionH relativeFrom=\"page\"><wp:posOffset>" + std::to_string(emu(item.x0)) + "</wp:posOffset></wp:positionH>";
  out += "<wp:positionV relativeFrom=\"page\"><wp:posOffset>" + std::to_string(emu(item.y0)) + "</wp:posOffset></wp:positionV>";
  out += "<wp:extent cx=" + cx + " cy=" + cy + "/>";
  out += "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>";
  out += "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/><wp:cNvGraphicFramePr/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"img" + id + "\"/><pic:cNvPicPr/></pic:nvPicPr>";
  // Must match the relationship Id that write_docx_package builds for the same number.
  out += "<pic:blipFill><a:blip r:embed=\"rIdImg" + id + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=" + cx + " cy=" + cy +
         "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  out += "</pic:pic></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
  return out;
}

std::string section_properties(double width, double height) {
  // With all margins at zero the text area is the whole page.
  return "<w:sectPr><w:pgSz w:w=" + quoted(twips(width)) + " w:h=" + quoted(twips(height)) +
         "/><w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" w:footer=\"0\" "
         "w:gutter=\"0\"/></w:sectPr>";
}

base::Result<void> add_package_part(zip::Writer& writer, std::string_view name, std::string_view bytes) {
  zip::WriteOptions options;
  options.level = 6;
  return writer.add(name, bytes, options);
}

base::Result<void> add_package_part(zip::Writer& writer, std::string_view name, const Bytes& bytes) {
  zip::WriteOptions options;
  options.level = 6;
  return writer.add(name, std::span<const std::uint8_t>(bytes), options);
}

base::Result<Bytes> finish_package(zip::Writer& writer) { return writer.finish(); }

base::Result<void> add_package_frame(zip::Writer& writer, PackageMedia media) {
  const std::string declaration(kXmlDeclaration);
  std::string types = declaration + std::string(kContentTypesOpen);
  // A caller without pictures gets the same frame minus the image types; the document part itself
  // is left for the caller to add.
  if (media == PackageMedia::pictures) types += kPictureDefaults;
  types += kContentTypesClose;
  if (auto r = add_package_part(writer, "[Content_Types].xml", types); !r) return r;
  return add_package_part(writer, "_rels/.rels", declaration + std::string(kPackageRels));
}

base::Result<Bytes> write_docx_package(std::string_view body, std::string_view section, const std::vector<MediaEntry>& media) {
  zip::Writer writer;
  if (auto r = add_package_frame(writer, PackageMedia::pictures); !r) return std::move(r).take_error();
  const std::string declaration(kXmlDeclaration);
  std::string document = declaration + std::string(kDocumentOpen);
  document += body;
  // The section properties must be the last child of the body.
  document += section;
  document += "</w:body></w:document>";
  if (auto r = add_package_part(writer, "word/document.xml", document); !r) return std::move(r).take_error();
  std::string rels = declaration + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (std::size_t i = 0; i < media.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // The target is relative to the word folder and has to equal the name the media loop below
    // gives the file.
    rels += "<Relationship Id=\"rIdImg" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/img" + n +
            "." + media[i].extension + "\"/>";
  }
  if (media.empty()) {
    // The string still ends with the opening tag here, so a slash put before its last character
    // closes the element.
    rels.insert(rels.size() - 1, "/");  // an empty element in the short form
  } else {
    rels += "</Relationships>";
  }
  if (auto r = add_package_part(writer, "word/_rels/document.xml.rels", rels); !r) return std::move(r).take_error();
  for (std::size_t i = 0; i < media.size(); ++i) {
    const std::string name = "word/media/img" + std::to_string(i + 1) + "." + media[i].extension;
    // Pictures are compressed already: deflating them again cost time for a few bytes.
    zip::WriteOptions stored;
    stored.level = 0;
    if (auto r = writer.add(name, std::span<const std::uint8_t>(media[i].bytes), stored); !r) {
      return std::move(r).take_error();
    }
  }
  return finish_package(writer);
}

}  // namespace qv::convert::pdf_word
