// Excel 97-2003 workbooks built in the tests: the BIFF8 records LibreOffice and Excel
// write, in the smallest compound file that holds them (no tool here writes one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet_fixtures.h"

namespace qv::convert::richdoc::testing {

inline std::string biff(std::uint16_t type, const std::string& payload = {}) {
  return u16le(type) + u16le(static_cast<std::uint16_t>(payload.size())) + payload;
}

// An uncompressed string with a 16-bit count (8-bit with `short_count`).
inline std::string biff_text(const std::string& ascii, bool short_count = false) {
  std::string out = short_count ? std::string(1, static_cast<char>(ascii.size())) : u16le(static_cast<std::uint16_t>(ascii.size()));
  out += '\x01';
  for (const char c : ascii) out += u16le(static_cast<std::uint8_t>(c));
  return out;
}

inline std::string biff_bof(std::uint16_t kind) {
  return biff(0x0809, u16le(0x0600) + u16le(kind) + u16le(0x0DBB) + u16le(0x07CC) + u32le(0) + u32le(6));
}

// rows [first_row, end_row), columns [first_col, end_col), as the record counts them.
inline std::string biff_dimensions(std::uint32_t first_row, std::uint32_t end_row, std::uint16_t first_col,
                                   std::uint16_t end_col) {
  return biff(0x0200, u32le(first_row) + u32le(end_row) + u16le(first_col) + u16le(end_col) + u16le(0));
}

inline std::string biff_number(std::uint16_t row, std::uint16_t col, double x, std::uint16_t xf = 15) {
  return biff(0x0203, u16le(row) + u16le(col) + u16le(xf) + f64le(x));
}

inline std::string biff_label(std::uint16_t row, std::uint16_t col, std::uint32_t sst_index) {
  return biff(0x00FD, u16le(row) + u16le(col) + u16le(15) + u32le(sst_index));
}

// A formula (`=1`) whose last result is the number `x`.
inline std::string biff_formula(std::uint16_t row, std::uint16_t col, double x, std::uint16_t xf = 15) {
  return biff(0x0006, u16le(row) + u16le(col) + u16le(xf) + f64le(x) + u16le(0) + u32le(0) + u16le(3) +
                          std::string("\x1e\x01\x00", 3));
}

// A formula whose last result is a text, kept in the STRING record after it.
inline std::string biff_text_formula(std::uint16_t row, std::uint16_t col, const std::string& text) {
  const std::string result = std::string(6, '\0') + u16le(0xFFFF);
  return biff(0x0006, u16le(row) + u16le(col) + u16le(15) + result + u16le(0) + u32le(0) + u16le(3) +
                          std::string("\x1e\x01\x00", 3)) +
         biff(0x0207, biff_text(text));
}

// Style 16 shows a date, 17 a date with a time; the rest are general. `sst_records`, when
// given, stand for the table made of `strings`; `second_sheet` for the second sheet's
// records.
inline std::string biff_workbook(const std::string& sheet_records, const std::vector<std::string>& strings,
                                 int sheets = 1, const std::string& sst_records = {},
                                 const std::string& second_sheet = {}) {
  std::string globals = biff_bof(0x0005) + biff(0x0042, u16le(1200)) + biff(0x0022, u16le(0));
  const std::string font = biff(0x0031, u16le(200) + u16le(0) + u16le(0x7FFF) + u16le(400) + u16le(0) +
                                            std::string(4, '\0') + biff_text("Arial", true));
  for (int i = 0; i < 5; ++i) globals += font;
  globals += biff(0x041E, u16le(164) + biff_text("yyyy-mm-dd hh:mm"));
  const auto xf = [](std::uint16_t format, bool style) {
    return biff(0x00E0, u16le(0) + u16le(format) + u16le(style ? 0xFFF5 : 0x0001) + std::string(1, '\x20') +
                            std::string(3, '\0') + u32le(0) + u32le(0) + u16le(0x20C0));
  };
  for (int i = 0; i < 15; ++i) globals += xf(0, true);
  globals += xf(0, false) + xf(14, false) + xf(164, false);
  std::vector<std::size_t> sheet_at;
  for (int i = 0; i < sheets; ++i) {
    sheet_at.push_back(globals.size() + 4);
    globals += biff(0x0085, u32le(0) + std::string(2, '\0') + biff_text("Sheet" + std::to_string(i + 1), true));
  }
  std::string sst = u32le(static_cast<std::uint32_t>(strings.size())) + u32le(static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) sst += biff_text(s);
  globals += (sst_records.empty() ? biff(0x00FC, sst) : sst_records) + biff(0x000A);
  std::string out = globals;
  for (int i = 0; i < sheets; ++i) {
    out.replace(sheet_at[static_cast<std::size_t>(i)], 4, u32le(static_cast<std::uint32_t>(out.size())));
    const std::string later = i == 1 && !second_sheet.empty() ? second_sheet : biff_dimensions(0, 1, 0, 1) + biff_number(0, 0, i);
    out += biff_bof(0x0010) + (i == 0 ? sheet_records : later) + biff(0x000A);
  }
  return out;
}

// One 512-byte sector of allocation table, one of directory, then the stream in regular
// sectors (padded past the mini stream's cut-off).
inline std::string compound_file(std::string stream) {
  stream.resize(std::max<std::size_t>(4096, (stream.size() + 511) / 512 * 512), '\0');
  const std::uint32_t sectors = static_cast<std::uint32_t>(stream.size() / 512);
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
  header += u16le(0x3E) + u16le(3) + u16le(0xFFFE) + u16le(9) + u16le(6) + std::string(10, '\0');
  header += u32le(1) + u32le(1) + u32le(0) + u32le(4096) + u32le(0xFFFFFFFE) + u32le(0) + u32le(0xFFFFFFFE) + u32le(0);
  header += u32le(0);
  for (int i = 1; i < 109; ++i) header += u32le(0xFFFFFFFF);
  std::string fat = u32le(0xFFFFFFFD) + u32le(0xFFFFFFFE);
  for (std::uint32_t i = 0; i < sectors; ++i) fat += u32le(i + 1 == sectors ? 0xFFFFFFFE : 3 + i);
  fat.resize(512, '\xFF');
  const auto entry = [](const std::string& name, std::uint8_t type, std::uint32_t start, std::uint32_t size,
                        std::uint32_t child) {
    std::string e;
    for (const char c : name) e += u16le(static_cast<std::uint8_t>(c));
    e += u16le(0);
    const std::size_t name_bytes = e.size();
    e.resize(64, '\0');
    e += u16le(static_cast<std::uint16_t>(name_bytes)) + static_cast<char>(type) + '\x01';
    e += u32le(0xFFFFFFFF) + u32le(0xFFFFFFFF) + u32le(child);
    e.resize(116, '\0');
    e += u32le(start) + u32le(size) + u32le(0);
    return e;
  };
  std::string directory = entry("Root Entry", 5, 0xFFFFFFFE, 0, 1) + entry("Workbook", 2, 2, static_cast<std::uint32_t>(stream.size()), 0xFFFFFFFF);
  directory.resize(512, '\0');
  return header + fat + directory + stream;
}

}  // namespace qv::convert::richdoc::testing
