#include "convert/richdoc/tables/sheet_data_scan.h"

#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "convert/richdoc/tables/sheet_formats.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/unescape.h"

namespace qv::convert::richdoc {
namespace {

namespace xml = kestrevane::xml;

constexpr std::size_t kChunk = 1 << 20;
// What comes before and after the sheet data is read whole; past these it is no real sheet.
constexpr std::size_t kMaxPrefix = 1 << 23;
constexpr std::size_t kMaxSuffix = 1 << 24;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the general reader ends a name.
bool stops_name(char c) {
  return is_space(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<' || c == '?';
}

// Names the guard or the sheet reader act on wherever they stand.
bool is_reactive(std::string_view qualified, bool phonetic_ok) {
  const std::string_view local = xml::local_name(qualified);
  if (local == "sheetData" || local == "row" || local == "c" || local == "v" || local == "is") return true;
  return !phonetic_ok && (local == "t" || local == "rPh");
}

enum class Step { ok, more, unsupported };

struct Tag {
  std::string_view name;
  std::string_view attributes;  // between the name and the end, an empty tag's '/' left out
  bool empty = false;
  std::size_t end = 0;  // past its '>'
};

// `</expected>` at `at`; another name is unsupported, as is anything the general reader
// would call a malformed end tag.
Step read_end(std::string_view in, std::size_t at, std::string_view expected, std::size_t& end) {
  std::size_t i = at + 2;
  while (i < in.size() && !stops_name(in[i])) ++i;
  const std::string_view name = in.substr(at + 2, i - at - 2);
  while (i < in.size() && is_space(in[i])) ++i;
  if (i >= in.size()) return Step::more;
  if (in[i] != '>' || name != expected) return Step::unsupported;
  end = i + 1;
  return Step::ok;
}

// The r and t attributes as the general attribute walk finds them: the first of each
// name. Any malformed attribute is unsupported rather than skipped.
struct CellAttributes {
  std::optional<std::string_view> r;
  std::optional<std::string_view> t;
};

bool read_attributes(std::string_view bytes, CellAttributes& out) {
  std::size_t i = 0;
  for (;;) {
    while (i < bytes.size() && is_space(bytes[i])) ++i;
    if (i >= bytes.size()) return true;
    const std::size_t begin = i;
    while (i < bytes.size() && !is_space(bytes[i]) && bytes[i] != '=' && bytes[i] != '"' && bytes[i] != '\'') ++i;
    if (i == begin) return false;
    const std::string_view name = bytes.substr(begin, i - begin);
    while (i < bytes.size() && is_space(bytes[i])) ++i;
    if (i >= bytes.size() || bytes[i] != '=') return false;
    ++i;
    while (i < bytes.size() && is_space(bytes[i])) ++i;
    if (i >= bytes.size() || (bytes[i] != '"' && bytes[i] != '\'')) return false;
    const std::size_t close = bytes.find(bytes[i], i + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view value = bytes.substr(i + 1, close - i - 1);
    if (name == "r" && !out.r) out.r = value;
    if (name == "t" && !out.t) out.t = value;
    i = close + 1;
  }
}

// A start or empty-element tag at `at`, bounded as the general reader bounds it. A '<' in
// a quoted value is refused: the streamed general path could cut the part there.
Step read_any_tag(std::string_view in, std::size_t at, Tag& tag) {
  std::size_t i = at + 1;
  while (i < in.size() && !stops_name(in[i])) ++i;
  if (i >= in.size()) return Step::more;
  if (i == at + 1 || !(is_space(in[i]) || in[i] == '/' || in[i] == '>')) return Step::unsupported;
  const std::size_t name_stop = i;
  for (;;) {
    while (i < in.size() && in[i] != '>' && in[i] != '"' && in[i] != '\'' && in[i] != '<') ++i;
    if (i >= in.size()) return Step::more;
    const char c = in[i];
    if (c == '>') break;
    if (c == '<') return Step::unsupported;
    const void* close = std::memchr(in.data() + i + 1, c, in.size() - i - 1);
    if (close == nullptr) return Step::more;
    const std::size_t close_at = static_cast<std::size_t>(static_cast<const char*>(close) - in.data());
    if (std::memchr(in.data() + i + 1, '<', close_at - i - 1) != nullptr) return Step::unsupported;
    i = close_at + 1;
  }
  tag.empty = i > name_stop && in[i - 1] == '/';
  tag.name = in.substr(at + 1, name_stop - at - 1);
  tag.attributes = in.substr(name_stop, (tag.empty ? i - 1 : i) - name_stop);
  tag.end = i + 1;
  return Step::ok;
}

// The tag as real sheets write it, in one pass: its attributes quoted, one space or more
// before each, no stray characters. Anything else goes the general way, which gives the
// same tag and attributes for whatever this form accepts.
bool is_attribute_name_char(char c) {
  return !(is_space(c) || c == '=' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '/');
}

Step read_tag(std::string_view in, std::size_t at, Tag& tag, CellAttributes* attributes = nullptr) {
  const std::size_t size = in.size();
  std::size_t i = at + 1;
  while (i < size && !stops_name(in[i])) ++i;
  if (i >= size) return Step::more;
  const std::size_t name_stop = i;
  CellAttributes found;
  bool regular = name_stop > at + 1;
  while (regular) {
    const std::size_t space_at = i;
    while (i < size && is_space(in[i])) ++i;
    if (i >= size) return Step::more;
    if (in[i] == '>' || in[i] == '/') break;
    const std::size_t name_at = i;
    while (i < size && is_attribute_name_char(in[i])) ++i;
    if (i + 1 >= size) return Step::more;
    if (name_at == space_at || i == name_at || in[i] != '=' || (in[i + 1] != '"' && in[i + 1] != '\'')) {
      regular = false;
      break;
    }
    const std::string_view name = in.substr(name_at, i - name_at);
    const char quote = in[i + 1];
    i += 2;
    const std::size_t value_at = i;
    while (i < size && in[i] != quote && in[i] != '<') ++i;
    if (i >= size) return Step::more;
    if (in[i] == '<') return Step::unsupported;
    if (attributes != nullptr) {
      if (name == "r" && !found.r) found.r = in.substr(value_at, i - value_at);
      if (name == "t" && !found.t) found.t = in.substr(value_at, i - value_at);
    }
    ++i;
  }
  const bool slash = regular && in[i] == '/';
  if (slash && i + 1 >= size) return Step::more;
  if (!regular || (slash && in[i + 1] != '>')) {
    if (Step s = read_any_tag(in, at, tag); s != Step::ok) return s;
    return attributes == nullptr || read_attributes(tag.attributes, *attributes) ? Step::ok : Step::unsupported;
  }
  tag.empty = slash;
  tag.name = in.substr(at + 1, name_stop - at - 1);
  tag.attributes = in.substr(name_stop, i - name_stop);
  tag.end = i + (slash ? 2 : 1);
  if (attributes != nullptr) *attributes = found;
  return Step::ok;
}

// Plain digits from 1 to `max`. Anything else is left to the general readers, which tell
// signs, spaces, references and zero apart in their own ways.
std::optional<std::uint32_t> plain_index(std::string_view text, std::uint32_t max) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

struct Place {
  std::uint32_t row;
  std::uint32_t col;
};

// "B3" in capitals within the sheet's edges, zero-based.
std::optional<Place> plain_reference(std::string_view ref) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + static_cast<std::uint32_t>(ref[i] - 'A' + 1);
    if (col > kSheetMaxCols) return std::nullopt;
    ++i;
  }
  if (i == 0) return std::nullopt;
  const std::optional<std::uint32_t> row = plain_index(ref.substr(i), kSheetMaxRows);
  if (!row) return std::nullopt;
  return Place{*row - 1, col - 1};
}

// A cell of the row being read; texts are kept in the row's arena.
struct PendingCell {
  std::optional<std::string_view> ref;
  std::string_view type = "n";
  bool empty = false;
  bool has_value = false;
  bool value_text = false;  // its <v> holds characters, which is what the guard counts
  std::size_t value_at = 0, value_size = 0;
  bool has_inline = false;
  std::size_t inline_at = 0, inline_size = 0;
};

class Scanner {
 public:
  Scanner(zip::EntryReader& entry, std::uint64_t max_bytes, const SheetLimits& limits, const StoredCellSink& sink)
      : entry_(entry), max_bytes_(max_bytes), extent_{limits}, sink_(sink) {}

  SheetScanOutcome run();

 private:
  std::string_view view() const { return {buffer_.get(), size_}; }
  bool fill();
  Step read_prefix();
  Step read_suffix();
  SheetScanOutcome unsupported() { return {SheetScanEnd::unsupported, {}}; }
  SheetScanOutcome refuse(std::string message);

  // A <row> element and its cells, nothing kept from it until it is whole.
  Step read_row(const Tag& tag, const CellAttributes& attributes, std::size_t& end);
  Step read_cell(const Tag& tag, const CellAttributes& attributes, std::size_t& at);
  Step read_inline(std::size_t& at);
  Step read_text_element(const Tag& tag, std::string_view name, std::size_t& at, bool keep);
  Step skip_element(const Tag& tag, bool phonetic_ok, std::size_t& at);
  Step next_markup(std::size_t& at) const;
  std::optional<SheetScanOutcome> apply_row();
  void keep_text(std::string_view raw);

  zip::EntryReader& entry_;
  std::uint64_t max_bytes_;
  SheetExtent extent_;
  const StoredCellSink& sink_;

  // The next piece of the part, inflated on another thread while this one is read.
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    std::uint64_t produced = 0;
    bool ok = true;
  };
  void read_ahead(std::vector<std::uint8_t> bytes);
  std::future<Piece> next_;

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool at_end_ = false;
  std::vector<std::string> open_;  // elements open around the sheet data

  std::optional<std::string_view> row_ref_;
  std::vector<PendingCell> cells_;
  std::string arena_;
  std::uint32_t next_row_ = 0;
};

void Scanner::read_ahead(std::vector<std::uint8_t> bytes) {
  next_ = std::async(std::launch::async | std::launch::deferred, [this, bytes = std::move(bytes)]() mutable {
    Piece piece{std::move(bytes), 0, 0, true};
    piece.bytes.resize(kChunk);
    base::Result<std::size_t> got = entry_.read(piece.bytes);
    piece.ok = got.ok();
    piece.size = got ? *got : 0;
    piece.produced = entry_.produced();
    return piece;
  });
}

// Keeps what is not yet read and adds pieces of the part, at least as much again as is
// kept so that a long row is not read over and over.
bool Scanner::fill() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    pos_ = 0;
  }
  if (!next_.valid()) read_ahead({});
  const std::size_t kept = size_;
  do {
    Piece piece = next_.get();
    if (!piece.ok || piece.produced > max_bytes_) return false;
    if (piece.size == 0) {
      at_end_ = true;
      return true;
    }
    if (capacity_ - size_ < piece.size) {
      const std::size_t capacity = std::max(2 * capacity_, size_ + piece.size);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
      buffer_ = std::move(grown);
      capacity_ = capacity;
    }
    std::memcpy(buffer_.get() + size_, piece.bytes.data(), piece.size);
    size_ += piece.size;
    read_ahead(std::move(piece.bytes));
  } while (size_ - kept < kept);
  return true;
}

// The general reader over everything before <sheetData>, read again from the start as
// more arrives; only plain elements and text may stand there.
Step Scanner::read_prefix() {
  for (;;) {
    xml::Reader reader(view(), {.check_end_names = false});
    open_.clear();
    bool first = true;
    for (;;) {
      base::Result<xml::Event> event = reader.next();
      if (!event || event->is(xml::EventKind::Eof)) break;
      const xml::Event& e = *event;
      if (e.is(xml::EventKind::Decl)) {
        if (!first || e.content.find('<') != std::string_view::npos) return Step::unsupported;
      } else if (e.opens()) {
        if (e.raw.find('<', 1) != std::string_view::npos) return Step::unsupported;
        if (xml::local_name(e.name) == "sheetData") {
          if (e.name != "sheetData" || e.is(xml::EventKind::Empty)) return Step::unsupported;
          open_.emplace_back(e.name);
          pos_ = e.end;
          return Step::ok;
        }
        if (is_reactive(e.name, true)) return Step::unsupported;
        if (e.is(xml::EventKind::Start)) open_.emplace_back(e.name);
      } else if (e.is(xml::EventKind::End)) {
        if (open_.empty() || open_.back() != e.name) return Step::unsupported;
        open_.pop_back();
      } else if (!e.is(xml::EventKind::Text)) {
        return Step::unsupported;
      }
      first = false;
    }
    if (at_end_ || size_ > kMaxPrefix || !fill()) return Step::unsupported;
  }
}

// The rest of the part after </sheetData>, read whole and checked as the general path
// checks it: well-formed, end tags matching, no cell or row anywhere.
Step Scanner::read_suffix() {
  while (!at_end_) {
    if (size_ - pos_ > kMaxSuffix || !fill()) return Step::unsupported;
  }
  xml::Reader reader(view().substr(pos_), {.check_end_names = false});
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event) return Step::unsupported;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) return Step::ok;
    if (e.opens()) {
      if (e.raw.find('<', 1) != std::string_view::npos || is_reactive(e.name, true)) return Step::unsupported;
      if (xml::local_name(e.name) == "sheetData") return Step::unsupported;
      if (e.is(xml::EventKind::Start)) open_.emplace_back(e.name);
    } else if (e.is(xml::EventKind::End)) {
      if (open_.empty() || open_.back() != e.name) return Step::unsupported;
      open_.pop_back();
    } else if (!e.is(xml::EventKind::Text)) {
      return Step::unsupported;
    }
  }
}

// Past text to the next '<' and the character after it, which says what markup it is.
Step Scanner::next_markup(std::size_t& at) const {
  const std::string_view in = view();
  if (at >= in.size()) return Step::more;
  if (in[at] != '<') {
    const void* lt = std::memchr(in.data() + at, '<', in.size() - at);
    if (lt == nullptr) return Step::more;
    at = static_cast<std::size_t>(static_cast<const char*>(lt) - in.data());
  }
  if (at + 1 >= in.size()) return Step::more;
  const char kind = in[at + 1];
  return kind == '!' || kind == '?' ? Step::unsupported : Step::ok;
}

// Decoded the way the general reader decodes a text: nothing when it fails to decode.
void Scanner::keep_text(std::string_view raw) {
  if (const std::optional<xml::Decoded> text = xml::unescape(raw)) arena_.append(text->view());
}

Step Scanner::skip_element(const Tag& tag, bool phonetic_ok, std::size_t& at) {
  if (is_reactive(tag.name, phonetic_ok)) return Step::unsupported;
  at = tag.end;
  if (tag.empty) return Step::ok;
  const std::string_view in = view();
  std::vector<std::string_view> open{tag.name};
  while (!open.empty()) {
    if (Step s = next_markup(at); s != Step::ok) return s;
    if (in[at + 1] == '/') {
      if (Step s = read_end(in, at, open.back(), at); s != Step::ok) return s;
      open.pop_back();
      continue;
    }
    Tag inner;
    if (Step s = read_tag(in, at, inner); s != Step::ok) return s;
    if (is_reactive(inner.name, phonetic_ok)) return Step::unsupported;
    if (!inner.empty) open.push_back(inner.name);
    at = inner.end;
  }
  return Step::ok;
}

// <v>, <t> or <f>: text only, kept in the arena when `keep`.
Step Scanner::read_text_element(const Tag& tag, std::string_view name, std::size_t& at, bool keep) {
  at = tag.end;
  if (tag.empty) return Step::ok;
  const std::string_view in = view();
  const std::size_t text_at = at;
  if (Step s = next_markup(at); s != Step::ok) return s;
  if (in[at + 1] != '/') return Step::unsupported;
  const std::string_view raw = in.substr(text_at, at - text_at);
  if (Step s = read_end(in, at, name, at); s != Step::ok) return s;
  if (keep) keep_text(raw);
  return Step::ok;
}

// The content of <is>: <t> texts, <r> runs of them, phonetic guides left out.
Step Scanner::read_inline(std::size_t& at) {
  const std::string_view in = view();
  for (;;) {
    if (Step s = next_markup(at); s != Step::ok) return s;
    if (in[at + 1] == '/') return read_end(in, at, "is", at);
    Tag tag;
    if (Step s = read_tag(in, at, tag); s != Step::ok) return s;
    Step s = Step::ok;
    if (tag.name == "t") {
      s = read_text_element(tag, "t", at, true);
    } else if (tag.name == "rPh") {
      s = skip_element(tag, true, at);
    } else if (tag.name == "r" && !tag.empty) {
      at = tag.end;
      for (;;) {
        if (s = next_markup(at); s != Step::ok) return s;
        if (in[at + 1] == '/') {
          s = read_end(in, at, "r", at);
          break;
        }
        Tag inner;
        if (s = read_tag(in, at, inner); s != Step::ok) return s;
        s = inner.name == "t" ? read_text_element(inner, "t", at, true) : skip_element(inner, inner.name == "rPh", at);
        if (s != Step::ok) return s;
      }
    } else {
      s = skip_element(tag, false, at);
    }
    if (s != Step::ok) return s;
  }
}

Step Scanner::read_cell(const Tag& tag, const CellAttributes& attributes, std::size_t& at) {
  PendingCell cell;
  cell.ref = attributes.r;
  if (attributes.t) {
    // A decoded type would need keeping; no real sheet escapes one.
    if (attributes.t->find('&') != std::string_view::npos) return Step::unsupported;
    cell.type = *attributes.t;
  }
  cell.empty = tag.empty;
  at = tag.end;
  const std::string_view in = view();
  while (!tag.empty) {
    if (Step s = next_markup(at); s != Step::ok) return s;
    if (in[at + 1] == '/') {
      if (Step s = read_end(in, at, "c", at); s != Step::ok) return s;
      break;
    }
    Tag child;
    if (Step s = read_tag(in, at, child); s != Step::ok) return s;
    Step s = Step::ok;
    if (child.name == "v") {
      if (cell.has_value) return Step::unsupported;
      cell.has_value = true;
      cell.value_at = arena_.size();
      const std::size_t text_at = child.end;
      s = read_text_element(child, "v", at, true);
      // The end tag starts right where the text stops.
      cell.value_text = !child.empty && in.substr(text_at, 2) != "</";
      cell.value_size = arena_.size() - cell.value_at;
    } else if (child.name == "f") {
      s = read_text_element(child, "f", at, false);
    } else if (child.name == "is") {
      if (cell.has_inline) return Step::unsupported;
      cell.has_inline = true;
      cell.inline_at = arena_.size();
      at = child.end;
      if (!child.empty) s = read_inline(at);
      cell.inline_size = arena_.size() - cell.inline_at;
    } else {
      s = skip_element(child, false, at);
    }
    if (s != Step::ok) return s;
  }
  cells_.push_back(cell);
  return Step::ok;
}

Step Scanner::read_row(const Tag& tag, const CellAttributes& attributes, std::size_t& end) {
  cells_.clear();
  arena_.clear();
  row_ref_ = attributes.r;
  std::size_t at = tag.end;
  const std::string_view in = view();
  while (!tag.empty) {
    if (Step s = next_markup(at); s != Step::ok) return s;
    if (in[at + 1] == '/') {
      if (Step s = read_end(in, at, "row", at); s != Step::ok) return s;
      break;
    }
    Tag child;
    CellAttributes cell;
    if (Step s = read_tag(in, at, child, &cell); s != Step::ok) return s;
    const Step s = child.name == "c" ? read_cell(child, cell, at) : skip_element(child, false, at);
    if (s != Step::ok) return s;
  }
  end = at;
  return Step::ok;
}

// Places the row's cells as both the guard and the sheet reader place them (they agree on
// plain references, and only those are taken), counts them, then hands them on.
std::optional<SheetScanOutcome> Scanner::apply_row() {
  std::uint32_t row = next_row_;
  if (row_ref_) {
    const std::optional<std::uint32_t> r = plain_index(*row_ref_, kSheetMaxRows);
    if (!r) return unsupported();
    row = *r - 1;
  }
  next_row_ = row + 1;
  std::uint32_t next_col = 0;
  for (const PendingCell& cell : cells_) {
    Place place{row, next_col};
    if (cell.ref) {
      const std::optional<Place> parsed = plain_reference(*cell.ref);
      if (!parsed) return unsupported();
      place = *parsed;
    }
    if (place.col >= kSheetMaxCols) return unsupported();
    next_col = place.col + 1;
    if (cell.empty) continue;
    if (cell.has_inline || cell.value_text) {
      if (auto checked = check_sheet_dimensions(extent_, place.row, place.row, place.col, place.col); !checked) {
        return refuse(checked.error());
      }
    }
    const std::string_view arena(arena_);
    const StoredCell stored{place.row,
                            place.col,
                            cell.type,
                            cell.has_value,
                            arena.substr(cell.value_at, cell.value_size),
                            cell.has_inline,
                            arena.substr(cell.inline_at, cell.inline_size)};
    base::Result<bool> taken = sink_(stored);
    if (!taken) return SheetScanOutcome{SheetScanEnd::failed, taken.error()};
    if (!*taken) return unsupported();
  }
  return std::nullopt;
}

// The guard would have stopped here too, unless the part fails to inflate further on:
// then the general path decides which failure shows.
SheetScanOutcome Scanner::refuse(std::string message) {
  while (!at_end_) {
    pos_ = size_;
    if (!fill()) return unsupported();
  }
  return {SheetScanEnd::refused, std::move(message)};
}

SheetScanOutcome Scanner::run() {
  if (read_prefix() != Step::ok) return unsupported();
  for (;;) {
    std::size_t at = pos_;
    Step s = next_markup(at);
    if (s == Step::ok) {
      const std::string_view in = view();
      if (in[at + 1] == '/') {
        s = read_end(in, at, "sheetData", at);
        if (s == Step::ok) {
          pos_ = at;
          open_.pop_back();
          break;
        }
      } else {
        Tag tag;
        CellAttributes attributes;
        s = read_tag(in, at, tag, &attributes);
        if (s == Step::ok && tag.name == "row") {
          s = read_row(tag, attributes, at);
          if (s == Step::ok) {
            if (std::optional<SheetScanOutcome> stopped = apply_row()) return std::move(*stopped);
          }
        } else if (s == Step::ok) {
          s = skip_element(tag, false, at);
        }
        if (s == Step::ok) pos_ = at;
      }
    }
    if (s == Step::unsupported) return unsupported();
    if (s == Step::more && (at_end_ || !fill())) return unsupported();
  }
  if (read_suffix() != Step::ok) return unsupported();
  return {SheetScanEnd::done, {}};
}

}  // namespace

SheetScanOutcome scan_sheet_part(zip::EntryReader& entry, std::uint64_t max_bytes, const SheetLimits& limits,
                                 const StoredCellSink& sink) {
  Scanner scanner(entry, max_bytes, limits, sink);
  return scanner.run();
}

}  // namespace qv::convert::richdoc
