/*
 * Tracks nested fields while a paragraph's runs are read, and decides which text stays visible. A
 * field is pushed at its start, gets its kind from its instruction, switches to its result at the
 * separator and is popped at its end. Visible pieces in between are kept, dropped or replaced by a
 * placeholder. The functions share the caller's stack, so they must be called in document order; a
 * separator or end without an open field does nothing.
 */
#include "kestrevane/parser/docx/walk/docx_fields.h"

#include <algorithm>

#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// The first word of `text`, words separated by Unicode white space.
std::u32string first_word(std::u32string_view text) {
  std::size_t start = 0;
  while (start < text.size() && qv::base::is_white_space(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !qv::base::is_white_space(text[end])) ++end;
  return std::u32string(text.substr(start, end - start));
}

// `upper` must already be upper case, as only `word` is folded. Letters outside ASCII stay as they
// are.
bool equals_ascii_folded(std::u32string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char32_t c = word[i];
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    if (c != static_cast<char32_t>(upper[i])) return false;
  }
  return true;
}

bool is_page_kind(FieldKind kind) { return kind == FieldKind::Page || kind == FieldKind::NumPages; }

// A field whose cached result never reaches the text: page fields leave a placeholder,
// SEQ its counter where the instruction stood.
bool suppresses_result(FieldKind kind) { return is_page_kind(kind) || kind == FieldKind::Seq; }

char32_t placeholder_of(FieldKind kind) {
  return kind == FieldKind::Page ? kPageNumberPlaceholder : kPageCountPlaceholder;
}

}  // namespace

void begin_field(FieldStack& stack) {
  if (!stack.enabled) return;
  // A field opened while any enclosing one is still in its instruction becomes Other at once. A
  // PAGE nested in another field's condition therefore leaves no placeholder, and its instruction
  // cannot change the kind later.
  const bool inside_instruction =
      std::any_of(stack.frames.begin(), stack.frames.end(), [](const FieldFrame& f) { return !f.in_result; });
  stack.frames.push_back({false, false, inside_instruction ? FieldKind::Other : FieldKind::Undecided});
}

void separate_field(FieldStack& stack) {
  if (!stack.frames.empty()) stack.frames.back().in_result = true;
}

std::optional<char32_t> end_field(FieldStack& stack) {
  if (stack.frames.empty()) return std::nullopt;
  // Copied, because popping destroys the frame.
  const FieldFrame closed = stack.frames.back();
  stack.frames.pop_back();
  // A page field whose result held no visible piece still gets its placeholder here; one already
  // replaced must not get a second.
  if (closed.placeholder_emitted || !is_page_kind(closed.kind)) return std::nullopt;
  // The closed field is off the stack, so only enclosing ones are examined. If one hides its
  // result, this placeholder would be part of that hidden text.
  const bool covered = std::any_of(stack.frames.begin(), stack.frames.end(), [](const FieldFrame& f) {
    return f.in_result && suppresses_result(f.kind);
  });
  if (covered) return std::nullopt;
  return placeholder_of(closed.kind);
}

void field_kind_of_instruction(FieldStack& stack, std::string_view instruction) {
  if (stack.frames.empty()) return;
  FieldFrame& frame = stack.frames.back();
  // The first piece with a word settles the kind, and later pieces of the same instruction are
  // ignored. A blank piece leaves it undecided for the next one.
  if (frame.in_result || frame.kind != FieldKind::Undecided) return;
  const std::u32string word = first_word(qv::base::utf8_code_points(instruction));
  if (word.empty()) return;
  if (equals_ascii_folded(word, "PAGE")) {
    frame.kind = FieldKind::Page;
  } else if (equals_ascii_folded(word, "NUMPAGES")) {
    // SEQ without an identifier falls through to Other, so its cached result stays visible.
    frame.kind = FieldKind::NumPages;
  } else if (seq_field_identifier(instruction)) {
    frame.kind = FieldKind::Seq;
  } else {
    frame.kind = FieldKind::Other;
  }
}

PieceDecision suppress_piece(FieldStack& stack) {
  // Outermost first: a page field inside a SEQ result is dropped with it and never reaches its own
  // placeholder.
  for (FieldFrame& frame : stack.frames) {
    if (!frame.in_result || !suppresses_result(frame.kind)) continue;
    // If a page result is split into "1" and "2", the first piece is replaced and the second
    // dropped.
    if (frame.kind == FieldKind::Seq || frame.placeholder_emitted) return {PieceFate::Drop, 0};
    frame.placeholder_emitted = true;
    return {PieceFate::Replace, placeholder_of(frame.kind)};
  }
  return {};
}

void append_visible_piece(std::string& out, FieldStack& stack, std::string_view piece) {
  // An empty piece must stop here, or it would trigger the field's placeholder without any visible
  // text.
  if (piece.empty()) return;
  const PieceDecision decision = suppress_piece(stack);
  if (decision.fate == PieceFate::Keep) out.append(piece);
  if (decision.fate == PieceFate::Replace) qv::base::append_utf8(out, decision.placeholder);
}

std::optional<std::string> seq_field_identifier(std::string_view instruction) {
  const std::u32string text = qv::base::utf8_code_points(instruction);
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && qv::base::is_white_space(text[start])) ++start;
  while (end > start && qv::base::is_white_space(text[end - 1])) --end;
  const std::u32string_view trimmed(text.data() + start, end - start);
  // The length test also guards the read of `trimmed[3]`. Requiring white space there rejects
  // longer words such as "SEQUENCE".
  if (trimmed.size() < 4 || trimmed.substr(0, 3) != U"SEQ" || !qv::base::is_white_space(trimmed[3])) {
    return std::nullopt;
  }
  const std::u32string word = first_word(trimmed.substr(3));
  // A word starting with a backslash is a switch: `SEQ \* ARABIC` names no identifier.
  if (word.empty() || word.front() == U'\\') return std::nullopt;
  return qv::base::encode_utf8(word);
}

}  // namespace kestrevane::parser::docx::walk
