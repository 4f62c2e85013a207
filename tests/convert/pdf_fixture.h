// Small PDFs written by hand for tests: objects in order, with a correct cross-reference
// table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::convert::testing {

// `objects[i]` is the body of object i + 1 (between "obj" and "endobj"). Object 1 must be
// the catalog.
inline std::string make_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A one-page PDF whose page holds one image XObject with the given /Width and /Height
// values as written.
inline std::string pdf_with_image(const std::string& width, const std::string& height,
                                  const std::vector<std::string>& extra_objects = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 4 0 R >> >> >>",
      "<< /Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\nx\nendstream",
  };
  objects.insert(objects.end(), extra_objects.begin(), extra_objects.end());
  return make_pdf(objects);
}

}  // namespace qv::convert::testing
