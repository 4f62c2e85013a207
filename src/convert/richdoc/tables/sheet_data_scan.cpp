#include "convert/richdoc/tables/sheet_data_scan.h"

#include <algorithm>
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
// Read past a run's least size, so that the row ending it is most often there already.
constexpr std::size_t kRunSlack = 1 << 16;
// Buffers of runs already scanned, kept to be filled again: fresh memory costs a page
// fault a page.
constexpr std::size_t kMaxSpare = 4;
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
  std::optional<std::string_view> s;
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
    if (name == "s" && !out.s) out.s = value;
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
      if (name == "s" && !found.s) found.s = in.substr(value_at, i - value_at);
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
  const std::optional<ColumnLetters> letters = column_letters(ref);
  if (!letters) return std::nullopt;
  const std::optional<std::uint32_t> row = plain_index(ref.substr(letters->digits_at), kSheetMaxRows);
  if (!row) return std::nullopt;
  return Place{*row - 1, letters->column - 1};
}

// A text of a cell: one piece borrowed from the run, or pieces joined in the row's arena.
struct TextRef {
  std::string_view direct;
  std::size_t at = 0;
  std::size_t size = 0;
  bool in_arena = false;
  bool any = false;
  bool undecoded = false;  // a piece was dropped for not decoding
};

// A cell of the row being read.
struct PendingCell {
  std::optional<std::string_view> ref;
  std::string_view type = "n";
  std::string_view style;
  bool empty = false;
  bool has_value = false;
  bool value_text = false;  // its <v> holds characters, which is what the guard counts
  TextRef value;
  bool has_inline = false;
  TextRef inline_text;
};

SheetScanOutcome unsupported() { return {SheetScanEnd::unsupported, {}}; }

// The elements of the sheet data in a run that is held whole.
class RowScanner {
 public:
  RowScanner(std::string_view in, RowsState& state, const StoredCellSink& sink)
      : in_(in), state_(state), sink_(sink) {}

  // From `at` to the end of the run; with `tail`, to </sheetData> instead, `at` left past it.
  SheetScanOutcome run(std::size_t& at, bool tail);

 private:
  // A <row> element and its cells, nothing kept from it until it is whole.
  Step read_row(const Tag& tag, const CellAttributes& attributes, std::size_t& end);
  Step read_cell(const Tag& tag, const CellAttributes& attributes, std::size_t& at);
  Step read_inline(std::size_t& at, TextRef& text);
  Step read_text_element(const Tag& tag, std::string_view name, std::size_t& at, TextRef* keep);
  Step skip_element(const Tag& tag, bool phonetic_ok, std::size_t& at);
  Step next_markup(std::size_t& at) const;
  std::optional<SheetScanOutcome> apply_row();
  void keep_text(TextRef& ref, std::string_view raw);
  std::string_view text_of(const TextRef& ref) const {
    return ref.in_arena ? std::string_view(arena_).substr(ref.at, ref.size) : ref.direct;
  }

  std::string_view in_;
  RowsState& state_;
  const StoredCellSink& sink_;

  std::optional<std::string_view> row_ref_;
  std::vector<PendingCell> cells_;
  std::string arena_;
};

// Past text to the next '<' and the character after it, which says what markup it is.
Step RowScanner::next_markup(std::size_t& at) const {
  const std::string_view in = in_;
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

// Decoded the way the general reader decodes a text: nothing when it fails to decode,
// which the text remembers.
void RowScanner::keep_text(TextRef& ref, std::string_view raw) {
  const std::optional<xml::Decoded> text = xml::unescape(raw);
  if (!text) {
    ref.undecoded = true;
    return;
  }
  if (!ref.in_arena) {
    if (!ref.any && text->borrowed()) {
      ref.direct = text->view();
      ref.any = true;
      return;
    }
    ref.at = arena_.size();
    arena_.append(ref.direct);
    ref.in_arena = true;
  }
  arena_.append(text->view());
  ref.size = arena_.size() - ref.at;
}

Step RowScanner::skip_element(const Tag& tag, bool phonetic_ok, std::size_t& at) {
  if (is_reactive(tag.name, phonetic_ok)) return Step::unsupported;
  at = tag.end;
  if (tag.empty) return Step::ok;
  const std::string_view in = in_;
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

// <v>, <t> or <f>: text only, kept when `keep` is given.
Step RowScanner::read_text_element(const Tag& tag, std::string_view name, std::size_t& at, TextRef* keep) {
  at = tag.end;
  if (tag.empty) return Step::ok;
  const std::string_view in = in_;
  const std::size_t text_at = at;
  if (Step s = next_markup(at); s != Step::ok) return s;
  if (in[at + 1] != '/') return Step::unsupported;
  const std::string_view raw = in.substr(text_at, at - text_at);
  if (Step s = read_end(in, at, name, at); s != Step::ok) return s;
  if (keep != nullptr) keep_text(*keep, raw);
  return Step::ok;
}

// The content of <is>: <t> texts, <r> runs of them, phonetic guides left out.
Step RowScanner::read_inline(std::size_t& at, TextRef& text) {
  const std::string_view in = in_;
  for (;;) {
    if (Step s = next_markup(at); s != Step::ok) return s;
    if (in[at + 1] == '/') return read_end(in, at, "is", at);
    Tag tag;
    if (Step s = read_tag(in, at, tag); s != Step::ok) return s;
    Step s = Step::ok;
    if (tag.name == "t") {
      s = read_text_element(tag, "t", at, &text);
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
        s = inner.name == "t" ? read_text_element(inner, "t", at, &text) : skip_element(inner, inner.name == "rPh", at);
        if (s != Step::ok) return s;
      }
    } else {
      s = skip_element(tag, false, at);
    }
    if (s != Step::ok) return s;
  }
}

Step RowScanner::read_cell(const Tag& tag, const CellAttributes& attributes, std::size_t& at) {
  PendingCell cell;
  cell.ref = attributes.r;
  if (attributes.t) {
    // A decoded type would need keeping; no real sheet escapes one.
    if (attributes.t->find('&') != std::string_view::npos) return Step::unsupported;
    cell.type = *attributes.t;
  }
  cell.style = attributes.s.value_or(std::string_view());
  cell.empty = tag.empty;
  at = tag.end;
  const std::string_view in = in_;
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
      const std::size_t text_at = child.end;
      s = read_text_element(child, "v", at, &cell.value);
      // The end tag starts right where the text stops.
      cell.value_text = !child.empty && in.substr(text_at, 2) != "</";
    } else if (child.name == "f") {
      s = read_text_element(child, "f", at, nullptr);
    } else if (child.name == "is") {
      if (cell.has_inline) return Step::unsupported;
      cell.has_inline = true;
      at = child.end;
      if (!child.empty) s = read_inline(at, cell.inline_text);
    } else {
      s = skip_element(child, false, at);
    }
    if (s != Step::ok) return s;
  }
  cells_.push_back(cell);
  return Step::ok;
}

Step RowScanner::read_row(const Tag& tag, const CellAttributes& attributes, std::size_t& end) {
  cells_.clear();
  arena_.clear();
  row_ref_ = attributes.r;
  std::size_t at = tag.end;
  const std::string_view in = in_;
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
std::optional<SheetScanOutcome> RowScanner::apply_row() {
  std::uint32_t row = 0;
  if (row_ref_) {
    const std::optional<std::uint32_t> r = plain_index(*row_ref_, kSheetMaxRows);
    if (!r) return unsupported();
    row = *r - 1;
  } else if (state_.next_row) {
    row = *state_.next_row;
  } else {
    return SheetScanOutcome{SheetScanEnd::undecided, {}};
  }
  state_.next_row = row + 1;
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
      if (auto checked = guards::check_sheet_dimensions(state_.extent, place.row, place.row, place.col, place.col); !checked) {
        return SheetScanOutcome{SheetScanEnd::refused, checked.error()};
      }
    }
    const StoredCell stored{place.row,
                            place.col,
                            cell.type,
                            cell.style,
                            cell.has_value,
                            text_of(cell.value),
                            cell.value.undecoded,
                            cell.has_inline,
                            text_of(cell.inline_text),
                            cell.inline_text.undecoded};
    base::Result<bool> taken = sink_(stored);
    if (!taken) return SheetScanOutcome{SheetScanEnd::failed, taken.error()};
    if (!*taken) return unsupported();
  }
  return std::nullopt;
}

SheetScanOutcome RowScanner::run(std::size_t& pos, bool tail) {
  const std::string_view in = in_;
  for (;;) {
    std::size_t at = pos;
    Step s = next_markup(at);
    if (s == Step::more) {
      // Text alone may end a run; the rest of the part must hold </sheetData>.
      const bool text_only = in.find('<', pos) == std::string_view::npos;
      return text_only && !tail ? SheetScanOutcome{} : unsupported();
    }
    if (s == Step::unsupported) return unsupported();
    if (in[at + 1] == '/') {
      // Anything after </sheetData> in a run would hold the "</row>" that ends the run.
      if (!tail || read_end(in, at, "sheetData", at) != Step::ok) return unsupported();
      pos = at;
      return {};
    }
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
    // The run is whole, so an element it cuts short is one this grammar would refuse.
    if (s != Step::ok) return unsupported();
    pos = at;
  }
}

}  // namespace

SheetScanOutcome scan_sheet_rows(std::string_view run, RowsState& state, const StoredCellSink& sink) {
  RowScanner scanner(run, state, sink);
  std::size_t at = 0;
  return scanner.run(at, false);
}

SheetDataRuns::~SheetDataRuns() = default;

// Inflated on the other thread straight into `bytes` until it holds `want` bytes.
void SheetDataRuns::read_ahead(std::string bytes, std::size_t want) {
  next_ = std::async(std::launch::async | std::launch::deferred, [this, bytes = std::move(bytes), want]() mutable {
    Piece piece{std::move(bytes)};
    piece.bytes.reserve(want);
    while (piece.bytes.size() < want) {
      const std::size_t old = piece.bytes.size();
      const std::size_t step = std::min(kChunk, want - old);
      piece.bytes.resize(old + step);
      base::Result<std::size_t> got = entry_.read({reinterpret_cast<std::uint8_t*>(piece.bytes.data()) + old, step});
      piece.bytes.resize(old + (got ? *got : 0));
      piece.ok = got.ok() && entry_.produced() <= max_bytes_;
      if (!piece.ok) break;
      if (*got == 0) {
        piece.end = true;
        break;
      }
    }
    return piece;
  });
}

bool SheetDataRuns::take(std::string& bytes) {
  Piece piece = next_.get();
  bytes = std::move(piece.bytes);
  if (!piece.ok) return false;
  at_end_ = piece.end;
  return true;
}

bool SheetDataRuns::read_more(std::string& bytes, std::size_t more) {
  const std::size_t want = bytes.size() + more;
  read_ahead(std::move(bytes), want);
  return take(bytes);
}

// The general reader over everything before <sheetData>, read again from the start as
// more arrives; only plain elements and text may stand there.
bool SheetDataRuns::open() {
  std::string buffer;
  for (;;) {
    xml::Reader reader(buffer, {.check_end_names = false});
    open_.clear();
    bool first = true;
    for (;;) {
      base::Result<xml::Event> event = reader.next();
      if (!event || event->is(xml::EventKind::Eof)) break;
      const xml::Event& e = *event;
      if (e.is(xml::EventKind::Decl)) {
        if (!first || e.content.find('<') != std::string_view::npos) return false;
      } else if (e.opens()) {
        if (e.raw.find('<', 1) != std::string_view::npos) return false;
        if (xml::local_name(e.name) == "sheetData") {
          if (e.name != "sheetData" || e.is(xml::EventKind::Empty)) return false;
          open_.emplace_back(e.name);
          carry_ = std::move(buffer);
          carry_at_ = e.end;
          return true;
        }
        if (is_reactive(e.name, true)) return false;
        if (e.is(xml::EventKind::Start)) open_.emplace_back(e.name);
      } else if (e.is(xml::EventKind::End)) {
        if (open_.empty() || open_.back() != e.name) return false;
        open_.pop_back();
      } else if (!e.is(xml::EventKind::Text)) {
        return false;
      }
      first = false;
    }
    if (at_end_ || buffer.size() > kMaxPrefix || !read_more(buffer, kChunk)) return false;
  }
}

// A run ends with the first "</row>" that ends `min_bytes` or more past its start. While
// it is scanned, the next one is inflated into a buffer of its own.
std::optional<std::string> SheetDataRuns::next_run(std::size_t min_bytes) {
  constexpr std::string_view kRowEnd = "</row>";
  if (next_.valid() && !take(carry_)) return std::nullopt;
  std::size_t search_at = carry_at_ + std::max(min_bytes, kRowEnd.size()) - kRowEnd.size();
  for (;;) {
    const std::size_t found = search_at < carry_.size() ? carry_.find(kRowEnd, search_at) : std::string::npos;
    if (found != std::string::npos) {
      const std::size_t cut = found + kRowEnd.size();
      if (carry_at_ > 0 || carry_.size() - cut > cut) {
        std::string run = carry_.substr(carry_at_, cut - carry_at_);
        carry_at_ = cut;
        return run;
      }
      // The run keeps the buffer; only what follows the cut is copied.
      std::string run = std::move(carry_);
      std::string rest;
      if (!spare_.empty()) {
        rest = std::move(spare_.back());
        spare_.pop_back();
      }
      rest.assign(run, cut);
      run.resize(cut);
      if (at_end_) {
        carry_ = std::move(rest);
      } else {
        read_ahead(std::move(rest), std::max(min_bytes, kChunk) + kRunSlack);
      }
      return run;
    }
    if (at_end_) return std::string();
    // A row end may straddle what comes next; what was cut off is dropped first.
    search_at = std::max(carry_at_, carry_.size() - std::min(carry_.size(), kRowEnd.size() - 1)) - carry_at_;
    carry_.erase(0, carry_at_);
    carry_at_ = 0;
    if (!read_more(carry_, std::max(min_bytes, kChunk))) return std::nullopt;
  }
}

// The rest of the part after the last run, read whole: its rows, then what follows the
// sheet data, checked as the general path checks it: well-formed, end tags matching, no
// cell or row anywhere.
SheetScanOutcome SheetDataRuns::finish(RowsState& state, const StoredCellSink& sink) {
  if (next_.valid() && !take(carry_)) return unsupported();
  carry_.erase(0, carry_at_);
  carry_at_ = 0;
  while (!at_end_) {
    if (carry_.size() > kMaxSuffix || !read_more(carry_, kChunk)) return unsupported();
  }
  RowScanner scanner(carry_, state, sink);
  std::size_t at = 0;
  if (SheetScanOutcome rows = scanner.run(at, true); rows.end != SheetScanEnd::done) return rows;
  if (carry_.size() - at > kMaxSuffix || open_.empty()) return unsupported();
  open_.pop_back();
  xml::Reader reader(std::string_view(carry_).substr(at), {.check_end_names = false});
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event) return unsupported();
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) return {};
    if (e.opens()) {
      if (e.raw.find('<', 1) != std::string_view::npos || is_reactive(e.name, true)) return unsupported();
      if (xml::local_name(e.name) == "sheetData") return unsupported();
      if (e.is(xml::EventKind::Start)) open_.emplace_back(e.name);
    } else if (e.is(xml::EventKind::End)) {
      if (open_.empty() || open_.back() != e.name) return unsupported();
      open_.pop_back();
    } else if (!e.is(xml::EventKind::Text)) {
      return unsupported();
    }
  }
}

void SheetDataRuns::recycle(std::string bytes) {
  if (spare_.size() < kMaxSpare) spare_.push_back(std::move(bytes));
}

bool SheetDataRuns::drain() {
  std::string ignored;
  if (next_.valid() && !take(ignored)) return false;
  while (!at_end_) {
    ignored.clear();
    if (!read_more(ignored, kChunk)) return false;
  }
  return true;
}

}  // namespace qv::convert::richdoc
