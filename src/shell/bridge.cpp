/*
 * Ties one web view to two backend handlers through three WebKit signals. A posted message is
 * checked against the view's current address, parsed, and passed to the invoke or plugin handler
 * together with a reply callback; the answer travels back as a script run in the page. A count of
 * committed loads binds each reply to the page that asked. The navigation policy holds the view on
 * the app's address, apart from a one-time pass.
 */
#include "shell/bridge.h"

#include <cstdio>
#include <memory>

namespace qv::shell {
namespace {

void diagnostic(const std::string& line) {
  std::fprintf(stderr, "Quintavellora: %s\n", line.c_str());
  std::fflush(stderr);
}

std::string uri_text(const char* uri) { return uri != nullptr ? uri : "(none)"; }

}  // namespace

// Takes no reference on the view or the content manager, and the destructor disconnects from both,
// so both must outlive the bridge. The signal is connected before the script handler is
// registered, so no message can arrive unheard.
Bridge::Bridge(WebKitWebView* view, WebKitUserContentManager* content) : view_(view), content_(content) {
  const std::string detail = "script-message-received::" + std::string(kHandlerName);
  g_signal_connect(content_, detail.c_str(), G_CALLBACK(&Bridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, std::string(kHandlerName).c_str());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Bridge::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Bridge::on_load_changed), this);
}

Bridge::~Bridge() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// Until this is called, parsed messages are dropped without an answer, so it belongs before the
// first page load.
void Bridge::set_handlers(InvokeHandler invoke, PluginHandler plugin) {
  invoke_ = std::move(invoke);
  plugin_ = std::move(plugin);
}

bool Bridge::page_is_app() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_uri(uri);
}

void Bridge::run_in_app_page(const std::string& script) {
  if (!page_is_app()) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void Bridge::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  if (!bridge->page_is_app()) {
    diagnostic("refused a message from " + uri_text(webkit_web_view_get_uri(bridge->view_)));
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return diagnostic("refused a message that is not a JSON text");
  char* text = jsc_value_to_string(value);
  const std::string message(text != nullptr ? text : "");
  g_free(text);
  bridge->handle(message);
}

void Bridge::handle(const std::string& text) {
  auto message = parse_message(text);
  // A text that doesn't parse gives no id to answer to, so the page gets no reply and the refusal
  // shows on stderr alone.
  if (!message) return diagnostic("refused a message: " + message.error());
  if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
    const std::uint64_t id = invoke->id;
    if (invoke_) invoke_(std::move(*invoke), reply_for(id));
    return;
  }
  auto& plugin = std::get<PluginMessage>(*message);
  const std::uint64_t id = plugin.id;
  if (plugin_) plugin_(std::move(plugin), reply_for(id));
}

// The generation is copied when the message arrives. Asked at 3, with another page committed
// since, the late answer compares 3 with 4 and is dropped, even if the new page is the app's own.
app::Reply Bridge::reply_for(std::uint64_t id) {
  // Answers reach the main loop after the page may have been replaced; they go only to
  // the page that asked.
  return [this, id, generation = generation_](app::Answer answer) {
    if (generation != generation_) return;
    run_in_app_page(reply_script(id, answer.ok, answer.value));
  };
}

gboolean Bridge::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri != nullptr && is_app_uri(uri)) return FALSE;
  // The first navigation off the app's origin uses up the pass; one to an app address has returned
  // above and leaves it in place.
  if (bridge->allow_foreign_) {
    bridge->allow_foreign_ = false;
    return FALSE;
  }
  diagnostic("refused navigation to " + uri_text(uri));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void Bridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  // Counted at commit rather than at the start of a load, so the old page still gets its answers
  // while the next one is only being fetched.
  if (event == WEBKIT_LOAD_COMMITTED) ++bridge->generation_;
  if (event == WEBKIT_LOAD_FINISHED && bridge->loaded_) bridge->loaded_(uri_text(webkit_web_view_get_uri(view)));
}

}  // namespace qv::shell
