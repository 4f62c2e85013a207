#include "kestrevane/xml/mentions.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrevane::xml {
namespace {

struct MentionCase {
  std::string_view xml;
  bool may_hold;
};

// The check may say yes where no element is; it must never say no where the reader would
// meet one, whatever the prefix or the way the tag ends.
TEST(MayHoldElement, NeverMissesATagTheReaderWouldMeet) {
  const MentionCase cases[] = {
      {"<w:body><w:drawing/></w:body>", true},
      {"<w:body><w:drawing></w:drawing></w:body>", true},
      {"<w:body><drawing\n/></w:body>", true},
      {"<body><x:drawing a='1'/></body>", true},
      {"<w:body><w:drawing", true},
      {"<w:body><w:drawingGrid/><w:t>drawing</w:t></w:body>", false},
      {"<w:body w:drawing=\"1\"/>", false},
      {"<w:body><w:p/></w:body>", false},
      {"", false},
  };
  for (const MentionCase& c : cases) {
    EXPECT_EQ(may_hold_element(c.xml, "drawing"), c.may_hold) << c.xml;
  }
}

}  // namespace
}  // namespace kestrevane::xml
