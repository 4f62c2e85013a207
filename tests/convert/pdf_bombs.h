// Small PDFs that ask a reader for far more work or memory than their size suggests,
// generated here rather than stored.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "pdf_fixture.h"

namespace qv::convert::testing {

inline std::string pdf_stream(const std::string& data, const std::string& dict_extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + dict_extra + " >>\nstream\n" + data + "\nendstream";
}

inline std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// One page: object 3, its content object 4, `extra` from object 5 on.
inline std::string bomb_page(const std::string& content, const std::string& resources = "",
                             const std::vector<std::string>& extra = {}, const std::string& content_dict = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources + " >> >>",
      pdf_stream(content, content_dict),
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return make_pdf(objects);
}

// The page draws form 1 `copies` times, form k draws form k + 1 `copies` times, and the
// last of `levels` forms fills a square: copies^levels fills from a few hundred bytes.
inline std::string form_tower(int levels, int copies, const std::string& page_prefix = "",
                              const std::string& page_resources = "") {
  std::vector<std::string> forms;
  for (int k = 0; k < levels; ++k) {
    const std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    if (k + 1 < levels) {
      forms.push_back(pdf_stream(repeated("/X Do ", static_cast<std::size_t>(copies)),
                                 dict + " /Resources << /XObject << /X " + std::to_string(6 + k) + " 0 R >> >>"));
    } else {
      forms.push_back(pdf_stream("0 0 1 1 re f", dict));
    }
  }
  return bomb_page(page_prefix + repeated("/X Do ", static_cast<std::size_t>(copies)),
                   "/XObject << /X 5 0 R >> " + page_resources, forms);
}

inline std::string deflated(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// Content that inflates to `bytes` blanks and a fill.
inline std::string inflating_page(std::size_t bytes) {
  return bomb_page(deflated(std::string(bytes, ' ') + "0 0 10 10 re f"), "", {}, "/Filter /FlateDecode");
}

// A grey inline image of the stated size with three bytes of data.
inline std::string inline_image_page(const std::string& width, const std::string& height) {
  return bomb_page("q 100 0 0 100 0 0 cm BI /W " + width + " /H " + height + " /CS /G /BPC 8 ID \x01\x02\x03 EI Q");
}

// A page-wide fill with a tiling pattern whose cell is `step` points wide.
inline std::string tiled_page(const std::string& step) {
  const std::string cell = "0 0 " + step + " " + step + " re f";
  return bomb_page("/Pattern cs /P0 scn 0 0 612 792 re f", "/Pattern << /P0 5 0 R >>",
                   {pdf_stream(cell, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step +
                                         " " + step + "] /XStep " + step + " /YStep " + step + " /Resources << >>")});
}

}  // namespace qv::convert::testing
