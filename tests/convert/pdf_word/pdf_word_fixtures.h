// Hand-written one-page PDFs and readers of the packages the converter writes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "../pdf_fixture.h"
#include "font_program_fixtures.h"
#include "zip/archive.h"

namespace qv::convert::pdf_word::testing {

inline std::string stream_object(const std::string& data, const std::string& dict_extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + dict_extra + " >>\nstream\n" + data + "\nendstream";
}

inline const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

struct PageParts {
  std::string content;
  std::string resources;                 // inside the Resources dictionary
  std::vector<std::string> extra;        // objects 5, 6, ...
  std::string media_box = "0 0 612 792";
  std::string page_extra;                // more entries of the page dictionary
};

// Object 3 is the page, 4 its content, 5 onward `extra`.
inline std::string one_page_pdf(const PageParts& page) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + page.media_box + "] /Contents 4 0 R /Resources << " +
          page.resources + " >> " + page.page_extra + " >>",
      stream_object(page.content),
  };
  objects.insert(objects.end(), page.extra.begin(), page.extra.end());
  return qv::convert::testing::make_pdf(objects);
}

// Helvetica as /F1 in object 5.
inline std::string text_page(const std::string& content) {
  return one_page_pdf({content, "/Font << /F1 5 0 R >>", {kHelvetica}});
}

// A pages tree with one page per entry; each page shows its text in Helvetica.
inline std::string pages_pdf(const std::vector<std::pair<std::string, std::string>>& boxes_and_texts) {
  const std::size_t n = boxes_and_texts.size();
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>",
                                      kHelvetica};
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [box, text] = boxes_and_texts[i];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back(stream_object(text.empty() ? "" : "BT /F1 12 Tf 72 72 Td (" + text + ") Tj ET"));
  }
  return qv::convert::testing::make_pdf(objects);
}

// A ToUnicode map of one-byte codes, each pair a code and its UTF-16 text in hex.
inline std::string to_unicode_cmap(const std::vector<std::pair<std::string, std::string>>& codes) {
  std::string chars;
  for (const auto& [code, text] : codes) chars += "<" + code + "> <" + text + ">\n";
  return stream_object("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3U def\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                       std::to_string(codes.size()) + " beginbfchar\n" + chars +
                       "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
}

// Advance widths of Arial (and Arial Bold), in thousandths of an em, for the characters the
// Office fixtures use; others count as 0.
inline int arial_width(char c, bool bold) {
  static const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const int kRegularUpper[] = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                      722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
  static const int kBoldUpper[] = {722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
                                   722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
  static const int kRegularLower[] = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                      556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
  static const int kBoldLower[] = {556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,
                                   611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500};
  if (c >= '0' && c <= '9') return 556;
  if (c >= 'A' && c <= 'Z') return (bold ? kBoldUpper : kRegularUpper)[c - 'A'];
  if (c >= 'a' && c <= 'z') return (bold ? kBoldLower : kRegularLower)[c - 'a'];
  if (c == '-') return 333;
  return std::string(" /.,:").find(c) != std::string::npos ? 278 : 0;
}

// As Office writes a font it does not embed: TrueType, WinAnsi, /Widths from 32 to 122 in
// an object of their own (number `widths`), and a descriptor (number `descriptor`).
inline std::vector<std::string> office_arial(bool bold, int widths, int descriptor) {
  std::string array = "[";
  for (char c = 32; c <= 122; ++c) array += std::to_string(arial_width(c, bold)) + " ";
  array += "]";
  const std::string name = bold ? "Arial,Bold" : "Arial";
  return {"<</Type/Font/Subtype/TrueType/Name/F1/BaseFont/" + name +
              "/Encoding/WinAnsiEncoding/FontDescriptor " + std::to_string(descriptor) +
              " 0 R/FirstChar 32/LastChar 122/Widths " + std::to_string(widths) + " 0 R>>",
          array,
          "<</Type/FontDescriptor/FontName/" + name + "/Flags 32/ItalicAngle 0/Ascent 905/Descent -210" +
              "/CapHeight 716/AvgWidth 441/MaxWidth 2665/FontWeight " + (bold ? "700" : "400") +
              "/XHeight 250/Leading 33/StemV " + (bold ? "76" : "44") + "/FontBBox[-665 -210 2000 728]>>"};
}

// A Letter page whose content draws with Arial as /F1 and Arial Bold as /F2, neither embedded.
inline std::string office_arial_page(const std::string& content) {
  std::vector<std::string> extra = office_arial(false, 6, 7);
  const std::vector<std::string> bold = office_arial(true, 9, 10);
  extra.insert(extra.end(), bold.begin(), bold.end());
  return one_page_pdf({content, "/Font<</F1 5 0 R/F2 8 0 R>>/ProcSet[/PDF/Text]", extra});
}

// A TrueType program of empty glyphs: glyph i + 1 draws `chars[i]`, as its Unicode map
// (platform 3, encoding 1) says; no glyph names. `chars` must be ascending.
inline std::string tiny_truetype(const std::u16string& chars) {
  CodeGlyphs codes;
  for (std::size_t i = 0; i < chars.size(); ++i) codes.emplace_back(chars[i], static_cast<unsigned>(i + 1));
  return truetype_program(static_cast<unsigned>(chars.size() + 1), {{3, 1, cmap_format4(codes)}});
}

inline std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A closed circle of four cubic curves.
inline std::string circle(double cx, double cy, double r) {
  const double k = 0.5523 * r;
  auto p = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y) + " "; };
  return p(cx + r, cy) + "m " + p(cx + r, cy + k) + p(cx + k, cy + r) + p(cx, cy + r) + "c " + p(cx - k, cy + r) +
         p(cx - r, cy + k) + p(cx - r, cy) + "c " + p(cx - r, cy - k) + p(cx - k, cy - r) + p(cx, cy - r) + "c " +
         p(cx + k, cy - r) + p(cx + r, cy - k) + p(cx + r, cy) + "c h ";
}

// How a producer sets a Type 3 font: glyph procedures drawn at `units` units an em, a font
// matrix that takes them to text space, shown at `font_size` under a text matrix scaled
// by `scale`. With `to_unicode` the glyphs have private names ("g65") and a ToUnicode map;
// without, their encoding's glyph names are the text.
struct Type3Style {
  std::string name;
  int units = 1000;
  std::string matrix = "[0.001 0 0 0.001 0 0]";
  double font_size = 12;
  double scale = 1;
  bool to_unicode = true;
};

// A Helvetica line, then `lines` in the Type 3 font, each word placed on its own without
// space glyphs, then another Helvetica line. Glyphs are 0.55 em wide; words 0.275 em apart.
inline std::string type3_page(const Type3Style& style, const std::vector<std::string>& lines) {
  std::string letters;
  for (const std::string& line : lines) {
    for (const char c : line) {
      if (c != ' ' && letters.find(c) == std::string::npos) letters += c;
    }
  }
  std::sort(letters.begin(), letters.end());
  auto code = [&](char c) { return 65 + static_cast<int>(letters.find(c)); };
  auto hex = [](int v) {
    char out[8];
    std::snprintf(out, sizeof out, "%02X", v);
    return std::string(out);
  };
  const int u = style.units;
  const int advance = u * 55 / 100;
  const std::string proc = stream_object(std::to_string(advance) + " 0 0 0 " + std::to_string(u / 2) + " " +
                                         std::to_string(u * 7 / 10) + " d1 0 0 " + std::to_string(u * 4 / 10) + " " +
                                         std::to_string(u * 6 / 10) + " re f");
  std::string names, procs, widths, map;
  for (const char c : letters) {
    const std::string name = style.to_unicode ? "g" + std::to_string(code(c)) : std::string(1, c);
    names += "/" + name + " ";
    procs += "/" + name + " 7 0 R ";
    widths += std::to_string(advance) + " ";
    map += "<" + hex(code(c)) + "> <00" + hex(c) + ">\n";
  }
  // The box is an em high.
  const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 " + std::to_string(u * 4 / 5 - u) + " " +
                           std::to_string(u) + " " + std::to_string(u * 4 / 5) + "] /FontMatrix " + style.matrix +
                           " /CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [65 " + names +
                           "] >> /FirstChar 65 /LastChar " + std::to_string(64 + letters.size()) + " /Widths [" +
                           widths + "] /Resources << >>" + (style.to_unicode ? " /ToUnicode 8 0 R" : "") + " >>";
  const std::string unicode = stream_object(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3U def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(letters.size()) + " beginbfchar\n" + map +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
  std::string content = "BT /F1 12 Tf 72 720 Td (Type 3 text follows) Tj ET\n";
  double y = 690;
  for (const std::string& line : lines) {
    double x = 72;
    std::size_t start = 0;
    while (start < line.size()) {
      const std::size_t end = std::min(line.find(' ', start), line.size());
      std::string shown;
      for (std::size_t i = start; i < end; ++i) shown += hex(code(line[i]));
      content += "BT /T3 " + std::to_string(style.font_size) + " Tf " + std::to_string(style.scale) + " 0 0 " +
                 std::to_string(style.scale) + " " + std::to_string(x) + " " + std::to_string(y) + " Tm <" + shown +
                 "> Tj ET\n";
      x += static_cast<double>(end - start) * 0.55 * 12 + 3.3;
      start = end + 1;
    }
    y -= 16;
  }
  content += "BT /F1 12 Tf 72 " + std::to_string(y - 10) + " Td (The end) Tj ET";
  return one_page_pdf({content, "/Font << /F1 5 0 R /T3 6 0 R >>", {kHelvetica, font, proc, unicode}});
}

// A table as Office draws one with shaded cells: each cell's shading filled, then its
// text; a highlighted word over a yellow fill; a page-wide fill clipped to one cell; and
// a cell whose words are drawn as a clip that a fill then paints; and a cell whose run of
// spaces goes on past its clip, under the next cell's words. Arial, not embedded.
inline std::string shaded_table_page() {
  const std::string content =
      "q 0.851 0.851 0.851 rg 72 690 160 18 re f 232 690 160 18 re f Q\n"
      "BT /F2 11 Tf 0 g 1 0 0 1 77 695 Tm [(Region)] TJ ET BT /F2 11 Tf 1 0 0 1 237 695 Tm [(Total sales)] TJ ET\n"
      "BT /F1 11 Tf 0 g 1 0 0 1 77 677 Tm [(North)] TJ ET\n"
      "q 1 1 0 rg 236 674 42 13 re f Q BT /F1 11 Tf 1 0 0 1 237 677 Tm [(Record)] TJ ET\n"
      "BT /F1 11 Tf 1 0 0 1 280 677 Tm [(year)] TJ ET\n"
      "q 72 654 160 18 re W n 0.741 0.843 0.933 rg 0 0 612 792 re f Q\n"
      "BT /F1 11 Tf 0 g 1 0 0 1 77 659 Tm [(South)] TJ ET\n"
      "q BT 7 Tr /F1 11 Tf 1 0 0 1 237 659 Tm [(Clipped figures)] TJ ET 0.75 0 0 rg 236 656 90 13 re f Q\n"
      "q 72 636 160 18 re W n BT /F1 11 Tf 0 g 1 0 0 1 77 641 Tm [(Phone)] TJ ET Q\n"
      "q 72 636 160 18 re W n BT /F1 11 Tf 1 0 0 1 234 641 Tm [(  )-2( )-2( )10( )-2( )-2( )-2( )10( )-2( )-2( )-2( )10"
      "( )-2( )-2( )-2( )10( )-2( )-2( )-2( )10( )-2( )-2( )-2( )10( )-2( )-2( )-2( )10( )-2( )-2( )] TJ ET Q\n"
      "q 232 636 160 18 re W n BT /F1 11 Tf 1 0 0 1 237 641 Tm [(TEL: 35 99748)] TJ ET Q\n"
      "0 G 0.5 w 72 708 m 392 708 l S 72 672 m 392 672 l S 72 654 m 392 654 l S 72 636 m 392 636 l S";
  return office_arial_page(content);
}

// A page of pictures only: an RGB image 48 x 32 whose stencil /Mask shows its top half,
// drawn at (72, 560) 240 x 160 points up from the bottom, and a 1-bit stencil mask 8 x 4, its
// left half painting, in blue at (360, 300) 144 x 96 points.
inline std::string picture_page() {
  std::string rgb;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) rgb += {static_cast<char>(x * 5), static_cast<char>(y * 7), static_cast<char>(90)};
  }
  const std::string mask(4, static_cast<char>(0x0F));  // 0 paints: the left four pixels of each row
  const std::string top_half = std::string(16 * 6, '\0') + std::string(16 * 6, static_cast<char>(0xFF));
  return one_page_pdf({"q 240 0 0 160 72 560 cm /Im0 Do Q q 0 0 1 rg 144 0 0 96 360 300 cm /Im1 Do Q",
                       "/XObject << /Im0 5 0 R /Im1 6 0 R >>",
                       {stream_object(rgb, "/Type /XObject /Subtype /Image /Width 48 /Height 32 /ColorSpace "
                                           "/DeviceRGB /BitsPerComponent 8 /Mask 7 0 R"),
                        stream_object(mask, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true "
                                            "/BitsPerComponent 1"),
                        stream_object(top_half, "/Type /XObject /Subtype /Image /Width 48 /Height 32 /ImageMask true "
                                                "/BitsPerComponent 1")}});
}

inline std::string entry_text(const std::vector<std::uint8_t>& docx, const std::string& name) {
  auto archive = qv::zip::Archive::open(std::span<const std::uint8_t>(docx));
  if (!archive) return "<no archive: " + archive.error() + ">";
  auto text = archive->read_string(name, 1 << 26);
  if (!text) return "<no entry " + name + ">";
  return *text;
}

inline std::vector<std::string> entry_names(const std::vector<std::uint8_t>& docx) {
  std::vector<std::string> names;
  auto archive = qv::zip::Archive::open(std::span<const std::uint8_t>(docx));
  if (!archive) return names;
  for (const auto& entry : archive->entries()) names.push_back(entry.name);
  return names;
}

}  // namespace qv::convert::pdf_word::testing
