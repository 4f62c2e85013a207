/*
 * Checks what passes between the page and the program. Messages from the page are parsed into
 * typed calls or refused, and replies, events and drops become script text for the page to run.
 * The address tests decide which URIs count as the app's own, which asset or icon they name, and
 * which dropped files are local. The last test looks up embedded assets by the same kind of path
 * that app_asset_path returns.
 */
#include "shell/protocol.h"

#include <gtest/gtest.h>

#include "shell/assets.h"

namespace qv::shell {
namespace {

TEST(ParseMessage, ReadsInvokeAndPluginCalls) {
  auto invoke = parse_message(R"({"id": 7, "kind": "invoke", "cmd": "get_targets", "args": {"path": "/a.png"}})");
  ASSERT_TRUE(invoke) << invoke.error();
  const auto& call = std::get<InvokeMessage>(*invoke);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.cmd, "get_targets");
  EXPECT_EQ(call.args.at("path"), "/a.png");

  auto plugin = parse_message(R"({"id": 8, "kind": "plugin", "plugin": "dialog", "op": "open"})");
  ASSERT_TRUE(plugin) << plugin.error();
  const auto& p = std::get<PluginMessage>(*plugin);
  EXPECT_EQ(p.plugin, "dialog");
  EXPECT_EQ(p.op, "open");
  // Missing args are no error; they read as null.
  EXPECT_TRUE(p.args.is_null());
}

TEST(ParseMessage, RefusesMalformedMessages) {
  // The large id is 2^53 + 1. A JavaScript number would round it to 9007199254740992, so a reply
  // could not be matched to its call.
  const char* cases[] = {
      "not json",
      "[1, 2]",
      R"({"kind": "invoke", "cmd": "x"})",                     // no id
      R"({"id": -1, "kind": "invoke", "cmd": "x"})",           // negative id
      R"({"id": 1.5, "kind": "invoke", "cmd": "x"})",          // not an integer
      R"({"id": 9007199254740993, "kind": "invoke", "cmd": "x"})",  // past 2^53: not exact in the page
      R"({"id": 1, "kind": "invoke"})",                        // no command
      R"({"id": 1, "kind": "invoke", "cmd": 3})",
      R"({"id": 1, "kind": "invoke", "cmd": "x", "args": [1]})",  // args not an object
      R"({"id": 1, "kind": "plugin", "plugin": "dialog"})",    // no op
      R"({"id": 1, "kind": "eval", "cmd": "x"})",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_message(text)) << text;
}

TEST(AppOrigin, OnlyTheAppsOwnAddressesCount) {
  EXPECT_TRUE(is_app_uri("qv://app/index.html"));
  EXPECT_TRUE(is_app_uri("qv://app/"));
  for (const char* uri : {"qv://app.evil/", "qv://appx/index.html", "qv://app", "qv-icon://icon/",
                          "http://foreign.invalid/", "file:///etc/passwd", "about:blank", ""}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
}

TEST(Scripts, CarryJsonThatEvaluatesSafely) {
  // The typeof guard makes the script do nothing while the page has no reply function, instead of
  // raising an error there.
  EXPECT_EQ(reply_script(3, true, nlohmann::ordered_json{{"a", 1}}),
            "typeof window.__qv_reply === 'function' && window.__qv_reply(3,true,{\"a\":1});");
  // The error text is a string literal, quotes and line breaks escaped; invalid UTF-8 is replaced.
  EXPECT_EQ(reply_script(4, false, nlohmann::ordered_json("say \"no\"\n\xff")),
            "typeof window.__qv_reply === 'function' && window.__qv_reply(4,false,\"say \\\"no\\\"\\n\xEF\xBF\xBD\");");
  EXPECT_EQ(event_script("convert-status", "Converting .png to .jpg…"),
            "typeof window.__qv_event === 'function' && window.__qv_event(\"convert-status\",\"Converting .png to "
            ".jpg…\");");
}

TEST(Scripts, DropsCarryPathsFoldersAndPosition) {
  // The folders list runs parallel to paths: "/" is an existing directory and gives true, the
  // other two give false. A Linux file name may hold bytes that are not UTF-8; here \xff becomes
  // U+FFFD, written EF BF BD.
  EXPECT_EQ(drop_script(DropKind::drop, {"/home/u/a b.png", "/x/\xff.jpg", "/"}, 12, 34),
            "typeof window.__qv_drop === 'function' && window.__qv_drop(\"drop\",{\"paths\":[\"/home/u/a "
            "b.png\",\"/x/\xEF\xBF\xBD.jpg\",\"/\"],\"folders\":[false,false,true],\"position\":{\"x\":12,\"y\":34}});");
  EXPECT_EQ(drop_script(DropKind::leave, {}, 0, 0),
            "typeof window.__qv_drop === 'function' && window.__qv_drop(\"leave\",{\"paths\":[],\"folders\":[],"
            "\"position\":{\"x\":0,\"y\":0}});");
}

TEST(UriList, KeepsLocalFilesOnly) {
  // An empty host and "localhost" both mean this machine, and %20 is decoded to a space. Entries
  // that do not qualify are dropped without failing the rest.
  const auto paths = paths_of_uri_list({"file:///home/u/a%20b.png", "file://localhost/tmp/c.pdf",
                                        "file://otherhost/etc/passwd", "http://example.invalid/x.png", "garbage"});
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/home/u/a b.png");
  EXPECT_EQ(paths[1], "/tmp/c.pdf");
}

TEST(AssetAddresses, MapToAssetPathsOnTheAppOriginOnly) {
  // An empty path and "/" both lead to the index page; query and fragment are cut off before the
  // lookup.
  EXPECT_EQ(app_asset_path("qv://app/"), "/index.html");
  EXPECT_EQ(app_asset_path("qv://app"), "/index.html");
  EXPECT_EQ(app_asset_path("qv://app/assets/index.js?v=1#x"), "/assets/index.js");
  // A port or a user name makes it another origin, even with the right host.
  for (const char* uri : {"qv://other/index.html", "qv://app:8080/index.html", "qv://u@app/index.html",
                          "qv-icon://app/index.html", "not a uri"}) {
    EXPECT_FALSE(app_asset_path(uri)) << uri;
  }
}

TEST(AssetAddresses, TheIconSchemeNamesOneFile) {
  for (const char* uri : {"qv-icon://icon/", "qv-icon://icon", "qv-icon://icon/?v=3", "qv-icon://icon/custom_icon.png"}) {
    EXPECT_TRUE(is_icon_uri(uri)) << uri;
  }
  // "%2e%2e" is ".." in encoded form, so it must be refused like the plain one.
  for (const char* uri : {"qv-icon://icon/settings.json", "qv-icon://icon/../settings.json",
                          "qv-icon://icon/%2e%2e/settings.json", "qv-icon://other/", "qv://icon/"}) {
    EXPECT_FALSE(is_icon_uri(uri)) << uri;
  }
}

TEST(Assets, ThePageAndItsModulesAreServed) {
  const auto page = find_asset("/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->mime.starts_with("text/html"));
  // Ties the page to its script: the path it mentions is the one looked up next, so renaming one
  // without the other fails here.
  EXPECT_NE(page->bytes.find("/assets/index.js"), std::string::npos);
  const auto script = find_asset("/assets/index.js");
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->mime.starts_with("text/javascript"));
  EXPECT_FALSE(find_asset("/no/such/file.js"));
}

}  // namespace
}  // namespace qv::shell
