/*
 * Checks that element calls written inside a CallBindingScope are replaced by short names, while
 * the CallBindings object collects the matching #let lines. The written text and definitions()
 * belong together, since the names mean nothing without their definitions, so most tests check
 * both. Outside a scope the same writers print the whole call. with_definitions then inserts the
 * collected lines into finished markup.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrevane/markup/call_bindings.h"

namespace kestrevane::markup {
namespace {

struct Call {
  BoundCall callee;
  const char* args;
  // Arguments that are left out of the binding; if empty, a bound call is just its name.
  const char* own_args = "";
};

std::string written(const std::vector<Call>& calls) {
  std::string out;
  for (const Call& call : calls) {
    write_call_open(out, call.callee, call.args, call.own_args);
    // write_call_open ends with the body's opening bracket, so the caller has to write the body
    // and close it.
    out += "x]";
  }
  return out;
}

TEST(CallBindings, OutsideAScopeCallsAreWrittenInFull) {
  EXPECT_FALSE(call_bindings_open());
  EXPECT_EQ(written({{BoundCall::Text, "size: 11pt"}, {BoundCall::TableCell, "inset: 2pt"}}),
            "text(size: 11pt)[x]table.cell(inset: 2pt)[x]");
  // Own arguments are joined by a comma only if there are shared ones before them.
  EXPECT_EQ(written({{BoundCall::Text, "size: 11pt", "tracking: 1pt"}, {BoundCall::Text, "", "tracking: 1pt"}}),
            "text(size: 11pt, tracking: 1pt)[x]text(tracking: 1pt)[x]");
}

// Each call's own arguments stay with the call; the rest is bound once.
TEST(CallBindings, OwnArgumentsStayWithTheCall) {
  // Passed by reference and advanced with each new name: the three text calls share number 5, the
  // cell takes 6, and 7 is left for the next user.
  std::uint64_t counter = 5;
  CallBindings bindings("zvk-sheet-", counter);
  const CallBindingScope scope(bindings);
  EXPECT_TRUE(call_bindings_open());
  EXPECT_EQ(written({{BoundCall::Text, "size: 11pt", "tracking: 1pt"},
                     {BoundCall::Text, "size: 11pt", "tracking: -0.5pt"},
                     {BoundCall::Text, "size: 11pt"},
                     {BoundCall::TableCell, "inset: 2pt"}}),
            "zvk-sheet-text-5(tracking: 1pt)[x]zvk-sheet-text-5(tracking: -0.5pt)[x]zvk-sheet-text-5[x]"
            "zvk-sheet-cell-6[x]");
  EXPECT_EQ(bindings.definitions(),
            "#let zvk-sheet-text-5 = text.with(size: 11pt)\n#let zvk-sheet-cell-6 = table.cell.with(inset: 2pt)\n");
  // The next table of the document numbers on.
  EXPECT_EQ(counter, 7u);
}

TEST(CallBindings, ANameForEachDistinctCalleeAndArguments) {
  struct Case {
    std::vector<Call> calls;
    std::string out;
    std::string definitions;
  };
  const Case cases[] = {
      {{{BoundCall::Text, "size: 11pt"}, {BoundCall::Text, "size: 11pt"}},
       "zvk-text-0[x]zvk-text-0[x]",
       "#let zvk-text-0 = text.with(size: 11pt)\n"},
      {{{BoundCall::Text, "size: 11pt"}, {BoundCall::Text, "size: 12pt"}, {BoundCall::Text, "size: 11pt"}},
       "zvk-text-0[x]zvk-text-1[x]zvk-text-0[x]",
       "#let zvk-text-0 = text.with(size: 11pt)\n#let zvk-text-1 = text.with(size: 12pt)\n"},
      // The same arguments to another element are another binding.
      {{{BoundCall::Text, "fill: red"}, {BoundCall::TableCell, "fill: red"}},
       "zvk-text-0[x]zvk-cell-1[x]",
       "#let zvk-text-0 = text.with(fill: red)\n#let zvk-cell-1 = table.cell.with(fill: red)\n"},
      {{{BoundCall::Text, ""}}, "zvk-text-0[x]", "#let zvk-text-0 = text.with()\n"},
  };
  for (const Case& c : cases) {
    // Fresh bindings for each case, so numbering starts again at 0 under the default prefix
    // "zvk-". Empty arguments still get a name, bound to text.with().
    CallBindings bindings;
    const CallBindingScope scope(bindings);
    EXPECT_EQ(written(c.calls), c.out);
    EXPECT_EQ(bindings.definitions(), c.definitions);
  }
}

// An element without a body is bound whole: every use places the one element.
TEST(CallBindings, AnElementIsBoundWhole) {
  const auto elements = [](std::initializer_list<const char*> args) {
    std::string out;
    for (const char* a : args) {
      write_bound_element(out, BoundCall::Block, a);
      out += '\n';
    }
    return out;
  };
  EXPECT_EQ(elements({"height: 12pt"}), "#block(height: 12pt)\n");
  CallBindings bindings;
  const CallBindingScope scope(bindings);
  // Takes number 0, so the blocks start at 1. The same arguments also show the two forms: a call
  // is bound through with(), an element as the finished block(...).
  EXPECT_EQ(written({{BoundCall::Text, "height: 12pt"}}), "zvk-text-0[x]");
  EXPECT_EQ(elements({"height: 12pt", "height: 9pt", "height: 12pt"}), "#zvk-block-1\n#zvk-block-2\n#zvk-block-1\n");
  EXPECT_EQ(bindings.definitions(),
            "#let zvk-text-0 = text.with(height: 12pt)\n#let zvk-block-1 = block(height: 12pt)\n"
            "#let zvk-block-2 = block(height: 9pt)\n");
}

TEST(CallBindings, ClosingAScopeGivesBackTheOneBefore) {
  CallBindings outer;
  const CallBindingScope outer_scope(outer);
  {
    // Both objects count from 0 and produce the same name, so only their definitions tell which
    // one received a call.
    CallBindings inner;
    const CallBindingScope inner_scope(inner);
    EXPECT_EQ(written({{BoundCall::Text, "size: 9pt"}}), "zvk-text-0[x]");
    EXPECT_EQ(inner.definitions(), "#let zvk-text-0 = text.with(size: 9pt)\n");
  }
  EXPECT_EQ(written({{BoundCall::Text, "size: 10pt"}}), "zvk-text-0[x]");
  EXPECT_EQ(outer.definitions(), "#let zvk-text-0 = text.with(size: 10pt)\n");
}

TEST(CallBindings, DefinitionsGoWhereAsked) {
  EXPECT_EQ(with_definitions("ab", 1, "#let x\n"), "a#let x\nb");
  // A position beyond the end, here 9 in a text of two bytes, appends the definitions.
  EXPECT_EQ(with_definitions("ab", 9, "#let x\n"), "ab#let x\n");
}

}  // namespace
}  // namespace kestrevane::markup
