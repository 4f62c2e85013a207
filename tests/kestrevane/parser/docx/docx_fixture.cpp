/*
 * Builds small DOCX packages in memory from text, so that reader tests need no files on disk. A
 * test wraps paragraph markup with para, hands the body to word_package for a full set of parts,
 * edits that map where the case calls for it, and passes it to zip_parts for the bytes to parse.
 * Text goes into the markup unescaped, which lets a test write entities, section properties or
 * broken tags on purpose. Several tests assert values fixed here, so a changed size, spacing,
 * title or font shows up as a failure there.
 */
#include "docx_fixture.h"

#include <stdexcept>

#include "zip/writer.h"

namespace kestrevane::parser::docx::testing {

namespace {

// The document, styles, settings and numbering roots share this namespace, so the w prefix means
// the same in each of those parts.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

}  // namespace

// Parts is a std::map, so entries are written in byte order of their names whatever order the test
// added them in: the content types part, starting with a bracket, comes ahead of those starting
// with an underscore or a lower-case letter. A refused entry or a failed finish throws, which
// fails the test at its setup instead of as a puzzling parse error.
std::vector<std::uint8_t> zip_parts(const Parts& parts) {
  qv::zip::Writer writer;
  for (const auto& [name, text] : parts) {
    if (!writer.add(name, std::string_view(text))) throw std::runtime_error("zip add");
  }
  auto bytes = writer.finish();
  if (!bytes) throw std::runtime_error("zip finish");
  return std::move(bytes).value();
}

// Only the w and r prefixes are declared on the root; the equation tests declare their math prefix
// on the element itself. The body is pasted in as it stands, and the malformed-document test
// relies on that to get a wrong closing tag through.
std::string document_xml(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") + kW +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" + body +
         "</w:body></w:document>";
}

// Empty text writes no run at all, so a call with section properties and no text gives a paragraph
// that holds nothing but its section break. The properties are the inner markup; the wrapping
// element is added here.
std::string para(const std::string& text, const std::string& ppr) {
  std::string out = "<w:p>";
  if (!ppr.empty()) out += "<w:pPr>" + ppr + "</w:pPr>";
  if (!text.empty()) out += "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  return out + "</w:p>";
}

// Returned as an editable map instead of zipped bytes, so a test can erase a part, replace one or
// add relationships before it calls zip_parts.
Parts word_package(const std::string& body) {
  Parts parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  // rId1 and rId9 are taken; a test that adds relationships needs other ids and inserts them
  // before the closing tag. The hyperlink test resolves rId9.
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId9\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"https://example.com/\" TargetMode=\"External\"/></Relationships>";
  // Sizes are in half-points and spacing in twentieths of a point: 22 gives 11 pt body text, 32
  // gives 16 pt headings and 160 gives 8 pt after a paragraph.
  parts["word/styles.xml"] = std::string("<?xml version=\"1.0\"?><w:styles xmlns:w=\"") + kW +
                             "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
                             "w:hAnsiTheme=\"minorHAnsi\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
                             "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" "
                             "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
                             "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                             "w:val=\"Normal\"/></w:style>"
                             "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                             "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/>"
                             "<w:sz w:val=\"32\"/></w:rPr></w:style>"
                             "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr>"
                             "<w:b/></w:rPr></w:style></w:styles>";
  // 720 twentieths of a point make the 36 pt tab stop, and mode 15 is what the section test reads
  // back as legacy_layout 0.
  parts["word/settings.xml"] = std::string("<?xml version=\"1.0\"?><w:settings xmlns:w=\"") + kW +
                               "\"><w:defaultTabStop w:val=\"720\"/><w:compat><w:compatSetting "
                               "w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
                               "w:val=\"15\"/></w:compat></w:settings>";
  // The default run fonts name the minor theme font, so Calibri in the parsed styles comes from
  // here and not from the styles part.
  parts["word/theme/theme1.xml"] =
      "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "name=\"Office\"><a:themeElements><a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri "
      "Light\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme>"
      "</a:themeElements></a:theme>";
  parts["word/numbering.xml"] = std::string("<?xml version=\"1.0\"?><w:numbering xmlns:w=\"") + kW +
                                "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                                "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                                "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  parts["docProps/core.xml"] =
      "<?xml version=\"1.0\"?><cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Report</dc:title><dc:creator>Ada</dc:creator>"
      "</cp:coreProperties>";
  parts["word/document.xml"] = document_xml(body);
  return parts;
}

// Returns the theme text alone; a caller has to store it as the theme part itself. The extra
// scheme follows the colour and font schemes, and an empty one leaves just those two.
std::string office_theme(const std::string& format_scheme) {
  return "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "name=\"Office\"><a:themeElements><a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" "
      "lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr "
      "val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/>"
      "</a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2><a:accent3><a:srgbClr val=\"A5A5A5\"/>"
      "</a:accent3><a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4><a:accent5><a:srgbClr val=\"5B9BD5\"/>"
      "</a:accent5><a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6><a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink>"
      "<a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont>"
      "<a:latin typeface=\"Calibri Light\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont>"
      "</a:fontScheme>" +
      format_scheme + "</a:themeElements></a:theme>";
}

}  // namespace kestrevane::parser::docx::testing
