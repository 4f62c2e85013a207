// The page's way to the backend: messages posted to the handler "qv", answered by
// evaluating the reply function in the page. Only the app's own page in the main frame
// is heard, and the view never leaves the app's origin.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/call.h"
#include "shell/protocol.h"

namespace qv::shell {

class Bridge {
 public:
  using InvokeHandler = std::function<void(InvokeMessage, app::Reply)>;
  using PluginHandler = std::function<void(PluginMessage, app::Reply)>;

  Bridge(WebKitWebView* view, WebKitUserContentManager* content);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  void set_handlers(InvokeHandler invoke, PluginHandler plugin);

  // Runs `script` in the page when the page is the app's own; otherwise drops it.
  void run_in_app_page(const std::string& script);

  // Lets the next navigation leave the app's origin (the tests' foreign page only).
  void allow_one_foreign_load() { allow_foreign_ = true; }

  // Called after each finished load of any page.
  void on_loaded(std::function<void(const std::string& uri)> loaded) { loaded_ = std::move(loaded); }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void handle(const std::string& text);
  app::Reply reply_for(std::uint64_t id);
  bool page_is_app() const;

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  InvokeHandler invoke_;
  PluginHandler plugin_;
  std::function<void(const std::string&)> loaded_;
  std::uint64_t generation_ = 0;  // counts committed loads; replies go to the page that asked
  bool allow_foreign_ = false;
};

}  // namespace qv::shell
