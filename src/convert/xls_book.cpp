/*
 * Opens a legacy Excel file through FreeXL and reads the stored results of its formula cells
 * straight from the workbook stream. When FreeXL reports success but gives no handle,
 * XlsBook::open looks for cells outside the first worksheet's DIMENSIONS record, widens that
 * record in a temporary copy and opens the copy instead; the source file is left as it was. Both
 * jobs get their bytes from workbook_stream and step through them with record_at. An XlsBook owns
 * its handle and its copy, and gives both up in release.
 */
#include "convert/xls_book.h"

#include <freexl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "convert/compound_file.h"
#include "platform/folders.h"

namespace qv::convert {
namespace {

using Bytes = std::span<const std::uint8_t>;

enum Record : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kLabelSst = 0x00FD,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// Little-endian reads with no bounds check, so the caller tests the size first: bytes 34 12 give
// 0x1234.
std::uint16_t u16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t u32(Bytes b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }

struct Rec {
  std::uint16_t type;
  std::size_t at;  // of the payload in the stream
  Bytes data;
};

// The record at `at`, none past the stream's end.
std::optional<Rec> record_at(Bytes stream, std::size_t at) {
  if (at + 4 > stream.size()) return std::nullopt;
  const std::uint16_t size = u16(stream, at + 2);
  // A payload that runs past the end counts as no record, so users of a Rec need to check against
  // its own data size alone.
  if (at + 4 + size > stream.size()) return std::nullopt;
  return Rec{u16(stream, at), at + 4, stream.subspan(at + 4, size)};
}

// The stream offset of the first worksheet's BOF, from the sheet records of the globals.
std::optional<std::size_t> first_worksheet(Bytes stream) {
  for (std::size_t at = 0;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r || r->type == kEof) return std::nullopt;
    // The sheet type follows the offset and the visibility; 0 is a worksheet.
    if (r->type == kBoundSheet && r->data.size() >= 6 && r->data[5] == 0) return u32(r->data, 0);
    at = r->at + r->data.size();
  }
}

// Calls `on` for each record of the substream from the BOF at `at` to its own EOF, the
// records of embedded charts' substreams left out.
template <class On>
void each_sheet_record(Bytes stream, std::size_t at, On&& on) {
  // How many substreams are open: 1 is the sheet itself, 2 or more a chart inside it.
  int depth = 0;
  for (;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r) return;
    at = r->at + r->data.size();
    if (r->type == kBof) ++depth;
    // The sheet's own EOF is still passed on, as the depth drops after this line; a chart's EOF
    // comes at depth 2 and isn't.
    if (depth == 1 && r->type != kBof) on(*r);
    if (r->type == kEof && --depth <= 0) return;
  }
}

// An unformatted-or-wide string: the count, a flag byte, then one or two bytes a character.
std::string unicode_text(Bytes b, std::size_t at, std::size_t count) {
  // Gives UTF-8. The caller has read the count already, so `at` is the flag byte; text cut short
  // by the end of the data yields the characters read so far.
  std::string out;
  if (at >= b.size()) return out;
  const bool wide = (b[at] & 1) != 0;
  std::size_t i = at + 1;
  for (std::size_t n = 0; n < count; ++n) {
    std::uint32_t c = 0;
    if (wide) {
      if (i + 2 > b.size()) break;
      c = u16(b, i);
      i += 2;
    } else {
      if (i >= b.size()) break;
      c = b[i++];
    }
    // A surrogate half taken alone has no valid UTF-8 form, so it becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes are enough, as c is at most 0xFFFF: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct CellBox {
  bool any = false;
  std::uint32_t min_row = 0, max_row = 0;
  std::uint16_t min_col = 0, max_col = 0;
  void add(std::uint32_t row, std::uint16_t first, std::uint16_t last) {
    // The first cell sets the bounds; taking the minimum with the initial zeros would pin them to
    // row and column 0.
    if (!any) {
      any = true;
      min_row = max_row = row;
      min_col = first;
      max_col = last;
      return;
    }
    min_row = std::min(min_row, row);
    max_row = std::max(max_row, row);
    min_col = std::min(min_col, first);
    max_col = std::max(max_col, last);
  }
};

bool is_cell(std::uint16_t type) {
  return type == kFormula || type == kRString || type == kLabelSst || type == kBlank || type == kNumber ||
         type == kLabel || type == kBoolErr || type == kRk;
}

// Where the first worksheet's DIMENSIONS record would need to say more than it does to
// hold its cells: the new payload, and where it goes in the stream.
struct DimensionsFix {
  std::size_t at;
  // First row, end row, first column, end column. It replaces bytes in place, so no length or
  // offset in the file changes.
  std::array<std::uint8_t, 12> payload;
};

std::optional<DimensionsFix> dimensions_fix(Bytes stream) {
  const std::optional<std::size_t> sheet = first_worksheet(stream);
  if (!sheet) return std::nullopt;
  std::optional<Rec> dimensions;
  CellBox box;
  each_sheet_record(stream, *sheet, [&](const Rec& r) {
    if (r.type == kDimensions && r.data.size() >= 12 && !dimensions) dimensions = r;
    if (is_cell(r.type) && r.data.size() >= 4) box.add(u16(r.data, 0), u16(r.data, 2), u16(r.data, 2));
    // The multiple-cell records end with their last column.
    if ((r.type == kMulRk || r.type == kMulBlank) && r.data.size() >= 6) {
      box.add(u16(r.data, 0), u16(r.data, 2), u16(r.data, r.data.size() - 2));
    }
  });
  if (!dimensions || !box.any) return std::nullopt;
  const Bytes d = dimensions->data;
  std::uint32_t first_row = u32(d, 0), end_row = u32(d, 4);
  std::uint16_t first_col = u16(d, 8), end_col = u16(d, 10);
  // The declared ends are exclusive and the box's bounds inclusive, hence < against the ends: a
  // cell in row 9 needs an end row of 10.
  if (box.min_row >= first_row && box.max_row < end_row && box.min_col >= first_col && box.max_col < end_col) {
    return std::nullopt;
  }
  first_row = std::min(first_row, box.min_row);
  end_row = std::max(end_row, box.max_row + 1);
  first_col = std::min(first_col, box.min_col);
  end_col = std::max<std::uint16_t>(end_col, static_cast<std::uint16_t>(box.max_col + 1));
  DimensionsFix fix{dimensions->at, {}};
  const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) fix.payload[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, first_row, 4);
  put(4, end_row, 4);
  put(8, first_col, 2);
  put(10, end_col, 2);
  return fix;
}

std::optional<CompoundStream> workbook_stream(const std::filesystem::path& path) {
  std::optional<CompoundStream> stream = read_compound_stream(path, "workbook");
  if (!stream) stream = read_compound_stream(path, "book");
  return stream;
}

// A copy of the file with the fix written over the stream's bytes, block by block.
std::optional<std::filesystem::path> mended_copy(const std::filesystem::path& path, const CompoundStream& stream,
                                                 const DimensionsFix& fix) {
  // The counter parts the copies of one process and the process id those of others; a leftover of
  // the same name is overwritten.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path copy =
      platform::temp_folder() / ("qv-xls-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".xls");
  std::error_code error;
  if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error)) {
    return std::nullopt;
  }
  std::fstream out(copy, std::ios::in | std::ios::out | std::ios::binary);
  for (std::size_t i = 0; out && i < fix.payload.size(); ++i) {
    const std::size_t at = fix.at + i;
    // Blocks of the stream can lie apart in the file, so each byte is placed by itself: with
    // 512-byte blocks, stream offset 514 is byte 2 of block 1.
    const std::size_t block = at / stream.block_bytes;
    if (block >= stream.offsets.size()) break;
    out.seekp(static_cast<std::streamoff>(stream.offsets[block] + at % stream.block_bytes));
    out.put(static_cast<char>(fix.payload[i]));
  }
  if (!out) {
    std::filesystem::remove(copy, error);
    return std::nullopt;
  }
  return copy;
}

}  // namespace

// A moved-from optional still counts as holding a value; exchanging it with nullopt leaves the
// other book with nothing to close or delete.
XlsBook::XlsBook(XlsBook&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), copy_(std::exchange(other.copy_, std::nullopt)) {}

XlsBook& XlsBook::operator=(XlsBook&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    copy_ = std::exchange(other.copy_, std::nullopt);
  }
  return *this;
}

XlsBook::~XlsBook() { release(); }

// Closes the handle before deleting the copy it was opened on. Both members are cleared, so a
// repeated call does nothing.
void XlsBook::release() {
  if (handle_ != nullptr) freexl_close(handle_);
  handle_ = nullptr;
  if (copy_) {
    std::error_code error;
    std::filesystem::remove(*copy_, error);
    copy_.reset();
  }
}

int XlsBook::open(const std::filesystem::path& path, XlsBook& out) {
  out.release();
  const void* handle = nullptr;
  const int opened = freexl_open(path.c_str(), &handle);
  // A handle that comes with an error is kept too, so that release closes it.
  if (opened != FREEXL_OK || handle != nullptr) {
    out.handle_ = handle;
    return opened;
  }
  // Success without a handle: a cell lies outside its sheet's declared range.
  const std::optional<CompoundStream> stream = workbook_stream(path);
  const std::optional<DimensionsFix> fix = stream ? dimensions_fix(stream->bytes) : std::nullopt;
  std::optional<std::filesystem::path> copy = fix ? mended_copy(path, *stream, *fix) : std::nullopt;
  if (!copy) return FREEXL_CRAFTED_FILE;
  // Owned by the book before the second open, so the copy is deleted even if that open fails.
  out.copy_ = std::move(copy);
  const int again = freexl_open(out.copy_->c_str(), &handle);
  out.handle_ = handle;
  if (again == FREEXL_OK && handle == nullptr) return FREEXL_CRAFTED_FILE;
  return again;
}

// Gives nothing when no workbook stream can be read; with a stream but no worksheet, the formats
// gathered so far are still returned.
std::optional<XlsFormulaCells> read_xls_formula_cells(const std::filesystem::path& path) {
  const std::optional<CompoundStream> stream = workbook_stream(path);
  if (!stream) return std::nullopt;
  const Bytes bytes = stream->bytes;
  XlsFormulaCells out;
  for (std::size_t at = 0;;) {
    const std::optional<Rec> r = record_at(bytes, at);
    if (!r || r->type == kEof) break;
    at = r->at + r->data.size();
    if (r->type == kFormat && r->data.size() >= 4) out.formats[u16(r->data, 0)] = unicode_text(r->data, 4, u16(r->data, 2));
    // Order counts here: a cell's xf is an index into this list.
    if (r->type == kXf && r->data.size() >= 4) out.xf_formats.push_back(u16(r->data, 2));
  }
  const std::optional<std::size_t> sheet = first_worksheet(bytes);
  if (!sheet) return out;
  // A text result follows its formula in a STRING record.
  std::optional<XlsFormulaResult> awaiting;
  each_sheet_record(bytes, *sheet, [&](const Rec& r) {
    if (r.type == kString && awaiting && r.data.size() >= 3) {
      awaiting->value = unicode_text(r.data, 2, u16(r.data, 0));
      out.cells.push_back(std::move(*awaiting));
      awaiting.reset();
      return;
    }
    if (r.type != kContinue) awaiting.reset();
    if (r.type != kFormula || r.data.size() < 14) return;
    XlsFormulaResult cell;
    cell.row = u16(r.data, 0);
    cell.col = u16(r.data, 2);
    cell.xf = u16(r.data, 4);
    const Bytes value = r.data.subspan(6, 8);
    // A top word of 0xFFFF marks a result that isn't a number; otherwise all eight bytes are an
    // IEEE double, laid out as on a little-endian host.
    if (u16(value, 6) != 0xFFFF) {
      double x = 0;
      std::copy(value.begin(), value.end(), reinterpret_cast<std::uint8_t*>(&x));
      cell.value = x;
      out.cells.push_back(std::move(cell));
      return;
    }
    // The first byte gives the kind: 0 is text, still to come in the STRING record, 1 a boolean, 2
    // an error code, 3 an empty string. Another kind drops the cell.
    switch (value[0]) {
      case 0: awaiting = std::move(cell); break;
      case 1: cell.value = value[2] != 0; out.cells.push_back(std::move(cell)); break;
      case 2: cell.value = XlsErrorCode{value[2]}; out.cells.push_back(std::move(cell)); break;
      case 3: cell.value = std::string(); out.cells.push_back(std::move(cell)); break;
      default: break;
    }
  });
  return out;
}

}  // namespace qv::convert
