// Workbooks built in the tests: a binary workbook (no tool here writes one) and small
// XLSX packages that show one reader feature each.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zip/writer.h"

namespace qv::convert::richdoc::testing {

// BIFF12 records: a type and a size as 7-bit varints, then the payload.
class RecordStream {
 public:
  // The size is taken from the payload, so the two cannot disagree. Returning the stream lets
  // records be chained in file order.
  RecordStream& record(std::uint32_t type, const std::string& payload = {}) {
    varint(type);
    varint(static_cast<std::uint32_t>(payload.size()));
    bytes_ += payload;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  // Writes seven bits at a time, lowest first, and sets the high bit while more follow: 156
  // becomes 9C 01. The loop tests at its end so that zero still writes one byte, which record type
  // 0 and empty payloads need.
  void varint(std::uint32_t v) {
    do {
      std::uint8_t b = v & 0x7F;
      v >>= 7;
      if (v != 0) b |= 0x80;
      bytes_ += static_cast<char>(b);
    } while (v != 0);
  }
  std::string bytes_;
};

// A compound file as Office saves a password-protected document: its directory names the
// encrypted package stream.
inline std::string encrypted_package() {
  std::string out = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  // The header is padded to 512 bytes so that the name starts exactly there. A test that blanks
  // the name relies on this offset.
  out.resize(512, '\0');
  // Directory names are UTF-16, low byte first, so each ASCII letter is followed by a zero byte.
  for (const char c : std::string_view("EncryptedPackage")) {
    out += c;
    out += '\0';
  }
  out.resize(1024, '\0');
  return out;
}

// The braces build a string of exactly two characters, so zero bytes are kept and do not end it.
inline std::string u16le(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string u32le(std::uint32_t v) { return u16le(v & 0xFFFF) + u16le(static_cast<std::uint16_t>(v >> 16)); }
// Copies the double's bits into an integer and writes that by shifts, so the byte order does not
// depend on the machine.
inline std::string f64le(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return u32le(static_cast<std::uint32_t>(bits)) + u32le(static_cast<std::uint32_t>(bits >> 32));
}
// ASCII only, which is all these tests need.
inline std::string wide(std::string_view text) {
  // The prefix counts characters, not bytes: \"qty\" gives a length of 3 and then six bytes.
  std::string out = u32le(static_cast<std::uint32_t>(text.size()));
  for (const char c : text) out += u16le(static_cast<std::uint8_t>(c));
  return out;
}
// The start of every cell record: a zero-based column, so 1 is column B, and the zero-based
// position of a style among the type 47 records of the styles part.
inline std::string cell(std::uint32_t col, std::uint32_t style) { return u32le(col) + u32le(style); }

// Each item holds an id, the last part of the relationship type and a target, read by index, so
// all three must be present. They go into the XML unescaped and must not contain quotes or
// ampersands.
inline std::string rels(const std::vector<std::vector<std::string>>& items) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& item : items) {
    out += R"(<Relationship Id=")" + item[0] + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
           item[1] + R"(" Target=")" + item[2] + R"("/>)";
  }
  return out + "</Relationships>";
}

// Any failure of the writer gives an empty string, so a test sees it as a workbook that cannot be
// read.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::Writer writer;
  for (const auto& [name, data] : entries) {
    if (!writer.add(name, data)) return {};
  }
  base::Result<zip::Bytes> bytes = writer.finish();
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

// The sheet of the other fixtures, from B2, as a binary workbook whose first sheet
// entry is a chart sheet. Row 4 ends with a #DIV/0! error in place of a blank.
inline std::string xlsb_workbook() {
  RecordStream workbook;
  // Sheets are tied to their parts by relationship id, not by position. Chart comes first, so a
  // reader that wants cells has to pass over it to Data.
  workbook.record(156, u32le(0) + u32le(3) + wide("rId5") + wide("Chart"))
      .record(156, u32le(0) + u32le(1) + wide("rId1") + wide("Data"))
      .record(156, u32le(0) + u32le(2) + wide("rId2") + wide("Other"));
  RecordStream styles;
  // Format 164 is defined here and used by style 1. Style 2 names 22, which this part does not
  // define, so the reader has to know it as a built-in format.
  styles.record(44, u16le(164) + wide("yyyy-mm-dd"))
      .record(617, u32le(3))
      .record(47, u16le(0xFFFF) + u16le(0) + std::string(12, '\0'))
      .record(47, u16le(0) + u16le(164) + std::string(12, '\0'))
      .record(47, u16le(0) + u16le(22) + std::string(12, '\0'))
      .record(618);
  RecordStream strings;
  // Strings are referred to by position: a type 7 cell holding 0 shows \"name\" and one holding 1
  // shows \"apple\".
  strings.record(19, std::string(1, '\0') + wide("name")).record(19, std::string(1, '\0') + wide("apple"));
  const std::string row_rest(13, '\0');
  RecordStream sheet;
  // Rows are zero-based too, so 1 to 3 are the sheet's rows 2 to 4. Type 2 cells pack a number
  // above two flag bits: 2 marks an integer and 1 a division by 100. So (42 << 2) | 2 is 42, and
  // (25 << 2) | 3 is 25 / 100 = 0.25. Type 5 cells hold a full double, and the type 1 cell has no
  // value at all.
  sheet.record(145)
      .record(0, u32le(1) + row_rest)
      .record(7, cell(1, 0) + u32le(0))
      .record(6, cell(2, 0) + wide("qty"))
      .record(6, cell(3, 0) + wide("price"))
      .record(6, cell(4, 0) + wide("when"))
      .record(6, cell(5, 0) + wide("ok"))
      .record(6, cell(6, 0) + wide("share"))
      .record(0, u32le(2) + row_rest)
      .record(7, cell(1, 0) + u32le(1))
      .record(2, cell(2, 0) + u32le((42U << 2) | 2U))
      .record(5, cell(3, 0) + f64le(12.5))
      .record(2, cell(4, 1) + u32le((45292U << 2) | 2U))
      .record(4, cell(5, 0) + std::string(1, '\1'))
      .record(2, cell(6, 0) + u32le((25U << 2) | 3U))
      .record(0, u32le(3) + row_rest)
      .record(6, cell(1, 0) + wide("pear, \"green\""))
      .record(1, cell(2, 0))
      .record(5, cell(3, 0) + f64le(-3.0))
      .record(9, cell(4, 2) + f64le(45292.75) + std::string(6, '\0'))
      .record(10, cell(5, 0) + std::string(1, '\0') + std::string(6, '\0'))
      .record(3, cell(6, 0) + std::string(1, '\x07'))
      .record(146);
  RecordStream other;
  other.record(145).record(0, u32le(0) + row_rest).record(6, cell(0, 0) + wide("not read")).record(146);
  // The relationships name a part for the chart sheet, but none is stored, so a reader that tried
  // to open it would find nothing.
  return zip_of({
      {"_rels/.rels", rels({{"rId1", "officeDocument", "xl/workbook.bin"}})},
      {"xl/workbook.bin", workbook.bytes()},
      {"xl/_rels/workbook.bin.rels", rels({{"rId1", "worksheet", "worksheets/sheet1.bin"},
                                           {"rId2", "worksheet", "worksheets/sheet2.bin"},
                                           {"rId3", "sharedStrings", "sharedStrings.bin"},
                                           {"rId4", "styles", "styles.bin"},
                                           {"rId5", "chartsheet", "chartsheets/sheet1.bin"}})},
      {"xl/worksheets/sheet1.bin", sheet.bytes()},
      {"xl/worksheets/sheet2.bin", other.bytes()},
      {"xl/sharedStrings.bin", strings.bytes()},
      {"xl/styles.bin", styles.bytes()},
  });
}

// An XLSX package with the given worksheet XML (the sheetData element's content) and
// shared strings (the sst element's content).
inline std::string xlsx_workbook(const std::string& sheet_data, const std::string& shared_strings = {}) {
  // Both arguments are placed in the XML as they are, so callers must pass well-formed markup with
  // text already escaped.
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // The root relationship's target starts with a slash here and not in the binary workbook, so the
  // reader has to resolve both forms. The shared strings part is written even when it is empty.
  return zip_of({
      {"_rels/.rels", rels({{"rId1", "officeDocument", "/xl/workbook.xml"}})},
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + sheet_data + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml", "<sst " + ns + ">" + shared_strings + "</sst>"},
  });
}

}  // namespace qv::convert::richdoc::testing
