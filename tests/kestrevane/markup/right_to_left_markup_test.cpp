/*
 * Checks has_right_to_left_char, which looks for a Hebrew or Arabic letter in UTF-8 markup. The
 * cases move the letter across offsets around multiples of eight bytes, and mix in other non-ASCII
 * text that must not count.
 */
#include <gtest/gtest.h>

#include <string>

#include "kestrevane/markup/right_to_left_markup.h"

namespace kestrevane::markup {
namespace right_to_left_markup_test {
namespace {

TEST(RightToLeftMarkup, FindsAHebrewOrArabicLetterWhereverItStands) {
  const std::string hebrew = "\xD7\x90";   // U+05D0
  const std::string arabic = "\xD8\xA8";   // U+0628
  const std::string latin = "\xC3\xA9";    // U+00E9
  // Like the accented letter, this takes several bytes, so merely finding a non-ASCII byte is not
  // enough. After six spaces its three bytes run across offset 8.
  const std::string cjk = "\xE6\x96\x87";  // U+6587
  const struct {
    std::string markup;
    bool right_to_left;
  } cases[] = {
      {"", false},
      {"#set text(size: 11pt)\n#zvk-text-0[plain words]\n", false},
      {hebrew, true},
      {"1234567" + hebrew + "tail", true},          // across the first eight bytes
      {"12345678" + arabic, true},                  // in the short tail
      {std::string(64, 'a') + arabic + std::string(3, 'b'), true},
      {"caf" + latin + "1234" + cjk + std::string(20, 'x') + latin, false},
      {std::string(6, ' ') + cjk + cjk + cjk + "12345678", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_right_to_left_char(c.markup), c.right_to_left) << c.markup;
}

}  // namespace
}  // namespace right_to_left_markup_test
}  // namespace kestrevane::markup
