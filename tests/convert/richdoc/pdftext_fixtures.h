// Hand-written PDFs for the text extraction tests: fonts and other objects first, then
// one page per content.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../pdf_fixture.h"
#include "convert/converters.h"

namespace qv::convert::richdoc::testing {

// PDF to Word as dispatch runs it, with the no-text note set aside, so that both PDF routes
// can be driven through one table.
inline base::Result<void> pdf_to_word_route(const path& source, const path& staging) {
  auto noted = pdf_to_word_noted(source, staging);
  if (!noted) return std::move(noted).take_error();
  return base::ok();
}

inline std::string stream(const std::string& data, const std::string& dict_extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + dict_extra + " >>\nstream\n" + data + "\nendstream";
}

inline const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

struct TextPdf {
  std::vector<std::string> objects;  // objects 3, 4, ...
  std::string fonts;                 // the Font resource dictionary's entries
  std::vector<std::string> pages;    // the content of each page
  bool inherit = false;              // fonts on the page tree rather than on each page
};

inline std::string text_pdf(const TextPdf& doc) {
  const std::size_t first_page = 3 + doc.objects.size();
  const std::string resources = "/Resources << /Font << " + doc.fonts + " >> >>";
  std::string kids;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(doc.pages.size()) +
          (doc.inherit ? " " + resources : "") + " >>"};
  objects.insert(objects.end(), doc.objects.begin(), doc.objects.end());
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(first_page + 2 * i + 1) + " 0 R " + (doc.inherit ? "" : resources) + " >>");
    objects.push_back(stream(doc.pages[i]));
  }
  return qv::convert::testing::make_pdf(objects);
}

// Helvetica as /F1 (object 3).
inline std::string helvetica_pdf(const std::vector<std::string>& pages) {
  return text_pdf({{kHelvetica}, "/F1 3 0 R", pages});
}

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace qv::convert::richdoc::testing
