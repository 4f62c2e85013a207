// Hand-written one-page PDFs and readers of the packages the converter writes.
#pragma once

#include <cmath>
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
