/*
 * Cuts the input into events, one for each call of next(). A call first settles what the last
 * event left behind (a namespace level to close, an End still owed, a text run half cut), then
 * picks a read method by the bytes at pos_. Tags go through opened or closed, which keep the stack
 * of open names and the namespace scope in step. pos_ moves only once a construct has been
 * recognised whole. Names and contents are views, so the input must outlive the events.
 */
#include "kestrevane/xml/reader.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace kestrevane::xml {
namespace {

using qv::base::Result;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bit flags, so that one table serves both scans; '>' for example carries both bits.
enum : unsigned char { kPlain = 0, kStopName = 1, kTagSpecial = 2 };

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> table{};
  for (const char c : std::string_view(" \t\n\r/>=\"'<?")) {
    table[static_cast<unsigned char>(c)] |= kStopName;
  }
  for (const char c : std::string_view(">\"'<")) {
    table[static_cast<unsigned char>(c)] |= kTagSpecial;
  }
  return table;
}
constexpr auto kClasses = make_classes();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
unsigned char class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// Gives the input's size when no stop byte follows. Any byte outside the stop set is taken as part
// of the name, non-ASCII ones included.
std::size_t name_end(std::string_view in, std::size_t from) {
  while (from < in.size() && (class_of(in[from]) & kStopName) == 0) ++from;
  return from;
}

bool starts_with(std::string_view in, std::size_t at, std::string_view what) {
  // `at` must not exceed the input's size, or the unsigned subtraction would wrap.
  return in.size() - at >= what.size() && in.compare(at, what.size(), what) == 0;
}

// A proper prefix of `what` ends the input: the markup was cut short.
bool cut_short(std::string_view in, std::size_t at, std::string_view what) {
  // An input ending in "<!-" leaves a rest of three bytes that begins "<!--", so it counts as cut
  // short rather than unknown.
  const auto rest = in.substr(at);
  return rest.size() < what.size() && what.substr(0, rest.size()) == rest;
}

// Built with append: operator+ on strings trips a false -Wrestrict in g++ 12 at -O3.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) out.append(part);
  return out;
}

}  // namespace

Reader::Reader(std::string_view input, Options options) : input_(input), options_(options) {
  // Offsets still count from the start of the input, so after a byte order mark the first event
  // begins at byte 3 or later.
  if (starts_with(input_, 0, kBom)) pos_ = kBom.size();
}

qv::base::Error Reader::failure(const std::string& what, std::size_t at) {
  // Storing the message is what makes next() repeat this failure on later calls.
  error_ = concat({what, " at byte ", std::to_string(at)});
  return qv::base::fail(*error_);
}

Event Reader::make(EventKind kind, std::size_t begin, std::size_t end, std::string_view name,
                   std::string_view content) const {
  return Event{kind, begin, end, input_.substr(begin, end - begin), name, content};
}

Result<Event> Reader::next() {
  if (error_) return qv::base::fail(*error_);
  // The level of an Empty or End event is closed one call late, so its bindings can still be
  // resolved while it is the last event.
  if (pop_scope_) {
    namespaces_.pop();
    pop_scope_ = false;
  }
  // The End owed after an expanded empty tag has the range pos_ to pos_, so its raw bytes are
  // empty. It has to go out before anything else is read.
  if (pending_end_) {
    Event end = make(EventKind::End, pos_, pos_, *pending_end_, {});
    pending_end_.reset();
    return closed(end);
  }
  if (in_run_) return next_text_segment();
  // A second round happens only when trimming dropped a whole run, which leaves pos_ at a '<' or
  // at the end.
  while (pos_ < input_.size()) {
    if (input_[pos_] == '<') return read_markup();
    if (auto text = begin_text()) return std::move(*text);
  }
  return make(EventKind::Eof, input_.size(), input_.size(), {}, {});
}

// None means that the run was nothing but white space and has been passed over.
std::optional<Result<Event>> Reader::begin_text() {
  const void* lt = std::memchr(input_.data() + pos_, '<', input_.size() - pos_);
  const std::size_t run_end =
      lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - input_.data()) : input_.size();
  std::size_t begin = pos_;
  std::size_t end = run_end;
  // Trimming sees the bytes as written, so a space given as "&#32;" survives it.
  if (options_.trim_text) {
    while (begin < end && is_space(input_[begin])) ++begin;
    while (end > begin && is_space(input_[end - 1])) --end;
    if (begin == end) {
      pos_ = run_end;
      return std::nullopt;
    }
  }
  if (!options_.split_references) {
    // This is the run's real end, not the trimmed one, or the cut white space would be read again
    // as a run of its own.
    pos_ = run_end;
    return Result<Event>(make(EventKind::Text, begin, end, {}, input_.substr(begin, end - begin)));
  }
  // With trimming, "  a&lt;b  " at byte 0 gives segment_pos_ 2, segment_end_ 8 and run_end_ 10;
  // the segments are then "a" (2 to 3), the reference (3 to 7) and "b" (7 to 8).
  in_run_ = true;
  segment_pos_ = begin;
  segment_end_ = end;
  run_end_ = run_end;
  return next_text_segment();
}

Result<Event> Reader::next_text_segment() {
  const std::size_t begin = segment_pos_;
  // Only the tail is cut off, so indexes into `run` are still input offsets while no search can
  // leave the segment range.
  const auto run = input_.substr(0, segment_end_);
  Event event;
  if (input_[begin] == '&') {
    std::size_t i = begin + 1;
    while (i < run.size() && run[i] != ';' && run[i] != '&' && !is_space(run[i])) ++i;
    // White space or a second '&' before the ';' also ends the scan, so "&a b;" is refused here.
    if (i >= run.size() || run[i] != ';') return failure("unterminated reference", begin);
    if (i == begin + 1) return failure("empty reference", begin);
    event = make(EventKind::GeneralRef, begin, i + 1, run.substr(begin + 1, i - begin - 1), {});
  } else {
    auto amp = run.find('&', begin);
    if (amp == std::string_view::npos) amp = run.size();
    event = make(EventKind::Text, begin, amp, {}, run.substr(begin, amp - begin));
  }
  segment_pos_ = event.end;
  pos_ = event.end;
  // After the last segment pos_ jumps over any trimmed white space to the next markup.
  if (segment_pos_ >= segment_end_) {
    in_run_ = false;
    pos_ = run_end_;
  }
  return event;
}

Result<Event> Reader::read_markup() {
  if (pos_ + 1 >= input_.size()) return failure("unexpected end of input after '<'", pos_);
  switch (input_[pos_ + 1]) {
    case '/': return read_end_tag();
    case '!': return read_bang();
    case '?': return read_question();
    default: return read_start_tag();
  }
}

Result<Event> Reader::opened(Event event) {
  // Done for Start and Empty alike before the event is returned, so a tag's own declarations
  // already apply to its own name.
  if (options_.resolve_namespaces) namespaces_.push(event);
  if (event.kind == EventKind::Start) {
    open_.push_back(event.name);
  } else if (options_.expand_empty) {
    // Only the kind changes: raw keeps the whole "<a/>". The name goes on the stack so that the
    // End from next() finds its match there.
    event.kind = EventKind::Start;
    open_.push_back(event.name);
    pending_end_ = event.name;
  } else {
    // No End will follow, so the level pushed above is closed by the next call.
    pop_scope_ = options_.resolve_namespaces;
  }
  return event;
}

Result<Event> Reader::closed(Event event) {
  if (open_.empty()) {
    if (options_.check_end_names) {
      return failure(concat({"end tag </", event.name, "> without a start tag"}), event.begin);
    }
    // Nothing was pushed for this tag, so the namespace scope is left alone.
    return event;
  }
  if (options_.check_end_names && open_.back() != event.name) {
    return failure(concat({"end tag </", event.name, "> does not match start tag <", open_.back(), ">"}),
                   event.begin);
  }
  // With check_end_names off, an end tag closes the innermost element whatever its name.
  open_.pop_back();
  pop_scope_ = options_.resolve_namespaces;
  return event;
}

Result<Event> Reader::read_start_tag() {
  const std::size_t begin = pos_;
  const std::size_t name_stop = name_end(input_, begin + 1);
  if (name_stop == begin + 1) {
    if (name_stop >= input_.size()) return failure("unexpected end of input after '<'", begin);
    return failure("missing element name after '<'", begin);
  }
  const auto name = input_.substr(begin + 1, name_stop - begin - 1);
  // Only '>', '<' and quotes matter from here. A quoted value is jumped over whole, so the '>' in
  // <a b="x>y"> does not end the tag.
  std::size_t i = name_stop;
  while (true) {
    while (i < input_.size() && (class_of(input_[i]) & kTagSpecial) == 0) ++i;
    if (i >= input_.size()) return failure(concat({"unexpected end of input inside tag <", name, ">"}), begin);
    const char c = input_[i];
    if (c == '>') break;
    if (c == '<') return failure(concat({"'<' inside tag <", name, ">"}), i);
    // `c` is the opening quote at this point, so the other kind of quote may stand inside the
    // value.
    const void* close = std::memchr(input_.data() + i + 1, c, input_.size() - i - 1);
    if (!close) return failure(concat({"unexpected end of input inside tag <", name, ">"}), begin);
    i = static_cast<std::size_t>(static_cast<const char*>(close) - input_.data()) + 1;
  }
  // For "<a/>" at byte 0, name_stop is 2 and i is 3; the '/' at 2 marks it empty and the content
  // is "".
  const bool empty = i > name_stop && input_[i - 1] == '/';
  const std::size_t content_end = empty ? i - 1 : i;
  pos_ = i + 1;
  return opened(make(empty ? EventKind::Empty : EventKind::Start, begin, pos_, name,
                     input_.substr(name_stop, content_end - name_stop)));
}

Result<Event> Reader::read_end_tag() {
  const std::size_t begin = pos_;
  // read_markup has seen a byte after '<', so begin + 2 is at most the input's size.
  const std::size_t name_stop = name_end(input_, begin + 2);
  const auto name = input_.substr(begin + 2, name_stop - begin - 2);
  std::size_t i = name_stop;
  while (i < input_.size() && is_space(input_[i])) ++i;
  // Tested before input_[i] is read, and it makes "</a" a cut-off tag rather than a malformed one.
  if (i >= input_.size()) return failure("unexpected end of input inside an end tag", begin);
  if (name.empty() || input_[i] != '>') return failure("malformed end tag", begin);
  pos_ = i + 1;
  return closed(make(EventKind::End, begin, pos_, name, {}));
}

Result<Event> Reader::read_bang() {
  const std::size_t begin = pos_;
  struct Delimited {
    std::string_view open;
    std::string_view close;
    EventKind kind;
    const char* what;
  };
  static constexpr std::array<Delimited, 2> kinds{{
      {"<!--", "-->", EventKind::Comment, "comment"},
      {"<![CDATA[", "]]>", EventKind::CData, "CDATA section"},
  }};
  for (const auto& d : kinds) {
    if (!starts_with(input_, begin, d.open)) continue;
    // The search starts after the whole opening, so "<!-->" does not count as a closed comment.
    const auto close = input_.find(d.close, begin + d.open.size());
    if (close == std::string_view::npos) {
      return failure(concat({"unexpected end of input inside a ", d.what}), begin);
    }
    const std::size_t content_begin = begin + d.open.size();
    pos_ = close + d.close.size();
    return make(d.kind, begin, pos_, {}, input_.substr(content_begin, close - content_begin));
  }
  if (starts_with(input_, begin, "<!DOCTYPE")) return read_doctype();
  // Comes after the full openings have failed to match, to tell a cut-off input from unknown
  // markup.
  if (cut_short(input_, begin, "<!--") || cut_short(input_, begin, "<![CDATA[") ||
      cut_short(input_, begin, "<!DOCTYPE")) {
    return failure("unexpected end of input inside markup", begin);
  }
  return failure("unknown markup after '<!'", begin);
}

Result<Event> Reader::read_doctype() {
  const std::size_t begin = pos_;
  const std::size_t content_begin = begin + std::string_view("<!DOCTYPE").size();
  // Only found, never interpreted: quotes, the internal subset's brackets and its
  // comments are skipped so that a '>' inside them does not end the declaration.
  std::size_t depth = 0;
  std::size_t i = content_begin;
  while (i < input_.size()) {
    const char c = input_[i];
    if (c == '"' || c == '\'') {
      const auto close = input_.find(c, i + 1);
      // An unclosed quote or comment leaves the loop for the failure at the end.
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else if (depth > 0 && starts_with(input_, i, "<!--")) {
      const auto close = input_.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
    } else if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']') {
      // A stray ']' is passed over, since lowering a depth of 0 would wrap.
      if (depth > 0) --depth;
      ++i;
    } else if (c == '>' && depth == 0) {
      pos_ = i + 1;
      return make(EventKind::DocType, begin, pos_, {},
                  input_.substr(content_begin, i - content_begin));
    } else {
      ++i;
    }
  }
  return failure("unexpected end of input inside a DOCTYPE", begin);
}

Result<Event> Reader::read_question() {
  const std::size_t begin = pos_;
  const std::size_t target_stop = name_end(input_, begin + 2);
  const auto target = input_.substr(begin + 2, target_stop - begin - 2);
  // A '?' ends the target, so in "<?a?>" the search finds the close right at target_stop.
  const auto close = input_.find("?>", target_stop);
  if (close == std::string_view::npos) {
    return failure("unexpected end of input inside a processing instruction", begin);
  }
  // The close is looked for first, so a lone "<?" is reported as an unexpected end.
  if (target.empty()) return failure("missing processing instruction target", begin);
  pos_ = close + 2;
  // A declaration's content keeps its leading white space, as a start tag's does; that of other
  // instructions loses it below.
  if (target == "xml") {
    return make(EventKind::Decl, begin, pos_, target,
                input_.substr(target_stop, close - target_stop));
  }
  std::size_t content_begin = target_stop;
  while (content_begin < close && is_space(input_[content_begin])) ++content_begin;
  return make(EventKind::PI, begin, pos_, target,
              input_.substr(content_begin, close - content_begin));
}

}  // namespace kestrevane::xml
