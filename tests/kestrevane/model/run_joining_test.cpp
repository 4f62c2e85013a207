/*
 * Checks the in-place joining of neighbouring text runs that share style and link. Small builders
 * make the runs, and the tests compare the texts left after joining, then the style and link they
 * carry. Only neighbours join, so equal runs with a different one between them stay apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/model/run_joining.h"

namespace kestrevane::model {
namespace run_joining_test {
namespace {

Run text_run(std::string text, TriState bold = TriState::NotSet) {
  Run run;
  run.text = std::move(text);
  run.style.bold = bold;
  return run;
}

Run linked(std::string text, std::string url) {
  Run run = text_run(std::move(text));
  run.link = link_target::Url{std::move(url)};
  return run;
}

// A note is a run with empty text whose content sits in its footnote.
Run note(std::string text) {
  Run run = text_run("");
  run.footnote = std::vector<model::Run>{text_run(std::move(text))};
  return run;
}

// Notes get a prefix so that they cannot be mistaken for text runs. The footnote must hold at
// least one run, since its first is read.
std::vector<std::string> texts(const std::vector<model::Run>& runs) {
  std::vector<std::string> out;
  for (const Run& run : runs) out.push_back(run.footnote ? "note:" + run.footnote->front().text : run.text);
  return out;
}

TEST(RunJoining, RunsThatPrintAlikeBecomeOneAndOthersKeepTheirPlace) {
  struct Case {
    const char* name;
    std::vector<model::Run> runs;
    std::vector<std::string> joined;
  };
  const std::vector<Case> cases{
      {"one style", {text_run("a"), text_run("b "), text_run("c")}, {"ab c"}},
      {"styles alternate",
       {text_run("a"), text_run("b", TriState::On), text_run("c", TriState::On), text_run("d")},
       {"a", "bc", "d"}},
      {"links differ", {linked("a", "x"), linked("b", "x"), linked("c", "y"), text_run("d")}, {"ab", "c", "d"}},
      {"a note parts like runs", {text_run("a"), note("n"), note("m"), text_run("b")}, {"a", "note:n", "note:m", "b"}},
      {"one run", {text_run("a")}, {"a"}},
      {"no run", {}, {}},
  };
  for (const Case& c : cases) {
    // Joining changes the list itself, so each case works on a copy.
    std::vector<model::Run> runs = c.runs;
    join_alike_runs(runs);
    EXPECT_EQ(texts(runs), c.joined) << c.name;
  }
}

TEST(RunJoining, AJoinedRunKeepsItsStyleAndLink) {
  std::vector<model::Run> runs{linked("a", "x"), linked("b", "x"), text_run("c", TriState::On)};
  join_alike_runs(runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].link, LinkTarget{link_target::Url{"x"}});
  EXPECT_EQ(runs[1].style.bold, TriState::On);
}

}  // namespace
}  // namespace run_joining_test
}  // namespace kestrevane::model
