// Small Excel-like packages for the reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zip/writer.h"

namespace kestrevane::parser::xlsx::testing {

// The texts go into the XML as they are, so a name with a special character must be given escaped,
// and the body must hold its elements in the order the worksheet schema asks for.
struct FixtureSheet {
  std::string name;
  std::string body;  // the worksheet's children
  std::string state;  // empty: no attribute
};

// A test fills in the fields it needs and calls bytes() for the finished package. That call
// changes nothing in the fixture, so one fixture can be converted several times.
struct Fixture {
  std::vector<FixtureSheet> sheets;
  std::string defined_names;  // `definedName` elements
  std::string styles;         // children of `styleSheet`; empty: no styles part
  std::vector<std::string> shared;  // `si` contents
  std::string core;           // children of `coreProperties`; empty: no part
  std::string theme;          // the whole theme part; empty: no part
  bool date1904 = false;
  std::size_t first_sheet_listed_again = 0;  // more listings of the first sheet's part

  // Writes the workbook and its relationships side by side, since a sheet is reached through both:
  // its entry in the workbook names an id, and the relationship with that id names the part. The
  // collected parts are zipped at the end.
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string workbook = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    // The schema puts the workbook properties before the sheets, so this has to be added first.
    if (date1904) workbook += R"(<workbookPr date1904="1"/>)";
    workbook += "<sheets>";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // One number, counted from 1, serves as sheet id, relationship id and part name: the first
      // sheet has sheetId 1, rId1 and sheet1.xml.
      const std::string n = std::to_string(i + 1);
      workbook += R"(<sheet name=")" + sheets[i].name + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + "\"" +
                  (sheets[i].state.empty() ? "" : " state=\"" + sheets[i].state + "\"") + "/>";
      rels += R"(<Relationship Id="rId)" + n +
              R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
              n + R"(.xml"/>)";
      entries.emplace_back("xl/worksheets/sheet" + n + ".xml",
                           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                               sheets[i].body + "</worksheet>");
    }
    // Lists the first sheet's part again under new names and sheet ids but with its own rId1, and
    // adds no part. With two sheets and a count of 3, the ids 3, 4 and 5 all lead to sheet1.xml.
    // At least one sheet is needed for rId1 to exist.
    for (std::size_t k = 0; k < first_sheet_listed_again; ++k) {
      workbook += R"(<sheet name="Again )" + std::to_string(k + 1) + R"(" sheetId=")" +
                  std::to_string(sheets.size() + k + 1) + R"(" r:id="rId1"/>)";
    }
    workbook += "</sheets>";
    // Defined names follow the sheets in the schema.
    if (!defined_names.empty()) workbook += "<definedNames>" + defined_names + "</definedNames>";
    workbook += "</workbook>";
    if (!theme.empty()) {
      // The relationships are still open at this point because the theme adds one. Its id has no
      // number and so can't clash with those of the sheets.
      rels += R"(<Relationship Id="rIdTheme" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/>)";
      entries.emplace_back("xl/theme/theme1.xml", theme);
    }
    rels += "</Relationships>";
    entries.emplace_back("xl/workbook.xml", workbook);
    entries.emplace_back("xl/_rels/workbook.xml.rels", rels);
    if (!styles.empty()) {
      entries.emplace_back("xl/styles.xml",
                           R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + styles +
                               "</styleSheet>");
    }
    if (!shared.empty()) {
      std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
      // Cells refer to a shared string by its position, so the order of the vector is kept.
      for (const std::string& si : shared) sst += "<si>" + si + "</si>";
      entries.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    if (!core.empty()) {
      entries.emplace_back("docProps/core.xml",
                           R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)" +
                               core + "</cp:coreProperties>");
    }
    qv::zip::Writer writer;
    for (const auto& [name, data] : entries) (void)writer.add(name, data);
    auto out = writer.finish();
    // If the archive can't be finished the result is empty, and the test then fails where it reads
    // the package.
    return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
  }
};

// Rows count from 1. The cells are put in as given, so their references must name the same row.
inline std::string row(std::uint32_t r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

// The styles of the reader tests: xf 0 plain, 1 "#,##0.00", 2 date id 14, 3 a yellow fill,
// 4 centred, 5 the custom code 164.
inline const char* kStyles =
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0;(#,##0);&quot;-&quot;"/></numFmts>)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="14"/><name val="Arial"/></font></fonts>)"
    R"(<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/></border></borders>)"
    R"(<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="4" fontId="0"/>)"
    R"(<xf numFmtId="14" fontId="0"/><xf numFmtId="0" fontId="1" fillId="2"/>)"
    R"(<xf numFmtId="0" fontId="0"><alignment horizontal="center"/></xf><xf numFmtId="164" fontId="0"/></cellXfs>)";

}  // namespace kestrevane::parser::xlsx::testing
