/*
 * Drives a running window from environment variables and reports on standard output in lines that
 * start with "qvtest". install_test_hooks reads the variables once, connects the page's message
 * handler and registers a load callback, from which the one-off script, the foreign page and the
 * standard input reader start. The reader is a chain of asynchronous calls, read_next_line leading
 * to on_line and back, so waiting for input does not block the main loop.
 */
#include "shell/test_hooks.h"

#include <gio/gunixinputstream.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::shell {

#if defined(QV_SHELL_TEST_HOOKS)
namespace {

void print(const std::string& line) {
  std::fprintf(stdout, "qvtest %s\n", line.c_str());
  // Standard output is block buffered when it is a pipe, so without the flush a process waiting
  // for this line could wait indefinitely.
  std::fflush(stdout);
}

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  print(text != nullptr ? text : "");
  g_free(text);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) {
    print(std::string("script-error ") + error->message);
    g_error_free(error);
  }
  // A failed evaluation sets the error and returns null, hence the separate check; a returned
  // value is a reference owned here.
  if (value != nullptr) g_object_unref(value);
}

// Each line on standard input is a script for the page, run as it arrives.
struct LineReader {
  GDataInputStream* input;
  WebKitWebView* view;
};

void read_next_line(LineReader* reader);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<LineReader*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (line == nullptr) return;  // end of input
  // The newline keeps a trailing // comment from swallowing the suffix: "go() // x" still ends in
  // a separate ;true, which becomes the result.
  const std::string script = std::string(line, length) + "\n;true";
  g_free(line);
  webkit_web_view_evaluate_javascript(reader->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      "qv-test-input", nullptr, on_script_done, nullptr);
  // Does not wait for on_script_done, so a script may still be running when the next line is read.
  read_next_line(reader);
}

void read_next_line(LineReader* reader) {
  g_data_input_stream_read_line_async(reader->input, G_PRIORITY_DEFAULT, nullptr, on_line, reader);
}

void read_scripts_from_stdin(WebKitWebView* view) {
  GInputStream* stdin_stream = g_unix_input_stream_new(0, FALSE);
  auto* reader = new LineReader{g_data_input_stream_new(stdin_stream), view};
  g_object_unref(stdin_stream);
  read_next_line(reader);
}

// The callback runs on later loads too; the three flags keep a reload, or the foreign page's own
// load, from starting anything twice.
struct Hooks {
  std::string script;
  std::string foreign_html;
  bool scripted = false;
  bool foreign_loaded = false;
  bool reading = false;
};

}  // namespace

void install_test_hooks(GtkShell& shell) {
  const char* script = std::getenv("QV_TEST_SCRIPT");
  const char* foreign = std::getenv("QV_TEST_FOREIGN_HTML");
  WebKitWebView* view = shell.window().view();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::qvtest", G_CALLBACK(on_test_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "qvtest");
  if (std::getenv("QV_TEST_CONSOLE") != nullptr) {
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  }
  // Lives as long as the process: the hooks are for the program's whole run.
  // The script's own value is of no interest; a value WebKit cannot pass back would be
  // reported as an error.
  auto* hooks = new Hooks{script ? std::string(script) + "\n;true" : "", foreign ? foreign : ""};
  const bool from_stdin = std::getenv("QV_TEST_STDIN") != nullptr;
  shell.bridge().on_loaded([hooks, view, &shell, from_stdin](const std::string& uri) {
    print("loaded " + uri);
    if (from_stdin && !hooks->reading) {
      hooks->reading = true;
      read_scripts_from_stdin(view);
    }
    // Loads outside the app are still printed and can start the reader, but go no further.
    if (!is_app_uri(uri)) return;
    if (!hooks->scripted && !hooks->script.empty()) {
      hooks->scripted = true;
      webkit_web_view_evaluate_javascript(view, hooks->script.c_str(), static_cast<gssize>(hooks->script.size()),
                                          nullptr, "qv-test-script", nullptr, on_script_done, nullptr);
    }
    if (!hooks->foreign_loaded && !hooks->foreign_html.empty()) {
      hooks->foreign_loaded = true;
      shell.bridge().allow_one_foreign_load();
      webkit_web_view_load_html(view, hooks->foreign_html.c_str(), "http://foreign.invalid/");
    }
  });
}

AssetSource page_assets(AssetSource normal) {
  const char* page = std::getenv("QV_TEST_PAGE");
  if (page != nullptr && std::string_view(page) == "bridge" && has_test_page()) return &find_test_page_asset;
  return normal;
}

#else

void install_test_hooks(GtkShell&) {}
AssetSource page_assets(AssetSource normal) { return normal; }

#endif

}  // namespace qv::shell
