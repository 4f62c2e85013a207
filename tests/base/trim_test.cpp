#include "base/trim.h"

#include <gtest/gtest.h>

namespace qv::base {
namespace {

TEST(Trim, AsciiSetOnly) {
  EXPECT_EQ(trim_ascii_white_space(" \t\n\f\rab c\r\n "), "ab c");
  EXPECT_EQ(trim_ascii_white_space("\vx\v"), "\vx\v");
  EXPECT_EQ(trim_ascii_white_space("   "), "");
}

TEST(Trim, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("\xE2\x80\xA8\xC2\x85 a\xC2\xA0" "b\xE3\x80\x80\x0B\xE1\x9A\x80"),
            "a\xC2\xA0" "b");
  // U+200B ZERO WIDTH SPACE is not White_Space.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  // Ill-formed bytes stop the trimming and stay.
  EXPECT_EQ(trim_white_space(" \x80 x \xE2\x80"), "\x80 x \xE2\x80");
  EXPECT_EQ(trim_white_space("\xC2\xA0\xC2\xA0"), "");
}

}  // namespace
}  // namespace qv::base
