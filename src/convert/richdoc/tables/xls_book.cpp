#include "convert/richdoc/tables/xls_book.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "convert/richdoc/tables/compound_file.h"
#include "convert/richdoc/tables/freexl_library.h"
#include "platform/folders.h"

namespace qv::convert::richdoc {
namespace {

using Bytes = std::span<const std::uint8_t>;

enum Record : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kContinue = 0x003C,
  kSst = 0x00FC,
  kExtSst = 0x00FF,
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
  if (at + 4 + size > stream.size()) return std::nullopt;
  return Rec{u16(stream, at), at + 4, stream.subspan(at + 4, size)};
}

struct SheetAt {
  unsigned index = 0;  // among all the sheets, charts too, as the library numbers them
  std::size_t offset = 0;  // of its BOF in the stream
};

// The first worksheet, from the sheet records of the globals: a chart sheet may come first.
std::optional<SheetAt> first_worksheet(Bytes stream) {
  unsigned index = 0;
  for (std::size_t at = 0;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r || r->type == kEof) return std::nullopt;
    at = r->at + r->data.size();
    if (r->type != kBoundSheet || r->data.size() < 6) continue;
    // The sheet type follows the offset and the visibility; 0 is a worksheet.
    if (r->data[5] == 0) return SheetAt{index, u32(r->data, 0)};
    ++index;
  }
}

// Calls `on` for each record of the substream from the BOF at `at` to its own EOF, the
// records of embedded charts' substreams left out.
template <class On>
void each_sheet_record(Bytes stream, std::size_t at, On&& on) {
  int depth = 0;
  for (;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r) return;
    at = r->at + r->data.size();
    if (r->type == kBof) ++depth;
    if (depth == 1 && r->type != kBof) on(*r);
    if (r->type == kEof && --depth <= 0) return;
  }
}

// An unformatted-or-wide string: the count, a flag byte, then one or two bytes a character.
std::string unicode_text(Bytes b, std::size_t at, std::size_t count) {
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
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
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

// ---- a copy the library reads ---------------------------------------------------------
//
// The library drops a whole workbook for an empty text in the shared strings (Excel and
// LibreOffice keep one for a cell holding "", as a pasted formula result leaves) or for
// a cell outside its sheet's declared range. The copy holds the workbook stream with such
// cells blank and each sheet's range widened to its cells.

constexpr std::uint32_t kMaxTableStrings = 1024 * 1024;

struct OutRecord {
  std::uint16_t type;
  std::size_t old_at;  // of the header in the old stream
  std::vector<std::uint8_t> data;
};

// The strings of an SST record and the CONTINUE records after it: which are empty, and
// the bytes each takes in each record, to be cut out.
struct SstCuts {
  std::vector<bool> empty;
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> cuts;  // per record: [begin, end)
};

// None when the table does not read as its records declare it.
std::optional<SstCuts> sst_cuts(const std::vector<Bytes>& run) {
  if (run.empty() || run[0].size() < 8) return std::nullopt;
  SstCuts out;
  out.cuts.resize(run.size());
  const std::uint32_t unique = u32(run[0], 4);
  // The library gives up on a larger table, mended or not.
  if (unique > kMaxTableStrings) return std::nullopt;
  std::size_t rec = 0;
  std::size_t at = 8;
  const auto left = [&] { return run[rec].size() - at; };
  const auto next_record = [&] {
    if (rec + 1 >= run.size()) return false;
    ++rec;
    at = 0;
    return true;
  };
  for (std::uint32_t i = 0; i < unique; ++i) {
    if (left() == 0 && !next_record()) break;
    if (left() < 3) return std::nullopt;
    const std::uint16_t chars = u16(run[rec], at);
    const std::uint8_t flags = run[rec][at + 2];
    const bool rich = (flags & 0x08) != 0;
    const bool extended = (flags & 0x04) != 0;
    const std::size_t header = 3 + (rich ? 2 : 0) + (extended ? 4 : 0);
    if (left() < header) return std::nullopt;
    const std::size_t runs = rich ? u16(run[rec], at + 3) : 0;
    std::size_t tail = 4 * runs + (extended ? u32(run[rec], at + 3 + (rich ? 2 : 0)) : 0);
    const std::size_t first_rec = rec;
    const std::size_t first_at = at;
    at += header;
    bool wide = (flags & 0x01) != 0;
    // Characters split over records restate their width at the start of the next.
    for (std::size_t todo = chars; todo > 0;) {
      const std::size_t take = std::min(todo, left() / (wide ? 2 : 1));
      at += take * (wide ? 2 : 1);
      todo -= take;
      if (todo == 0) break;
      if (!next_record() || left() == 0) return std::nullopt;
      wide = (run[rec][0] & 0x01) != 0;
      at = 1;
    }
    while (tail > 0) {
      const std::size_t take = std::min(tail, left());
      at += take;
      tail -= take;
      if (tail > 0 && !next_record()) return std::nullopt;
    }
    out.empty.push_back(chars == 0);
    if (chars != 0) continue;
    for (std::size_t r = first_rec; r <= rec; ++r) {
      const std::size_t begin = r == first_rec ? first_at : 0;
      const std::size_t end = r == rec ? at : run[r].size();
      auto& cuts = out.cuts[r];
      if (!cuts.empty() && cuts.back().second == begin) {
        cuts.back().second = end;
      } else {
        cuts.emplace_back(begin, end);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> without_cuts(Bytes data, const std::vector<std::pair<std::size_t, std::size_t>>& cuts) {
  std::vector<std::uint8_t> out;
  std::size_t from = 0;
  for (const auto& [begin, end] : cuts) {
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(begin));
    from = end;
  }
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(from), data.end());
  return out;
}

// Each worksheet's DIMENSIONS record widened to hold its cells, the records of embedded
// charts' substreams left out.
bool widen_dimensions(std::vector<OutRecord>& records) {
  bool changed = false;
  int depth = 0;
  bool globals = true;
  OutRecord* dimensions = nullptr;
  CellBox box;
  for (OutRecord& r : records) {
    const Bytes d(r.data);
    if (r.type == kBof && ++depth == 1) {
      dimensions = nullptr;
      box = {};
    }
    if (depth == 1 && !globals) {
      if (r.type == kDimensions && d.size() >= 12 && dimensions == nullptr) dimensions = &r;
      if (is_cell(r.type) && d.size() >= 4) box.add(u16(d, 0), u16(d, 2), u16(d, 2));
      // The multiple-cell records end with their last column.
      if ((r.type == kMulRk || r.type == kMulBlank) && d.size() >= 6) box.add(u16(d, 0), u16(d, 2), u16(d, d.size() - 2));
    }
    if (r.type != kEof || --depth > 0) continue;
    depth = 0;
    globals = false;
    if (dimensions == nullptr || !box.any) continue;
    std::vector<std::uint8_t>& p = dimensions->data;
    const std::uint32_t first_row = u32(p, 0), end_row = u32(p, 4);
    const std::uint16_t first_col = u16(p, 8), end_col = u16(p, 10);
    if (box.min_row >= first_row && box.max_row < end_row && box.min_col >= first_col && box.max_col < end_col) continue;
    put32(p, 0, std::min(first_row, box.min_row));
    put32(p, 4, std::max(end_row, box.max_row + 1));
    put16(p, 8, std::min(first_col, box.min_col));
    put16(p, 10, std::max<std::uint16_t>(end_col, static_cast<std::uint16_t>(box.max_col + 1)));
    changed = true;
  }
  return changed;
}

bool drop_embedded_substreams(std::vector<OutRecord>& records) {
  int depth = 0;
  const std::size_t before = records.size();
  std::erase_if(records, [&depth](const OutRecord& r) {
    if (r.type == kBof) ++depth;
    const bool embedded = depth >= 2;
    if (r.type == kEof && --depth < 0) depth = 0;
    return embedded;
  });
  return records.size() != before;
}

constexpr std::uint8_t kChartSheet = 2;
constexpr std::uint16_t kWorksheetKind = 0x0010;

bool has_chart_sheet(Bytes stream) {
  for (std::size_t at = 0;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r || r->type == kEof) return false;
    if (r->type == kBoundSheet && r->data.size() >= 6 && r->data[5] == kChartSheet) return true;
    at = r->at + r->data.size();
  }
}

// Chart sheets become blank worksheets: the sheets keep their numbers, and the library
// keeps the cells of the worksheets after them (it carries a sheet's range over to the
// next sheet that declares none).
bool blank_chart_sheets(std::vector<OutRecord>& records) {
  std::set<std::size_t> charts;  // where their BOFs were
  for (OutRecord& r : records) {
    if (r.type != kBoundSheet || r.data.size() < 6 || r.data[5] != kChartSheet) continue;
    charts.insert(u32(r.data, 0));
    r.data[5] = 0;
  }
  if (charts.empty()) return false;
  bool inside = false;
  std::vector<OutRecord> kept;
  kept.reserve(records.size());
  for (OutRecord& r : records) {
    if (r.type == kBof && charts.contains(r.old_at) && r.data.size() >= 4) {
      put16(r.data, 2, kWorksheetKind);
      inside = true;
      kept.push_back(std::move(r));
      kept.push_back({kDimensions, std::numeric_limits<std::size_t>::max(), std::vector<std::uint8_t>(14, 0)});
      continue;
    } else if (inside && r.type == kEof) {
      inside = false;
    } else if (inside) {
      continue;
    }
    kept.push_back(std::move(r));
  }
  records = std::move(kept);
  return true;
}

struct MendedStream {
  std::vector<std::uint8_t> bytes;
  std::set<XlsBook::CellAt> empty_text;
};

// The stream as the library reads it; none when it needs no change (and `always` is
// false) or cannot be read.
std::optional<MendedStream> mended_stream(Bytes stream, bool always) {
  // Padding past the last record goes: the library reads a stream short enough for the
  // mini stream to its last byte, and takes zeros there for a record out of place.
  std::vector<OutRecord> records;
  for (std::size_t at = 0;;) {
    const std::optional<Rec> r = record_at(stream, at);
    if (!r || (r->type == 0 && r->data.empty())) break;
    records.push_back({r->type, at, std::vector<std::uint8_t>(r->data.begin(), r->data.end())});
    at = r->at + r->data.size();
  }
  // The library drops a workbook at a BOF inside a sheet: the substreams of embedded
  // charts go, as no cell lives in them.
  bool changed = drop_embedded_substreams(records);
  changed = blank_chart_sheets(records) || changed;

  // Empty strings leave the table; the cells that showed them become blank.
  std::vector<std::optional<std::uint32_t>> new_index;
  const auto sst = std::find_if(records.begin(), records.end(), [](const OutRecord& r) { return r.type == kSst; });
  if (sst != records.end()) {
    std::vector<Bytes> run;
    for (auto r = sst; r != records.end() && (r == sst || r->type == kContinue); ++r) run.emplace_back(r->data);
    const std::optional<SstCuts> cuts = sst_cuts(run);
    if (!cuts) return std::nullopt;
    const auto removed = static_cast<std::uint32_t>(std::count(cuts->empty.begin(), cuts->empty.end(), true));
    if (removed > 0) {
      for (std::size_t k = 0; k < run.size(); ++k) sst[static_cast<std::ptrdiff_t>(k)].data = without_cuts(run[k], cuts->cuts[k]);
      put32(sst->data, 4, u32(sst->data, 4) - removed);
      std::uint32_t kept = 0;
      for (const bool empty : cuts->empty) new_index.push_back(empty ? std::nullopt : std::optional(kept++));
      changed = true;
    }
  }
  // The library numbers the sheets in the order of their SHEET records.
  std::vector<std::size_t> sheet_starts;
  for (const OutRecord& r : records) {
    if (r.type == kBoundSheet && r.data.size() >= 4) sheet_starts.push_back(u32(r.data, 0));
  }
  MendedStream out;
  int depth = 0;
  unsigned sheet = std::numeric_limits<unsigned>::max();
  const auto blank_empty_text = [&](OutRecord& r) {
    out.empty_text.insert({sheet, u16(r.data, 0), u16(r.data, 2)});
    r.type = kBlank;
    r.data.resize(6);
  };
  for (OutRecord& r : records) {
    if (r.type == kBof && ++depth == 1) {
      const auto found = std::find(sheet_starts.begin(), sheet_starts.end(), r.old_at);
      sheet = found == sheet_starts.end() ? std::numeric_limits<unsigned>::max()
                                          : static_cast<unsigned>(found - sheet_starts.begin());
    }
    if (r.type == kEof && --depth < 0) depth = 0;
    if (r.type == kLabelSst && r.data.size() >= 10 && !new_index.empty()) {
      const std::uint32_t index = u32(r.data, 6);
      if (index < new_index.size() && new_index[index]) {
        put32(r.data, 6, *new_index[index]);
      } else if (index < new_index.size()) {
        blank_empty_text(r);
      }
    }
    if (r.type == kLabel && r.data.size() >= 8 && u16(r.data, 6) == 0) {
      blank_empty_text(r);
      changed = true;
    }
  }
  changed = widen_dimensions(records) || changed;
  if (!changed && !always) return std::nullopt;
  // Its offsets into the table no longer hold, and the library reads the table without it.
  std::erase_if(records, [&](const OutRecord& r) { return r.type == kExtSst && !new_index.empty(); });

  std::map<std::size_t, std::size_t> moved;  // old header offset to new
  std::size_t at = 0;
  for (const OutRecord& r : records) {
    moved[r.old_at] = at;
    at += 4 + r.data.size();
  }
  std::vector<std::uint8_t>& bytes = out.bytes;
  bytes.reserve(at);
  for (OutRecord& r : records) {
    if (r.type == kBoundSheet && r.data.size() >= 4) {
      if (const auto found = moved.find(u32(r.data, 0)); found != moved.end()) {
        put32(r.data, 0, static_cast<std::uint32_t>(found->second));
      }
    }
    const std::size_t head = bytes.size();
    bytes.resize(head + 4);
    put16(bytes, head, r.type);
    put16(bytes, head + 2, static_cast<std::uint16_t>(r.data.size()));
    bytes.insert(bytes.end(), r.data.begin(), r.data.end());
  }
  return out;
}

struct WorkbookStream {
  std::string_view name;
  CompoundStream stream;
};

std::optional<WorkbookStream> workbook_stream_of(const std::filesystem::path& path) {
  if (std::optional<CompoundStream> stream = read_compound_stream(path, "workbook")) {
    return WorkbookStream{"Workbook", std::move(*stream)};
  }
  if (std::optional<CompoundStream> stream = read_compound_stream(path, "book")) {
    return WorkbookStream{"Book", std::move(*stream)};
  }
  return std::nullopt;
}

std::optional<CompoundStream> workbook_stream(const std::filesystem::path& path) {
  std::optional<WorkbookStream> found = workbook_stream_of(path);
  if (!found) return std::nullopt;
  return std::move(found->stream);
}

bool has_chart_sheet(const std::filesystem::path& path) {
  const std::optional<CompoundStream> stream = workbook_stream(path);
  return stream && has_chart_sheet(stream->bytes);
}

struct MendedCopy {
  std::filesystem::path path;
  std::set<XlsBook::CellAt> empty_text;
};

// A compound file of the mended stream alone, under the name the library looks for, in
// the temporary folder; `always` makes one even when the stream needs no change.
std::optional<MendedCopy> mended_copy(const std::filesystem::path& path, bool always) {
  const std::optional<WorkbookStream> found = workbook_stream_of(path);
  if (!found) return std::nullopt;
  std::optional<MendedStream> stream = mended_stream(found->stream.bytes, always);
  if (!stream) return std::nullopt;
  const std::vector<std::uint8_t> file = write_compound_file(found->name, stream->bytes);
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path copy =
      platform::temp_folder() / ("qv-xls-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".xls");
  // A copy of the user's file, in a folder others write to: a new file only they cannot read.
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  std::span<const std::uint8_t> left(file);
  while (!left.empty()) {
    const ssize_t put = ::write(fd, left.data(), left.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    left = left.subspan(static_cast<std::size_t>(put));
  }
  ::close(fd);
  if (left.empty()) return MendedCopy{copy, std::move(stream->empty_text)};
  std::error_code error;
  std::filesystem::remove(copy, error);
  return std::nullopt;
}

}  // namespace

XlsBook::XlsBook(XlsBook&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      copy_(std::exchange(other.copy_, std::nullopt)),
      empty_text_(std::exchange(other.empty_text_, {})) {}

XlsBook& XlsBook::operator=(XlsBook&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    copy_ = std::exchange(other.copy_, std::nullopt);
    empty_text_ = std::exchange(other.empty_text_, {});
  }
  return *this;
}

XlsBook::~XlsBook() { release(); }

void XlsBook::release() {
  // A handle exists only where the library opened it.
  if (handle_ != nullptr) freexl_library()->close(handle_);
  handle_ = nullptr;
  if (copy_) {
    std::error_code error;
    std::filesystem::remove(*copy_, error);
    copy_.reset();
  }
  empty_text_.clear();
}

int XlsBook::open(const std::filesystem::path& path, XlsBook& out, bool info_only) {
  out.release();
  const FreexlLibrary* lib = freexl_library();
  if (lib == nullptr) return kXlsLibraryMissing;
  const auto open_with = [info_only, lib](const std::filesystem::path& file, const void** handle) {
    return info_only ? lib->open_info(file.c_str(), handle) : lib->open(file.c_str(), handle);
  };
  const void* handle = nullptr;
  const int opened = open_with(path, &handle);
  // The library matches the stream's name with its case (a file may hold "WORKBOOK"),
  // and answers success without a handle where it dropped the workbook.
  const bool misnamed = opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND;
  const bool dropped = opened == FREEXL_OK && handle == nullptr;
  // It also loses the cells of the worksheets after a chart sheet.
  const bool charted = opened == FREEXL_OK && handle != nullptr && !info_only && has_chart_sheet(path);
  if (!misnamed && !dropped && !charted) {
    out.handle_ = handle;
    return opened;
  }
  std::optional<MendedCopy> copy = mended_copy(path, misnamed);
  if (!copy && charted) {
    out.handle_ = handle;
    return opened;
  }
  if (handle != nullptr) lib->close(handle);
  if (!copy && misnamed) return opened;
  if (!copy) return FREEXL_CRAFTED_FILE;
  out.copy_ = std::move(copy->path);
  out.empty_text_ = std::move(copy->empty_text);
  const int again = open_with(*out.copy_, &handle);
  out.handle_ = handle;
  if (again == FREEXL_OK && handle == nullptr) return FREEXL_CRAFTED_FILE;
  return again;
}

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
    if (r->type == kXf && r->data.size() >= 4) out.xf_formats.push_back(u16(r->data, 2));
  }
  const std::optional<SheetAt> sheet = first_worksheet(bytes);
  if (!sheet) return out;
  out.worksheet = sheet->index;
  // A text result follows its formula in a STRING record.
  std::optional<XlsFormulaResult> awaiting;
  each_sheet_record(bytes, sheet->offset, [&](const Rec& r) {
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
    if (u16(value, 6) != 0xFFFF) {
      double x = 0;
      std::copy(value.begin(), value.end(), reinterpret_cast<std::uint8_t*>(&x));
      cell.value = x;
      out.cells.push_back(std::move(cell));
      return;
    }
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

}  // namespace qv::convert::richdoc
