// Complex fields of Word runs: the field state one paragraph carries across its runs,
// the placeholders of page fields, and SEQ caption identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::parser::docx::inline walk {

// Run text characters the text writer and the paragraph builder read back.
inline constexpr char32_t kPageNumberPlaceholder = U'\u0011';
inline constexpr char32_t kPageCountPlaceholder = U'\u0012';
inline constexpr char32_t kBreakClearLeft = U'\u001C';
inline constexpr char32_t kBreakClearRight = U'\u001D';
inline constexpr char32_t kBreakClearBoth = U'\u001E';

enum class FieldKind : std::uint8_t { Undecided = 0, Page = 1, NumPages = 2, Other = 3, Seq = 4 };

struct FieldFrame {
  bool in_result = false;
  bool placeholder_emitted = false;
  FieldKind kind = FieldKind::Undecided;
};

// Open fields of one paragraph, innermost last. A disabled stack never opens a field.
struct FieldStack {
  std::vector<FieldFrame> frames;
  bool enabled = false;
};

void begin_field(FieldStack& stack);
void separate_field(FieldStack& stack);
// The placeholder the closed field leaves, if any.
std::optional<char32_t> end_field(FieldStack& stack);

// Decides the innermost open field from the first word of its instruction.
void field_kind_of_instruction(FieldStack& stack, std::string_view instruction);

// What becomes of one visible piece (text, tab or break) of a run at the stack's state.
enum class PieceFate : std::uint8_t { Keep, Drop, Replace };
struct PieceDecision {
  PieceFate fate = PieceFate::Keep;
  char32_t placeholder = 0;  // for Replace
};
// Marks the suppressing field's placeholder emitted when it decides Replace.
PieceDecision suppress_piece(FieldStack& stack);

// Appends a visible piece of run text, or the placeholder that stands for it, unless
// the open fields drop it.
void append_visible_piece(std::string& out, FieldStack& stack, std::string_view piece);

// The identifier of a "SEQ Figure \* ARABIC" instruction ("Figure"); none for any other.
std::optional<std::string> seq_field_identifier(std::string_view instruction);

// A scan cursor over per-part scan records: once a record does not match what the
// reader meets, the cursor is out of step for good and yields nothing more.
template <class Record>
struct ScanCursor {
  std::span<const Record> records;
  std::size_t position = 0;
  bool out_of_step = false;
};

// The next record when `matches` accepts it; otherwise none, and the cursor stays out
// of step from then on.
template <class Record, class Match>
const Record* scan_cursor_next(ScanCursor<Record>& cursor, Match&& matches) {
  if (cursor.out_of_step || cursor.position >= cursor.records.size()) return nullptr;
  const Record& record = cursor.records[cursor.position];
  if (!matches(record)) {
    cursor.out_of_step = true;
    return nullptr;
  }
  ++cursor.position;
  return &record;
}

}  // namespace kestrevane::parser::docx::walk
