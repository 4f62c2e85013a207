// The DOCX object-model reader: the package's document, styles, numbering, media and
// hyperlink relationships as the records of docx_records.h, and the header and footer
// reader. Names are compared by local name; a document part nested deeper than
// kMaxDocxDepth elements is refused rather than walked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/parser/opened_package.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline objects {

// The face a run font name is set in: its entry in `faces`, else the name itself.
std::optional<std::string> declared_face(std::optional<std::string> name, const DocxFaceNames* faces);

// Named in the messages of the DOCX parser.
inline constexpr std::string_view kDocxReaderName = "kestrevane-docx";
inline constexpr std::size_t kMaxDocxDepth = 256;

// Fails only when "word/document.xml" is missing, unreadable or malformed.
// `document_xml`, when given, is the document part's text already read from the package.
// Run fonts named in `faces` are read as the face it gives.
qv::base::Result<DocxDocument> read_docx_document(const OpenedPackage& package,
                                                  const std::string* document_xml = nullptr,
                                                  const DocxFaceNames* faces = nullptr);

// The children of a header or footer part's root.
qv::base::Result<std::vector<DocxBodyElement>> read_docx_header_footer(std::string_view text,
                                                                       const DocxFaceNames* faces = nullptr);

// The document part's body alone, with the body's final section properties.
struct DocxBody {
  std::vector<DocxBodyElement> children;
  std::optional<DocxSectionProperties> section;
  std::optional<std::string> background_color;
  bool has_body = false;  // a w:body under the root, even an empty one
};
qv::base::Result<DocxBody> read_docx_body(std::string_view document_xml, const DocxFaceNames* faces = nullptr);

DocxStyles read_docx_styles(std::string_view styles_xml, const DocxFaceNames* faces = nullptr);
DocxNumbering read_docx_numbering(std::string_view numbering_xml, const DocxFaceNames* faces = nullptr);

}  // namespace kestrevane::parser::docx::objects
