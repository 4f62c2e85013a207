/*
 * Checks the lookup of embedded UI files by request path: which paths answer, with what type and
 * content, and which must not. The tests go through asset(), while asset_paths() supplies the full
 * list, so newly embedded files are covered without editing the tests.
 */
#include "ui/asset.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

std::string text_of(const Asset& a) { return std::string(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size()); }

TEST(UiAsset, ThePageAndItsTwoAssetsAreServedWithTheirTypes) {
  struct Case {
    std::string_view path;
    std::string_view mime;
    std::string_view contains;
  };
  // Each marker is a fragment expected in that file, which catches a path wired to the wrong
  // content.
  for (const Case& c : {Case{"/", "text/html; charset=utf-8", "<div id=\"root\"></div>"},
                        Case{"/index.html", "text/html; charset=utf-8", "/assets/index.js"},
                        Case{"/assets/index.css", "text/css; charset=utf-8", ".glass-orb"},
                        Case{"/assets/index.js", "text/javascript; charset=utf-8", "import"},
                        Case{"/js/shell.js", "text/javascript; charset=utf-8", "__qv_reply"}}) {
    const auto found = asset(c.path);
    ASSERT_TRUE(found) << c.path;
    EXPECT_EQ(found->mime, c.mime) << c.path;
    EXPECT_NE(text_of(*found).find(c.contains), std::string::npos) << c.path;
  }
}

// Lookup must be exact: "/assets/../index.html" would normalise to a served page, yet neither dot
// segments, percent escapes nor doubled slashes may be resolved.
TEST(UiAsset, OnlyEmbeddedPathsAnswer) {
  for (std::string_view path : {"index.html", "/index.htm", "/assets/../index.html", "/../CMakeLists.txt", "/assets/",
                                "/assets/index.css/", "//index.html", "/js/../assets/index.js", "/%2e%2e/index.html"}) {
    EXPECT_FALSE(asset(path)) << path;
  }
}

TEST(UiAsset, EveryEmbeddedPathIsServed) {
  const auto paths = asset_paths();
  ASSERT_FALSE(paths.empty());
  for (std::string_view path : paths) {
    ASSERT_EQ(path.front(), '/');
    const auto found = asset(path);
    ASSERT_TRUE(found) << path;
    EXPECT_FALSE(found->bytes.empty()) << path;
    // This is the fallback type for unknown extensions, so embedding a file with an unmapped one
    // fails here.
    EXPECT_NE(found->mime, "application/octet-stream") << path;
  }
}

TEST(UiAsset, MimeTypesGoByExtension) {
  EXPECT_EQ(mime_type("/a/b.svg"), "image/svg+xml");
  // The dot belongs to a directory, so the name has no extension. The next case shows that
  // matching is case-sensitive.
  EXPECT_EQ(mime_type("/a.b/c"), "application/octet-stream");
  EXPECT_EQ(mime_type("/x.JS"), "application/octet-stream");
  EXPECT_EQ(mime_type("/x.png"), "image/png");
}

}  // namespace
}  // namespace qv::ui
