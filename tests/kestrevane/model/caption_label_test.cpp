#include <gtest/gtest.h>

#include <string>

#include "kestrevane/model/block.h"

namespace kestrevane::model {
namespace {

TEST(CaptionLabel, KeepsAsciiLettersAndDigitsAndEncodesEverythingElse) {
  struct Case {
    std::string sequence_id;
    std::string label;
  };
  const Case cases[] = {
      {"Table", "zvk-seq-Table"},
      {"Figure 1", "zvk-seq-Figure-201"},
      {"", "zvk-seq-"},
      {"a-b_c", "zvk-seq-a-2db-5fc"},
      {"Abb\xC3\xBC", "zvk-seq-Abb-fc"},  // one code point, not its two bytes
      {"\xF0\x9F\x98\x80", "zvk-seq--1f600"},
      {"x\xFFy", "zvk-seq-x-fffdy"},  // an ill-formed byte is one replacement character
      {std::string("a\0b", 3), "zvk-seq-a-0b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(caption_label(c.sequence_id), c.label);
  }
}

}  // namespace
}  // namespace kestrevane::model
