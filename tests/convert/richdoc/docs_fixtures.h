// Word and PowerPoint packages built in the tests, and the files around a conversion.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../test_folder.h"
#include "sheet_fixtures.h"

namespace qv::convert::richdoc::testing {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

// Builds small Office packages from strings and sets up the files a conversion reads and writes.
// Paragraph, list and table helpers return body markup that is joined and passed to the package
// builder, which wraps it in a document part and zips it. Text goes into the XML exactly as given,
// so callers must escape markup characters themselves.
inline std::string document_xml(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
         R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>)" +
         body + "</w:body></w:document>";
}

inline std::string docx_package(const std::string& body) {
  // Two parts are enough for the tests; there are no relationships, styles or numbering parts, so
  // a style or list is known only by what the paragraph itself says.
  return zip_of({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml(body)}});
}

// A paragraph of plain runs; "<w:pPr>" properties may be given.
inline std::string para(const std::string& text, const std::string& properties = {}) {
  std::string out = "<w:p>";
  // WordprocessingML wants the properties ahead of the runs. Empty text leaves the run out
  // altogether, giving a truly empty paragraph.
  if (!properties.empty()) out += "<w:pPr>" + properties + "</w:pPr>";
  if (!text.empty()) out += "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  return out + "</w:p>";
}

// Levels count from 0 for the outermost. The numbering id is always 1, so neighbouring items
// belong to the same list.
inline std::string list_para(const std::string& text, int level) {
  return para(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"1\"/></w:numPr>");
}

// Rows may differ in length; no cells are added to even them out.
inline std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (const auto& cell : row) out += "<w:tc>" + para(cell) + "</w:tc>";
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

inline std::string slide_xml(const std::vector<std::string>& paragraphs) {
  std::string out = R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
                    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
                    "<p:sp><p:txBody>";
  for (const auto& text : paragraphs) {
    out += "<a:p>";
    // An empty string still makes a paragraph, only without a run, which lets tests ask for a
    // blank line between texts.
    if (!text.empty()) out += "<a:r><a:t>" + text + "</a:t></a:r>";
    out += "</a:p>";
  }
  return out + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// A source file in the folder and the empty staging file a conversion writes to.
struct Conversion {
  std::filesystem::path source;
  std::filesystem::path staging;
};

// The staging name is fixed, so a second call in the same folder empties the output of the one
// before.
inline Conversion prepare(const TestFolder& folder, const std::string& name, const std::string& bytes) {
  Conversion c{folder / name, folder / ".staging.out"};
  write_file(c.source, bytes);
  write_file(c.staging, "");
  return c;
}

}  // namespace qv::convert::richdoc::testing
