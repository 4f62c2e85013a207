/*
 * Builds .docx packages in memory for layout tests, as a map from part path to bytes, and draws
 * the small PNGs they show. The image functions make filtered RGB rows, which are wrapped as
 * stored deflate data and framed as PNG chunks. The fragment functions return bare
 * WordprocessingML strings that a test joins into a body. placed_package then puts body, styles,
 * numbering, stories and pictures over a base package, gathering relationships and content types
 * as it goes and writing both once every part is known.
 */
#include "word_places_fixture.h"

namespace kestrevane::parser::docx::testing {

namespace {

constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Ends in a slash because relationship() appends the bare type: "image" gives
// ".../relationships/image".
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Appends the value most significant byte first, the order PNG fields and the zlib checksum need:
// 40 becomes 00 00 00 28.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC-32 that PNG prescribes: reflected polynomial, register starting at all ones, result
// complemented. It works bit by bit without a table, which is enough for small test images.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The type must point to at least four characters. The length counts the data alone, while the
// checksum covers type and data, hence the joined copy. An empty IEND is therefore length 0, the
// four letters, then AE 42 60 82.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_u32(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored blocks: no compressor needed.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  // The two bytes of the zlib header, read as one big-endian number, must divide by 31: 0x7801 is
  // 30721, or 31 × 991.
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // A do-while, so that empty input still yields one final block; a deflate stream without one is
  // invalid.
  do {
    // A stored block's length field has 16 bits, so longer input is split: 70000 bytes become
    // blocks of 65535 and 4465.
    const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + size == raw.size();
    // The low bit marks the last block and the next two, left zero, say "stored". The rest of the
    // byte is padding, since the length starts on a byte boundary.
    out.push_back(last ? 1 : 0);
    // The length and then its complement, low byte first, unlike the checksum at the end. A block
    // of 4465 (0x1171) bytes writes 71 11 8E EE.
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(~size & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  // Adler-32 runs over the raw bytes, not the block headers. A single zero byte leaves a = 1 and b
  // = 1, written as 00 01 00 01.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_u32(out, (b << 16) | a);
  return out;
}

std::string rels_part(const std::string& relationships) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationships + "</Relationships>";
}

// The strings go into the attributes unescaped, so they must already be valid there. The target is
// relative to the folder of the part that owns the relationship.
std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

// "header1.xml" gives "header1"; a name without a dot comes back whole, because substr accepts
// npos as its length.
std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// The styles Word writes for a blank document, with the header, footer, list and table
// styles that its galleries add.
std::string word_styles() {
  const auto paragraph_style = [](const std::string& id, const std::string& name, const std::string& ppr) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
           "\"/><w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr>" + ppr +
           "</w:pPr></w:style>";
  };
  // Positions are in twips. The right tab at 9360 is the text width section() leaves (12240 less
  // two margins of 1440), and the centre tab is half of it; change them together.
  const std::string header_tabs =
      "<w:tabs><w:tab w:val=\"center\" w:pos=\"4680\"/><w:tab w:val=\"right\" w:pos=\"9360\"/></w:tabs>"
      "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // w:sz counts half points, so the default text is 11 pt. The default spacing is 8 pt after (160
  // twips) and 259/240 of a line; TableGrid sets both back to 0 and a single line.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"") + kWordMain +
         "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorHAnsi\" "
         "w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/><w:kern w:val=\"2\"/><w:sz w:val=\"22\"/><w:szCs "
         "w:val=\"22\"/><w:lang w:val=\"en-US\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
         "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/><w:qFormat/></w:style>" +
         paragraph_style("Header", "header", header_tabs) + paragraph_style("Footer", "footer", header_tabs) +
         paragraph_style("ListParagraph", "List Paragraph", "<w:ind w:left=\"720\"/><w:contextualSpacing/>") +
         "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\"><w:name w:val=\"Default "
         "Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
         "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
         "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" "
         "w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
         "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
         "</w:style><w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn "
         "w:val=\"TableNormal\"/><w:uiPriority w:val=\"39\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
         "w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
         "w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:bottom "
         "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" "
         "w:space=\"0\" w:color=\"auto\"/><w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders></w:tblPr>"
         "</w:style></w:styles>";
}

// Word's bullet list (numId 1) and its numbered list (numId 2), nine levels each.
std::string word_numbering() {
  // Bullets and their fonts pair by index and repeat every three levels, so the arrays must keep
  // the same order and length.
  static const char* const kBullets[] = {"\xEF\x82\xB7", "o", "\xEF\x82\xA7"};
  static const char* const kBulletFonts[] = {"Symbol", "Courier New", "Wingdings"};
  static const char* const kFormats[] = {"decimal", "lowerLetter", "lowerRoman"};
  std::string bullets;
  std::string numbers;
  for (int i = 0; i < 9; ++i) {
    const std::string level = std::to_string(i);
    // Each level sits half an inch further in: level 0 at 720 twips, level 8 at 6480. The marker
    // hangs 360 twips to the left of that.
    const std::string indent = "<w:pPr><w:ind w:left=\"" + std::to_string(720 * (i + 1)) + "\" w:hanging=\"360\"/></w:pPr>";
    bullets += "<w:lvl w:ilvl=\"" + level + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"" +
               kBullets[i % 3] + "\"/><w:lvlJc w:val=\"left\"/>" + indent + "<w:rPr><w:rFonts w:ascii=\"" +
               kBulletFonts[i % 3] + "\" w:hAnsi=\"" + kBulletFonts[i % 3] + "\" w:hint=\"default\"/></w:rPr></w:lvl>";
    // w:ilvl counts from 0 but the placeholder in w:lvlText from 1, so level 2 uses "%3." and
    // shows its own number alone, without its parents'.
    numbers += "<w:lvl w:ilvl=\"" + level + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + kFormats[i % 3] +
               "\"/><w:lvlText w:val=\"%" + std::to_string(i + 1) + ".\"/><w:lvlJc w:val=\"left\"/>" + indent + "</w:lvl>";
  }
  // The schema wants every w:abstractNum before the first w:num, so both lists are defined before
  // the numIds that point at them.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"") + kWordMain +
         "\"><w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>" + bullets +
         "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"hybridMultilevel\"/>" +
         numbers +
         "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\">"
         "<w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
}

// Adds one header or footer with its pictures. `kind` names both the relationship type and the
// content type, `root` the XML element. `document_rels` and `types` are only appended to here; the
// caller must write them into the package afterwards.
void add_story(Parts& parts, std::string& document_rels, std::string& types, const StoryPart& story,
               const char* kind, const char* root) {
  document_rels += relationship("rId" + stem(story.name), kind, story.name);
  types += std::string("<Override PartName=\"/word/") + story.name +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." + kind + "+xml\"/>";
  // Nothing separates the root's name from kDrawingRootNamespaces, so that constant has to bring
  // its own leading space.
  parts["word/" + story.name] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") +
                                root + kDrawingRootNamespaces + ">" + story.content + "</w:" + root + ">";
  // Relationship ids are looked up in the part that uses them, so a story's pictures need a
  // relationships part of its own; document.xml's would not serve them.
  std::string own;
  for (const auto& [id, png] : story.pictures) {
    // The story's name in the file name keeps two stories that use the same id apart:
    // "header1-rIdLogo.png" and "footer1-rIdLogo.png".
    const std::string file = stem(story.name) + "-" + id + ".png";
    own += relationship(id, "image", "media/" + file);
    parts["word/media/" + file] = std::string(png.begin(), png.end());
  }
  if (!own.empty()) parts["word/_rels/" + story.name + ".rels"] = rels_part(own);
}

// An 8-bit RGB PNG of rows already filtered (each led by its filter byte).
std::vector<std::uint8_t> rgb_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlacing. With the two sizes this makes the 13 bytes IHDR must have.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", zlib_stored(raw));
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::vector<std::uint8_t> flat_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b) {
  return halves_png(width, height, {r, g, b}, {r, g, b});
}

std::vector<std::uint8_t> halves_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> left,
                                     std::array<std::uint8_t, 3> right) {
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Filter type 0, "none": the row's samples stand as they are.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) {
      // The division rounds down, so an odd width gives the extra column to the right: 5 pixels
      // split into 2 and 3, and a width of 1 is all `right`.
      const std::array<std::uint8_t, 3>& colour = x < width / 2 ? left : right;
      raw.insert(raw.end(), colour.begin(), colour.end());
    }
  }
  return rgb_png(width, height, raw);
}

std::vector<std::uint8_t> top_band_png(std::uint32_t width, std::uint32_t height, std::uint32_t band,
                                       std::array<std::uint8_t, 3> top, std::array<std::uint8_t, 3> rest) {
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    // A band of 0 leaves the whole image in `rest`; one of at least `height` fills it with `top`.
    const std::array<std::uint8_t, 3>& colour = y < band ? top : rest;
    for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), colour.begin(), colour.end());
  }
  return rgb_png(width, height, raw);
}

// The fragment uses the w, wp and r prefixes without declaring them, so it must stand in a part
// whose root does. `rid` must be a picture id of that same part.
std::string inline_picture(const std::string& rid, long cx, long cy, int id, const std::string& line) {
  // Used for both the space reserved in the line and the picture's own extent, which keeps the two
  // equal. At 12700 EMU per point, 72 pt is 914400.
  const std::string size = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
  const std::string n = std::to_string(id);
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + size +
         "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + n + "\" name=\"Picture " + n +
         "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks " + kDrawingMainNamespace +
         " noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic " + kDrawingMainNamespace +
         "><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
         n + "\" name=\"picture" + n + ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
         rid + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext " + size + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + line +
         "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// `num_id` picks a list from word_numbering(), 1 for bullets or 2 for numbers, and `level` counts
// from 0 to 8.
std::string list_item(const std::string& text, int num_id, int level) {
  return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
         "\"/><w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr></w:pPr>" + text_run(text) + "</w:p>";
}

// Children of w:sectPr have a fixed order: `references` must come first, and `more` is for
// elements that belong between w:pgMar and w:cols, such as w:pgNumType.
std::string section(const std::string& references, const std::string& more) {
  return "<w:sectPr>" + references +
         "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>" +
         more + "<w:cols w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";
}

Parts placed_package(const PlacedDocument& document) {
  Parts parts = word_package("");
  parts["word/document.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document") +
                               kDrawingRootNamespaces + "><w:body>" + document.body + "</w:body></w:document>";
  parts["word/styles.xml"] = word_styles();
  parts["word/numbering.xml"] = word_numbering();
  parts["word/theme/theme1.xml"] = office_theme();
  // These replace the document's relationships as a whole, so rId1 to rId4 are taken and a test's
  // picture ids must differ from them. settings.xml is related here but not written, so it has to
  // come from word_package.
  std::string rels = relationship("rId1", "styles", "styles.xml") + relationship("rId2", "numbering", "numbering.xml") +
                     relationship("rId3", "settings", "settings.xml") + relationship("rId4", "theme", "theme/theme1.xml");
  std::string types =
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/numbering.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  for (const StoryPart& header : document.headers) add_story(parts, rels, types, header, "header", "hdr");
  for (const StoryPart& footer : document.footers) add_story(parts, rels, types, footer, "footer", "ftr");
  for (const auto& [id, png] : document.pictures) {
    rels += relationship(id, "image", "media/document-" + id + ".png");
    // Built from the iterator range so that zero bytes inside the PNG survive.
    parts["word/media/document-" + id + ".png"] = std::string(png.begin(), png.end());
  }
  // Has to follow the loops above, which still add to `rels` and `types`.
  parts["word/_rels/document.xml.rels"] = rels_part(rels);
  std::string& content_types = parts["[Content_Types].xml"];
  // The entries must land inside the root element. If the base had no closing tag, rfind would
  // return npos and insert would throw std::out_of_range.
  content_types.insert(content_types.rfind("</Types>"), types);
  return parts;
}

}  // namespace kestrevane::parser::docx::testing
