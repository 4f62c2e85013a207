/*
 * Finds object streams that sit inside other object streams and appends an incremental update
 * holding each as an ordinary top-level object. The cross-reference table names the nested
 * streams, their text is cut out of the decoded outer stream, and a new table and trailer point at
 * the copies. The original bytes stay in front unchanged, so the old offsets that the update links
 * back to still hold.
 */
#include "convert/pdf/pdf_nested_streams.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <exception>
#include <map>
#include <algorithm>
#include <string_view>
#include <string>

#include "convert/pdf/pdf_stream_data.h"

namespace qv::convert::pdf {
namespace {

// An object stream's decoded data is read whole; more than this is no real one.
constexpr std::uint64_t kMaxContainerBytes = 64ull << 20;

// The text of object `number` within the decoded object stream `container`.
std::optional<std::string> text_in_container(QPDFObjectHandle container, int number) {
  if (!container.isStream()) return std::nullopt;
  QPDFObjectHandle dict = container.getDict();
  QPDFObjectHandle first = dict.getKey("/First");
  QPDFObjectHandle count = dict.getKey("/N");
  if (!first.isInteger() || !count.isInteger()) return std::nullopt;
  std::uint64_t budget = kMaxContainerBytes;
  std::string data;
  // A partly decoded container is refused too, since its offsets could point past the data that
  // was read.
  if (read_stream_data(container, budget, data) != StreamRead::Decoded) return std::nullopt;
  const long long start = first.getIntValue();
  if (start < 0 || static_cast<std::uint64_t>(start) > data.size()) return std::nullopt;
  // The header: N pairs of an object number and its offset after /First, in order.
  std::map<long long, long long> offsets;  // offset -> number
  std::size_t at = 0;
  const std::string header = data.substr(0, static_cast<std::size_t>(start));
  // The count comes from the file; one larger than the header can supply ends in none when the
  // digits run out.
  for (long long i = 0; i < count.getIntValue(); ++i) {
    std::size_t used = 0;
    long long pair[2] = {0, 0};
    for (long long& value : pair) {
      at = header.find_first_not_of(" \t\r\n\f", at);
      if (at == std::string::npos) return std::nullopt;
      try {
        value = std::stoll(header.substr(at), &used);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      at += used;
    }
    // Keyed by offset, so the entry after an object marks where that object ends, even if the
    // header lists them out of order.
    offsets.emplace(pair[1], pair[0]);
  }
  for (auto it = offsets.begin(); it != offsets.end(); ++it) {
    if (it->second != number) continue;
    const auto next = std::next(it);
    const std::size_t begin = static_cast<std::size_t>(start + it->first);
    // With /First 9 and the header "7 0 9 40 ", object 7 takes bytes 9 to 49 and object 9 runs
    // from 49 to the end of the data.
    const std::size_t end = next == offsets.end() ? data.size() : static_cast<std::size_t>(start + next->first);
    if (begin > end || end > data.size()) return std::nullopt;
    return data.substr(begin, end - begin);
  }
  return std::nullopt;
}

// Object numbers of the object streams that are themselves kept in an object stream.
std::map<int, QPDFXRefEntry> nested_containers(QPDF& pdf) {
  const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
  std::map<int, QPDFXRefEntry> nested;
  for (const auto& [og, entry] : table) {
    // Type 2 entries are objects kept in an object stream; the stream number they carry names
    // their container.
    if (entry.getType() != 2) continue;
    const auto container = table.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
    if (container != table.end() && container->second.getType() == 2) {
      // Many objects share a container, and emplace keeps one entry for it. The value is the
      // container's own entry, which names the outer stream it must be read from.
      nested.emplace(entry.getObjStreamNumber(), container->second);
    }
  }
  return nested;
}


// Where the file's last cross-reference section starts, as its final "startxref" says.
std::optional<std::uint64_t> last_xref_offset(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Searched from the end because each incremental update adds its own "startxref", and the last
  // one counts.
  const std::size_t keyword = text.rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  const std::size_t digits = text.find_first_of("0123456789", keyword + 9);
  if (digits == std::string_view::npos) return std::nullopt;
  try {
    // Twenty characters are enough for the largest 64-bit value; the conversion stops at the first
    // non-digit and throws if the number is too large.
    return std::stoull(std::string(text.substr(digits, 20)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Pads to the fixed width of a cross-reference offset: 1234 becomes "0000001234".
std::string ten_digits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lift_nested_object_streams(std::span<const std::uint8_t> bytes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("input.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = trailer.getKey("/Root");
    const std::optional<std::uint64_t> previous = last_xref_offset(bytes);
    // The new trailer writes /Root as a reference and /Prev as an offset, so both must be
    // available.
    if (trailer.hasKey("/Encrypt") || !root.isIndirect() || !previous) return std::nullopt;
    const std::map<int, QPDFXRefEntry> nested = nested_containers(pdf);
    if (nested.empty()) return std::nullopt;
    // An update that gives each nested stream a place of its own, read before the old
    // sections: the stream's text in its container is already an object's text.
    std::string update = "\n";
    std::string table;
    int size = trailer.getKey("/Size").isInteger() ? static_cast<int>(trailer.getKey("/Size").getIntValue()) : 0;
    for (const auto& [number, entry] : nested) {
      const std::optional<std::string> text = text_in_container(pdf.getObject(entry.getObjStreamNumber(), 0), number);
      // Text without the keyword can't be a stream object, so that entry is left where it is.
      if (!text || text->find("stream") == std::string::npos) continue;
      // Offsets count from the start of the whole file and are taken before the object is
      // appended: after 1000 original bytes and the leading newline, the first object is at 1001.
      const std::uint64_t at = bytes.size() + update.size();
      update += std::to_string(number) + " 0 obj\n" + *text + "\nendobj\n";
      // Each object gets a subsection of its own, as the numbers need not be consecutive. The
      // entry must be exactly 20 bytes, which is why a space precedes the newline.
      table += std::to_string(number) + " 1\n" + ten_digits(at) + " 00000 n \n";
      // /Size has to exceed the highest object number, also when the old trailer gave none or one
      // too small.
      size = std::max(size, number + 1);
    }
    if (table.empty()) return std::nullopt;
    const std::uint64_t xref_at = bytes.size() + update.size();
    // /Prev leads to the old sections for every object not listed here, so objects inside a lifted
    // stream are still found through their old entries.
    update += "xref\n" + table + "trailer\n<< /Size " + std::to_string(size) + " /Root " +
              std::to_string(root.getObjectID()) + " " + std::to_string(root.getGeneration()) + " R /Prev " +
              std::to_string(*previous) + " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.insert(out.end(), update.begin(), update.end());
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qv::convert::pdf
