// Hand-written one-page PDFs and readers of the packages the converter writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../pdf_fixture.h"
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
