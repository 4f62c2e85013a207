// Word-like packages for the DOCX reader's tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrevane::parser::docx::testing {

// The namespaces Word declares on a story part's root for its drawings.
inline constexpr const char* kDrawingRootNamespaces =
    " xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " mc:Ignorable=\"w14 wp14\"";

// DrawingML's main namespace, declared where a graphic begins.
inline constexpr const char* kDrawingMainNamespace = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

using Parts = std::map<std::string, std::string>;

std::vector<std::uint8_t> zip_parts(const Parts& parts);

// "[Content_Types].xml", the package and document relationships, styles with
// docDefaults, settings, a theme and numbering around `body` (the children of w:body).
Parts word_package(const std::string& body);

std::string document_xml(const std::string& body);

// A paragraph of one run.
std::string para(const std::string& text, const std::string& ppr = "");

// Word's "Office" theme (colour and font schemes), with `format_scheme` (an a:fmtScheme)
// when a test needs its style lists.
std::string office_theme(const std::string& format_scheme = "");

// A US Letter section with one-inch margins, as Word's default template writes it.
inline constexpr const char* kLetterSection =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
    "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

}  // namespace kestrevane::parser::docx::testing
