// Every character a run can hold, in every place a part can stand, compiles with the engine
// and keeps its character in the rendered text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../../../markup/typeset.h"
#include "kestrevane/parser/docx/math/omml_capture.h"
#include "kestrevane/xml/escape.h"

namespace kestrevane::parser {
namespace {

// The text is escaped because the characters under test include "<" and "&", which would otherwise
// break the XML around them.
std::string r(std::string_view text) { return "<m:r><m:t>" + xml::escape_text(text) + "</m:t></m:r>"; }
std::string el(std::string_view name, std::string_view content) {
  return "<m:" + std::string(name) + ">" + std::string(content) + "</m:" + std::string(name) + ">";
}

// Counts occurrences that do not overlap, as each search resumes behind the last hit. The needle
// must not be empty, or the search would never move on.
std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(OmmlCompile, EveryCharacterInEveryPlace) {
  std::vector<std::string> characters;
  // Of the 94 printable ASCII characters from "!" to "~", the 62 letters and digits are left out.
  // That leaves 32, and the five symbols added below make the 37 asserted.
  for (char c = '!'; c <= '~'; ++c) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) characters.emplace_back(1, c);
  }
  for (const char* c : {"\u221A", "\u27E8", "\u2308", "\u00B7", "\u0302"}) characters.emplace_back(c);
  ASSERT_EQ(characters.size(), 37u);

  const struct {
    const char* place;
    std::string (*wrap)(const std::string&);
  } places[] = {
      {"top level", [](const std::string& run) { return run; }},
      {"numerator", [](const std::string& run) { return el("f", el("num", run) + el("den", r("2"))); }},
      {"matrix cell", [](const std::string& run) { return el("m", el("mr", el("e", run) + el("e", r("y")))); }},
      {"subscript", [](const std::string& run) { return el("sSub", el("e", r("x")) + el("sub", run)); }},
      {"accent base", [](const std::string& run) { return el("acc", el("e", run)); }},
  };
  for (const std::string& c : characters) {
    // These keep a meaning of their own in Typst math and are not set as themselves.
    const bool kept_as_syntax = c.size() == 1 && std::string_view("&_^/'-*").find(c[0]) != std::string_view::npos;
    // Between letters the character has neighbours that may join with it; alone it touches the
    // syntax the converter writes around a part, such as a parenthesis or a comma.
    for (const std::string& text : {"a" + c + "b", c}) {
      for (const auto& place : places) {
        const std::string math = docx::math::convert_omml_fragment(place.wrap(r(text)));
        // Typst sets math as a block when spaces stand inside the dollar signs and inline when
        // they do not. Both forms are compiled, so a character that is kept shows at least twice
        // in the rendered text.
        const std::string markup = "$" + math + "$\n\n$ " + math + " $\n";
        const auto rendered = markup::testing::typeset_text(markup);
        ASSERT_TRUE(rendered.ok()) << place.place << ": " << text << " -> " << math << "\n" << rendered.error();
        if (!kept_as_syntax) {
          EXPECT_GE(count(*rendered, c), 2u) << place.place << ": " << text << " -> " << math << " set as " << *rendered;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser
