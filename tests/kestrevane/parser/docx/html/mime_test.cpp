/*
 * Feeds small hand-written MIME messages to the parser and checks which HTML body comes out,
 * already converted to UTF-8. Most checks go through html_of, which parses a message, searches the
 * result for an HTML part and turns every outcome into one string, so a table row can expect text,
 * absence or an error alike. The remaining tests bound how deep nested multiparts are searched and
 * decode single parts whose content type is given directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "kestrevane/parser/docx/html/mime.h"

namespace kestrevane::parser {
namespace {

std::string html_of(const std::string& message) {
  auto parsed = docx::html::parse_mime_message(message);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
  if (!parsed) return "<unparsed>";
  auto found = docx::html::find_mhtml_html_body(*parsed);
  if (!found) return "<none>";
  return *found ? found->value() : "<error: " + found->error() + ">";
}

// In the nested case the inner boundary outer-1 starts with the outer boundary outer, so a
// delimiter line has to be compared whole: matched by prefix, "--outer-1" would end the outer part
// too early.
TEST(Mime, FindsTheHtmlBody) {
  const struct {
    const char* name;
    std::string message;
    std::string html;
  } cases[] = {
      {"second part, upper-case type, folded header",
       "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\tboundary=\"b1\"; type=\"text/html\"\r\n\r\n"
       "preamble\r\n--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBO\r\n"
       "--b1\r\nContent-Type: TEXT/HTML; charset=\"utf-8\"\r\n\r\n<p>two</p>\r\n--b1--\r\nepilogue",
       "<p>two</p>"},
      {"8bit in a single-byte charset",
       "Content-Type: multipart/related; boundary=x\n\n--x\nContent-Type: text/html; charset=iso-8859-1\n"
       "Content-Transfer-Encoding: 8bit\n\n<p>caf\xE9</p>\n--x--\n",
       "<p>caf\xC3\xA9</p>"},
      {"quoted-printable with soft breaks, windows-1252",
       "Content-Type: multipart/related; boundary=x\r\n\r\n--x\r\nContent-Type: text/html; charset=windows-1252\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>=93q=94 =3D long=\r\nline</p>\r\n--x--\r\n",
       "<p>\xE2\x80\x9Cq\xE2\x80\x9D = longline</p>"},
      {"base64 inside a nested alternative",
       "Content-Type: multipart/related; boundary=outer\r\n\r\n--outer\r\n"
       "Content-Type: multipart/alternative; boundary=outer-1\r\n\r\n--outer-1\r\nContent-Type: text/plain\r\n\r\n"
       "no\r\n--outer-1\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+\r\neWVzPC9wPg==\r\n"
       "--outer-1--\r\n--outer--\r\n",
       "<p>yes</p>"},
      {"enclosed message", "Content-Type: message/rfc822\r\n\r\nContent-Type: text/html\r\n\r\n<p>in</p>", "<p>in</p>"},
      {"no html", "Content-Type: multipart/related; boundary=x\r\n\r\n--x\r\n\r\nplain\r\n--x--\r\n", "<none>"},
      {"unknown charset",
       "Content-Type: text/html; charset=no-such-set\r\n\r\n<p>x</p>", "<error: MHTML text decoding failed>"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_of(c.message), c.html) << c.name;
  // A content type with no slash fails the parse itself, unlike an unknown charset, which surfaces
  // only when the body is decoded.
  EXPECT_FALSE(docx::html::parse_mime_message("Content-Type: nonsense\r\n\r\nx"));
}

TEST(Mime, DeepMultipartsAreNotFollowed) {
  // Each level opens its multipart and never closes it, so the innermost part runs to the end of
  // the message.
  const auto nested = [](int levels, bool with_html) {
    std::string message;
    for (int i = 0; i < levels; ++i) {
      message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) +
                 "\r\n";
    }
    message += with_html ? "Content-Type: text/html\r\n\r\n<p>deep</p>" : "Content-Type: text/plain\r\n\r\nx";
    return message;
  };
  EXPECT_EQ(html_of(nested(64, true)), "<p>deep</p>");
  EXPECT_EQ(html_of(nested(66, true)), "<none>");
  EXPECT_EQ(html_of(nested(100000, false)), "<none>");
}

TEST(Mime, DeclaredHtmlParts) {
  auto utf8 = docx::html::decode_html_part("text/html", "<p>\xC3\xA9</p>");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "<p>\xC3\xA9</p>");
  // Byte 0x80 is the euro sign in windows-1252, U+20AC, which is E2 82 AC in UTF-8. The mixed case
  // also shows that type and parameter names match without regard to case.
  auto latin = docx::html::decode_html_part("Text/HTML; Charset=windows-1252", "\x80");
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin, "\xE2\x82\xAC");
  auto unknown = docx::html::decode_html_part("text/html; charset=klingon", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "HTML text decoding failed");
  // The quote around the charset is never closed, which is reported as a bad header and not as an
  // unknown charset.
  auto broken = docx::html::decode_html_part("text/html; charset=\"utf-8", "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "HTML charset header is invalid");
}

}  // namespace
}  // namespace kestrevane::parser
