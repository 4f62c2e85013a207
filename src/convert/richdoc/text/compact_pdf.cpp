/*
 * Builds a whole PDF in memory as one byte string. Objects are numbered by the order in which they
 * are added: 1 the catalog, 2 the page tree, 3 the font, then for page k its page object at 2k+4
 * and its content stream at 2k+5. References are written from these fixed numbers, some before
 * their object exists, so the order of the add calls must not change. The writer notes each
 * object's offset, and finishing turns these into the cross-reference table.
 */
#include "convert/richdoc/text/compact_pdf.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string_view>

namespace qv::convert::richdoc {
namespace {

// One byte of 128 or more puts the whole string in hex, so byte E9 alone gives <E9>; otherwise
// brackets and backslashes are escaped, as they would end or alter a literal.
std::string pdf_string(std::string_view bytes) {
  const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
  std::string out;
  if (high) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '<';
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
    out += '>';
    return out;
  }
  out += '(';
  for (const char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
  return out;
}

std::string page_content(std::span<const std::string> lines) {
  std::string content = "BT\n/F1 9 Tf\n11 TL\n42 800 Td\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    content += pdf_string(lines[i]);
    // The ' operator moves down one line before it shows text; Tj does not move, which keeps the
    // first line at 800.
    content += i == 0 ? " Tj\n" : " '\n";
  }
  content += "ET";
  return content;
}

std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // Into a buffer of the bound only a lack of memory stops it.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();
  }
  // compress2 has replaced the capacity in size with the length it wrote.
  out.resize(size);
  return out;
}

std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

class ObjectWriter {
 public:
  ObjectWriter() {
    out_.reserve(8192);
    out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }

  void add(const std::string& body) {
    // The offset is taken before the object is appended, and the count after the push is its
    // number, so numbering starts at 1.
    offsets_.push_back(out_.size());
    out_ += std::to_string(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
  }

  std::string finish() && {
    const std::size_t xref = out_.size();
    // One more than the objects added, for the free entry of object 0.
    const std::size_t size = offsets_.size() + 1;
    out_ += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets_) {
      char entry[24];
      // Each entry must be exactly 20 bytes, the space before the newline included, because
      // readers find entries by multiplication.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
            "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

std::string write_compact_text_pdf(const std::vector<std::string>& lines) {
  // Rounds up, and gives an empty text one page: 69 lines make (69 + 67) / 68 = 2 pages.
  const std::size_t pages = std::max<std::size_t>(1, (lines.size() + kCompactPageLines - 1) / kCompactPageLines);
  std::string kids;
  for (std::size_t k = 0; k < pages; ++k) kids += (k == 0 ? "" : " ") + ref(2 * k + 4);

  ObjectWriter writer;
  writer.add("<< /Type /Catalog /Pages 2 0 R >>");
  writer.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  const std::span<const std::string> all(lines);
  for (std::size_t k = 0; k < pages; ++k) {
    const std::size_t first = std::min(k * kCompactPageLines, lines.size());
    // The last page takes what is left: with 69 lines, page 1 starts at 68 and holds 1.
    const std::size_t count = std::min(kCompactPageLines, lines.size() - first);
    writer.add("<< /Type /Page /MediaBox [0 0 595 842] /Parent 2 0 R /Contents " + ref(2 * k + 5) +
               " /Resources << /Font << /F1 3 0 R >> >> >>");
    const std::string data = deflate(page_content(all.subspan(first, count)));
    writer.add("<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data +
               "\nendstream");
  }
  return std::move(writer).finish();
}

}  // namespace qv::convert::richdoc
