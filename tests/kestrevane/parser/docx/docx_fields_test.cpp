/*
 * Replays Word fields piece by piece through the field stack and checks which text stays visible
 * and where a page placeholder appears. Every build() call starts with an empty stack, which
 * begin, instruction, separate and end pieces then change in document order, while text is shown
 * or dropped by the state it meets. The remaining tests cover reading a SEQ identifier and a
 * cursor that walks records in step with the document.
 */
#include "kestrevane/parser/docx/walk/docx_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace kestrevane::parser {
namespace {

// The pieces of a run as the text builder meets them.
struct Begin {};
struct Separate {};
struct End {};
struct Instruction {
  std::string text;
};
using Piece = std::variant<std::string, Begin, Separate, End, Instruction>;

std::string build(const std::vector<Piece>& pieces, bool enabled = true) {
  docx::FieldStack stack{{}, enabled};
  std::string out;
  for (const Piece& piece : pieces) {
    // The stack decides whether the text shows: a cached result of a page field is swallowed here.
    if (const auto* text = std::get_if<std::string>(&piece)) docx::append_visible_piece(out, stack, *text);
    if (std::holds_alternative<Begin>(piece)) docx::begin_field(stack);
    if (std::holds_alternative<Separate>(piece)) docx::separate_field(stack);
    if (std::holds_alternative<End>(piece)) {
      // Ending a page field yields a placeholder; the two kinds are written as 11 and 12 hex to
      // keep the expected strings short.
      if (const auto c = docx::end_field(stack)) out += (*c == docx::kPageNumberPlaceholder ? "\x11" : "\x12");
    }
    // Called for its effect on the stack, where the open field's kind is settled.
    if (const auto* instruction = std::get_if<Instruction>(&piece)) docx::field_kind_of_instruction(stack,
                                                                                                    instruction->text);
  }
  return out;
}

TEST(DocxFields, PageFieldsBecomePlaceholders) {
  // In the nested case the inner field sits in a result that is being replaced, so the inner
  // placeholder and the tab both vanish and only the outer one remains. A field inside an
  // instruction gets no placeholder and its result 5 shows. The first non-blank piece settles the
  // kind: after "PA" the "GE" comes too late and the cached 9 stays. Ends and separators without
  // an open field do nothing.
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    bool enabled;
    std::string expected;
  } cases[] = {
      {"page result replaced", {Begin{}, Instruction{"PAGE"}, Separate{}, std::string("7"), End{}}, true, "\x11"},
      {"inert when disabled", {Begin{}, Instruction{"PAGE"}, Separate{}, std::string("7"), End{}}, false, "7"},
      {"numpages, two results",
       {Begin{}, Instruction{"numpages \\* MERGEFORMAT"}, Separate{}, std::string("1"), std::string("2"), End{}},
       true,
       "\x12"},
      {"no separate", {std::string("p. "), Begin{}, Instruction{" PAGE "}, End{}}, true, "p. \x11"},
      {"other field keeps its result", {Begin{}, Instruction{"PAGEREF x"}, Separate{}, std::string("3"), End{}}, true, "3"},
      {"page nested in page result",
       {Begin{}, Instruction{"PAGE"}, Separate{}, Begin{}, Instruction{"PAGE"}, Separate{}, std::string("4"), End{},
        std::string("\t"), End{}},
       true,
       "\x11"},
      {"field inside an instruction is other",
       {Begin{}, Instruction{"IF "}, Begin{}, Instruction{"PAGE"}, Separate{}, std::string("5"), End{}, End{}},
       true,
       "5"},
      {"split instruction decides on its first piece",
       {Begin{}, Instruction{"PA"}, Instruction{"GE"}, Separate{}, std::string("9"), End{}}, true, "9"},
      {"blank instruction piece waits",
       {Begin{}, Instruction{"  "}, Instruction{"PAGE"}, Separate{}, std::string("9"), End{}}, true, "\x11"},
      {"unbalanced ends", {End{}, Separate{}, std::string("x"), End{}}, true, "x"},
      // The counter stands where the instruction was; the cached number never shows.
      {"SEQ result dropped",
       {std::string("Figure "), Begin{}, Instruction{" SEQ Figure \\* ARABIC "}, Separate{}, std::string("7"), End{},
        std::string(": A cat")},
       true,
       "Figure : A cat"},
  };
  for (const auto& c : cases) EXPECT_EQ(build(c.pieces, c.enabled), c.expected) << c.name;
}

TEST(DocxFields, SeqIdentifiers) {
  // The identifier is the word after SEQ, which must match by case; a switch in its place means
  // there is none. The last literal is split because B is a hex digit and would otherwise join the
  // escape before it.
  const struct {
    const char* instruction;
    std::optional<std::string> expected;
  } cases[] = {
      {"SEQ Figure \\* ARABIC", "Figure"},
      {"  SEQ Table ", "Table"},
      {"SEQ \\* ARABIC", std::nullopt},
      {"SEQ", std::nullopt},
      {"SEQUENCE x", std::nullopt},
      {"seq Figure", std::nullopt},
      {"SEQ\xC2\xA0" "Bild", "Bild"},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::seq_field_identifier(c.instruction), c.expected) << c.instruction;
}

TEST(DocxFields, ScanCursorStaysOutOfStep) {
  const std::string records[] = {"Heading1", "Normal", "Normal"};
  docx::ScanCursor<std::string> cursor{records};
  const auto keyed = [](const std::string& key) { return [key](const std::string& r) { return r == key; }; };
  ASSERT_NE(docx::scan_cursor_next(cursor, keyed("Heading1")), nullptr);
  // The cursor stands at the first "Normal", so asking for "Title" fails and leaves it out of step
  // for good.
  EXPECT_EQ(docx::scan_cursor_next(cursor, keyed("Title")), nullptr);
  // The record after a mismatch would match, but the cursor no longer knows where it is.
  EXPECT_EQ(docx::scan_cursor_next(cursor, keyed("Normal")), nullptr);
}

}  // namespace
}  // namespace kestrevane::parser
