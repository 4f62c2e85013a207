/*
 * Pins the values built into the program's configuration: the content policy, the one window, the
 * identity, the updater settings and the permission list. The tests build a fresh context with
 * create_app_context and compare it with literals, so a changed setting must be changed here as
 * well. The last test runs the same builder on the separate configuration thread and checks how
 * its result or its exception comes back.
 */
#include "ui/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "shell/config_thread.h"

namespace qv::ui {
namespace {

TEST(AppConfig, PolicyIsTenDirectivesInOrder) {
  // The whole text is compared, so a reordered directive or a different separator fails as well as
  // a changed source.
  EXPECT_EQ(csp_text(create_app_context()),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: qv-icon://icon data:; font-src 'self'; connect-src 'self' ipc:; "
            "object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'");
}

TEST(AppConfig, OneFramelessTransparentWindowOnTop) {
  const AppContext c = create_app_context();
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig* w = find_window(c, "main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title, "Quintavellora");
  EXPECT_EQ(w->width, 120.0);
  EXPECT_EQ(w->height, 120.0);
  EXPECT_FALSE(w->resizable);
  EXPECT_FALSE(w->decorations);
  EXPECT_TRUE(w->transparent);
  EXPECT_TRUE(w->always_on_top);
  EXPECT_FALSE(w->skip_taskbar);
  EXPECT_TRUE(w->file_drops);
  EXPECT_FALSE(w->incognito);
  EXPECT_EQ(find_window(c, "other"), nullptr);
  EXPECT_EQ(c.identity.version, "0.2.5");
  EXPECT_EQ(c.identity.identifier, "app.quintavellora.desktop");
  EXPECT_EQ(c.asset_scope_file, "custom_icon.png");
  // A fatal check, because the next lines index the first endpoint.
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/quintavellora/latest.json"));
  EXPECT_EQ(c.updater.install_mode, "passive");
}

TEST(Permissions, GrantsTheCapabilityToTheMainWindowOnly) {
  const AppContext c = create_app_context();
  // is_sorted accepts equal neighbours, so this proves the order by command but not that a command
  // appears once.
  EXPECT_TRUE(std::is_sorted(c.allowed.begin(), c.allowed.end(),
                             [](const AllowedCommand& a, const AllowedCommand& b) { return a.command < b.command; }));
  struct Case {
    const char* command;
    const char* window;
    Origin origin;
    bool allowed;
  };
  // The refusals near the end change one part of a granted call: the window, the origin, or the
  // last letter of the command, which shows that a mere prefix does not match.
  const Case cases[] = {
      {"plugin:dialog|open", "main", Origin::local, true},
      {"plugin:dialog|save", "main", Origin::local, true},
      {"plugin:dialog|message", "main", Origin::local, true},
      {"plugin:updater|check", "main", Origin::local, true},
      {"plugin:updater|download", "main", Origin::local, true},
      {"plugin:updater|install", "main", Origin::local, true},
      {"plugin:updater|download_and_install", "main", Origin::local, true},
      {"plugin:process|restart", "main", Origin::local, true},
      {"plugin:app|version", "main", Origin::local, true},
      {"plugin:window|set_size", "main", Origin::local, true},
      {"plugin:window|start_dragging", "main", Origin::local, true},
      {"plugin:process|exit", "main", Origin::local, false},       // only the restart is granted
      {"plugin:window|set_position", "main", Origin::local, false},
      {"plugin:dialog|open", "second", Origin::local, false},      // another window
      {"plugin:dialog|open", "main", Origin::remote, false},       // a remote page
      {"plugin:dialog|ope", "main", Origin::local, false},
      {"get_settings", "main", Origin::local, false},              // the program's commands are not in the list
  };
  for (const Case& k : cases) {
    EXPECT_EQ(is_allowed(c, k.command, k.window, k.origin), k.allowed) << k.command << " " << k.window;
  }
  EXPECT_EQ(plugin_command("process", "restart"), "plugin:process|restart");
}

TEST(ConfigThread, BuildsOnABigStackAndReportsFailures) {
  std::size_t stack = 0;
  // The lambda asks for the attributes of the thread it runs on, so it measures the new thread and
  // not the test's. It writes to a local of the test by reference; the value is read after the
  // call has returned the finished context.
  auto made = shell::make_context_on_thread([&stack] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return create_app_context();
  });
  ASSERT_TRUE(std::holds_alternative<AppContext>(made));
  // At least, not exactly: the system may give a thread more stack than was asked for.
  EXPECT_GE(stack, shell::kConfigStackBytes);
  EXPECT_EQ(std::get<AppContext>(made).identity.product_name, "Quintavellora");

  // The return type is spelled out because a body that just throws would be deduced as void. The
  // exception must be caught on the thread itself, since one that escapes a thread's function ends
  // the process; its text arrives in the ConfigError.
  auto failed = shell::make_context_on_thread([]() -> AppContext { throw std::runtime_error("out of luck"); });
  ASSERT_TRUE(std::holds_alternative<shell::ConfigError>(failed));
  EXPECT_EQ(std::get<shell::ConfigError>(failed).failure, shell::ConfigFailure::failed_inside);
  EXPECT_EQ(std::get<shell::ConfigError>(failed).message, "out of luck");
}

}  // namespace
}  // namespace qv::ui
