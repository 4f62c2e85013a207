// Tiny font programs of empty glyphs, written the way subsetting producers embed them:
// TrueType with a chosen set of character maps and glyph names, compact (CFF) fonts keyed
// by name or by CID, and OpenType wrappers of a compact font.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::convert::pdf_word::testing {

inline void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

inline void put32(std::string& out, unsigned v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

struct CmapTable {
  unsigned platform = 3, encoding = 1;
  std::string subtable;
};

using CodeGlyphs = std::vector<std::pair<unsigned, unsigned>>;  // code, glyph; ascending codes

// One segment per code and the closing one.
inline std::string cmap_format4(const CodeGlyphs& codes) {
  const auto segments = static_cast<unsigned>(codes.size() + 1);
  std::string ends, starts, deltas, offsets;
  for (const auto& [code, glyph] : codes) {
    put16(ends, code);
    put16(starts, code);
    put16(deltas, (glyph - code) & 0xFFFF);
    put16(offsets, 0);
  }
  put16(ends, 0xFFFF);
  put16(starts, 0xFFFF);
  put16(deltas, 1);
  put16(offsets, 0);
  std::string out;
  put16(out, 4);
  put16(out, 16 + 8 * segments);
  put16(out, 0);
  put16(out, 2 * segments);
  for (int i = 0; i < 3; ++i) put16(out, 0);  // search hints, unused by readers that scan
  return out + ends + std::string(2, '\0') + starts + deltas + offsets;
}

inline std::string cmap_format0(const CodeGlyphs& codes) {
  std::string glyphs(256, '\0');
  for (const auto& [code, glyph] : codes) glyphs[code & 0xFF] = static_cast<char>(glyph);
  std::string out;
  put16(out, 0);
  put16(out, 262);
  put16(out, 0);
  return out + glyphs;
}

// Tables in tag order, each padded to four bytes.
inline std::string sfnt(unsigned version, std::vector<std::pair<std::string, std::string>> tables) {
  std::sort(tables.begin(), tables.end());
  std::string out;
  put32(out, version);
  put16(out, static_cast<unsigned>(tables.size()));
  for (int i = 0; i < 3; ++i) put16(out, 0);
  const std::size_t offset = 12 + 16 * tables.size();
  std::string body;
  for (const auto& [tag, data] : tables) {
    out += tag;
    put32(out, 0);
    put32(out, static_cast<unsigned>(offset + body.size()));
    put32(out, static_cast<unsigned>(data.size()));
    body += data;
    body += std::string((4 - data.size() % 4) % 4, '\0');
  }
  return out + body;
}

inline std::string cmap_table(const std::vector<CmapTable>& maps) {
  std::string out, bodies;
  put16(out, 0);
  put16(out, static_cast<unsigned>(maps.size()));
  const std::size_t offset = 4 + 8 * maps.size();
  for (const CmapTable& map : maps) {
    put16(out, map.platform);
    put16(out, map.encoding);
    put32(out, static_cast<unsigned>(offset + bodies.size()));
    bodies += map.subtable;
  }
  return out + bodies;
}

// The metrics tables every program carries.
inline std::vector<std::pair<std::string, std::string>> metric_tables(unsigned glyphs) {
  std::string head;
  put32(head, 0x10000);
  put32(head, 0x10000);
  put32(head, 0);
  put32(head, 0x5F0F3CF5);
  put16(head, 0);
  put16(head, 1000);
  head += std::string(16, '\0');  // created, modified
  for (const unsigned v : {0U, 0xFF38U, 1000U, 900U}) put16(head, v);  // bounding box
  for (int i = 0; i < 5; ++i) put16(head, i == 1 ? 8 : 0);  // style, smallest size, direction, short loca, format
  std::string hhea;
  put32(hhea, 0x10000);
  for (const unsigned v : {900U, 0xFF38U, 0U, 600U, 0U, 0U, 600U, 1U, 0U, 0U, 0U, 0U, 0U, 0U, 0U}) put16(hhea, v);
  put16(hhea, glyphs);
  std::string maxp;
  put32(maxp, 0x5000);
  put16(maxp, glyphs);
  std::string hmtx;
  for (unsigned g = 0; g < glyphs; ++g) {
    put16(hmtx, 600);
    put16(hmtx, 0);
  }
  return {{"head", head}, {"hhea", hhea}, {"maxp", maxp}, {"hmtx", hmtx}};
}

// Names of version 2 for every glyph, all in the table's own strings; none gives version 3.
inline std::string post_table(const std::vector<std::string>& names) {
  std::string post;
  put32(post, names.empty() ? 0x30000 : 0x20000);
  post += std::string(28, '\0');
  if (names.empty()) return post;
  put16(post, static_cast<unsigned>(names.size()));
  std::string strings;
  for (std::size_t g = 0; g < names.size(); ++g) {
    put16(post, g == 0 ? 0 : static_cast<unsigned>(258 + g - 1));  // glyph 0 is the standard .notdef
    if (g > 0) strings += static_cast<char>(names[g].size()) + names[g];
  }
  return post + strings;
}

inline std::string truetype_program(unsigned glyphs, const std::vector<CmapTable>& maps,
                                    const std::vector<std::string>& post_names = {}) {
  auto tables = metric_tables(glyphs);
  std::string loca;
  for (unsigned g = 0; g <= glyphs; ++g) put16(loca, 0);
  tables.emplace_back("loca", loca);
  tables.emplace_back("glyf", std::string(4, '\0'));
  tables.emplace_back("post", post_table(post_names));
  if (!maps.empty()) tables.emplace_back("cmap", cmap_table(maps));
  return sfnt(0x10000, std::move(tables));
}

inline std::string cff_index(const std::vector<std::string>& items) {
  std::string out;
  put16(out, static_cast<unsigned>(items.size()));
  if (items.empty()) return out;
  out += '\4';
  unsigned offset = 1;
  put32(out, offset);
  for (const std::string& item : items) put32(out, offset += static_cast<unsigned>(item.size()));
  for (const std::string& item : items) out += item;
  return out;
}

// A number in five bytes, so that offsets can be filled in without moving anything.
inline std::string cff_int(unsigned v) {
  std::string out(1, '\x1D');
  put32(out, v);
  return out;
}

// A compact font whose glyph g + 1 is named names[g] and drawn by nothing. `codes`, when
// given, is its built-in encoding: glyph g + 1 at codes[g]. `cids` makes it CID-keyed instead,
// glyph g + 1 being CID cids[g].
inline std::string compact_font(const std::vector<std::string>& names, const std::vector<unsigned>& codes = {},
                                const std::vector<unsigned>& cids = {}) {
  const bool cid_keyed = !cids.empty();
  const auto glyphs = static_cast<unsigned>((cid_keyed ? cids.size() : names.size()) + 1);
  std::vector<std::string> strings = names;
  if (cid_keyed) strings = {"Adobe", "Identity"};
  std::string charset(1, '\0');
  for (unsigned g = 1; g < glyphs; ++g) put16(charset, cid_keyed ? cids[g - 1] : 391 + g - 1);
  std::string encoding;
  if (!codes.empty()) {
    encoding = {'\0', static_cast<char>(codes.size())};
    for (const unsigned code : codes) encoding += static_cast<char>(code);
  }
  const std::string charstrings = cff_index(std::vector<std::string>(glyphs, std::string(1, '\x0E')));
  auto top = [&](unsigned charset_at, unsigned encoding_at, unsigned charstrings_at, unsigned extra_at,
                 unsigned fd_at) {
    std::string d;
    if (cid_keyed) d += cff_int(391) + cff_int(392) + cff_int(0) + "\x0C\x1E";
    d += cff_int(charset_at) + "\x0F";
    if (!encoding.empty()) d += cff_int(encoding_at) + "\x10";
    d += cff_int(charstrings_at) + "\x11";
    if (cid_keyed) {
      d += cff_int(glyphs) + "\x0C\x22" + cff_int(fd_at) + "\x0C\x24" + cff_int(extra_at) + "\x0C\x25";
    } else {
      d += cff_int(0) + cff_int(extra_at) + "\x12";  // an empty Private dictionary
    }
    return d;
  };
  const std::string head = std::string("\x01\x00\x04\x04", 4) + cff_index({"F"});
  std::vector<std::string> encoded_strings(strings.begin(), strings.end());
  const std::string tail = cff_index(encoded_strings) + cff_index({});
  const auto start = static_cast<unsigned>(head.size() + cff_index({top(0, 0, 0, 0, 0)}).size() + tail.size());
  const unsigned charset_at = start;
  const auto encoding_at = static_cast<unsigned>(charset_at + charset.size());
  const auto charstrings_at = static_cast<unsigned>(encoding_at + encoding.size());
  const auto extra_at = static_cast<unsigned>(charstrings_at + charstrings.size());
  std::string body = charset + encoding + charstrings;
  unsigned fd_at = 0;
  if (cid_keyed) {
    const std::string select = '\0' + std::string(glyphs, '\0');  // every glyph in dictionary 0
    fd_at = static_cast<unsigned>(extra_at + select.size());
    body += select + cff_index({cff_int(0) + cff_int(0) + "\x12"});
  }
  return head + cff_index({top(charset_at, encoding_at, charstrings_at, extra_at, fd_at)}) + tail + body;
}

inline std::string opentype_cff(const std::string& cff, unsigned glyphs, const std::vector<CmapTable>& maps) {
  auto tables = metric_tables(glyphs);
  tables.emplace_back("CFF ", cff);
  tables.emplace_back("post", post_table({}));
  tables.emplace_back("cmap", cmap_table(maps));
  return sfnt(0x4F54544F, std::move(tables));  // "OTTO"
}

}  // namespace qv::convert::pdf_word::testing
