#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/markup/call_bindings.h"

namespace kestrevane::markup {
namespace {

struct Call {
  BoundCall callee;
  const char* args;
};

std::string written(const std::vector<Call>& calls) {
  std::string out;
  for (const Call& call : calls) {
    write_call_open(out, call.callee, call.args);
    out += "x]";
  }
  return out;
}

TEST(CallBindings, OutsideAScopeCallsAreWrittenInFull) {
  EXPECT_EQ(written({{BoundCall::Text, "size: 11pt"}, {BoundCall::TableCell, "inset: 2pt"}}),
            "text(size: 11pt)[x]table.cell(inset: 2pt)[x]");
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
    CallBindings bindings;
    const CallBindingScope scope(bindings);
    EXPECT_EQ(written(c.calls), c.out);
    EXPECT_EQ(bindings.definitions(), c.definitions);
  }
}

TEST(CallBindings, ClosingAScopeGivesBackTheOneBefore) {
  CallBindings outer;
  const CallBindingScope outer_scope(outer);
  {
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
  EXPECT_EQ(with_definitions("ab", 9, "#let x\n"), "ab#let x\n");
}

}  // namespace
}  // namespace kestrevane::markup
