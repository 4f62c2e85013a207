// The real program in a private X session: its window, its bridge, its exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>

#include "x_session.h"

namespace qv::shell::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(QV_BIN) / "quintavellora";
const fs::path kArtefacts = fs::path(QV_ARTEFACTS);

// Defines __qvt(cmd, args[, plugin]) in the page: one call through the real bridge,
// answered on standard output as "qvtest answer NAME {ok, p}". The page's own reply
// function may be installed later; it keeps getting every answer but the test's.
const std::string kCallHelper =
    "(() => { let inner = window.__qv_reply; const waiting = new Map(); let n = 0;"
    " const outer = (i, ok, p) => { const w = waiting.get(i); if (!w) return inner && inner(i, ok, p);"
    " waiting.delete(i); w(ok, p); };"
    " Object.defineProperty(window, '__qv_reply', {configurable: true, get: () => outer, set: (f) => { inner = f; }});"
    " window.__qvt = (cmd, args, kind) => { const id = 900000 + (++n);"
    " waiting.set(id, (ok, p) => webkit.messageHandlers.qvtest.postMessage('answer ' + cmd + ' ' + JSON.stringify({ok, p})));"
    " const m = kind ? {id, kind: 'plugin', plugin: kind, op: cmd, args} : {id, kind: 'invoke', cmd, args};"
    " webkit.messageHandlers.qv.postMessage(JSON.stringify(m)); }; })()";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WidgetWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new XSession(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  void SetUp() override {
    if (!session_->ok()) GTEST_SKIP() << "Xvfb is not installed";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home_ = fs::temp_directory_path() / ("qv-shell-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    fs::create_directories(kArtefacts);
  }

  void TearDown() override {
    program_.reset();
    if (!home_.empty()) fs::remove_all(home_);
  }

  // The bridge's test page by default: it calls nothing by itself, so every window change
  // is the test's. `product_page` serves the real widget instead.
  void start(Env more = {}, bool product_page = false) {
    if (!product_page) more["QV_TEST_PAGE"] = "bridge";
    more["XDG_DATA_HOME"] = home_.string();
    more["XDG_CONFIG_HOME"] = (home_ / "config").string();
    more["XDG_CACHE_HOME"] = (home_ / "cache").string();
    more["QV_TEST_STDIN"] = "1";
    program_ = std::make_unique<Child>(std::vector<std::string>{kProgram.string()}, session_->env(more), stderr_file());
    ASSERT_TRUE(program_->started());
  }

  fs::path stderr_file() const { return home_ / "stderr.txt"; }
  std::string errors() const { return read_file(stderr_file()); }

  void wait_for_app_page() {
    ASSERT_TRUE(program_->wait_line_starting("qvtest loaded qv://app/")) << errors();
    program_->send_line(kCallHelper);
  }

  // The answer of one call through the bridge: {"ok":..., "p":...}.
  std::string call(const std::string& cmd, const std::string& args = "{}", const std::string& plugin = "") {
    program_->send_line("__qvt(" + quoted(cmd) + ", " + args + (plugin.empty() ? "" : ", " + quoted(plugin)) + ")");
    const auto line = program_->wait_line_starting("qvtest answer " + cmd + " ");
    if (!line) {
      std::string seen;
      for (const std::string& l : program_->lines()) seen += l + "\n";
      return "(no answer) " + errors() + "\noutput:\n" + seen;
    }
    return line->substr(std::string("qvtest answer ").size() + cmd.size() + 1);
  }

  static std::string quoted(const std::string& s) { return "'" + s + "'"; }

  std::string window_id() {
    std::string id;
    poll_until([&] {
      const Output o = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Quintavellora$"}, session_->env());
      id = o.out.substr(0, o.out.find('\n'));
      return !id.empty();
    });
    return id;
  }

  Geometry geometry(const std::string& id) {
    const Output o = run_tool({"xdotool", "getwindowgeometry", "--shell", id}, session_->env());
    Geometry g;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") g.x = value;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return g;
  }

  bool settles_at(const std::string& id, const Geometry& want) {
    return poll_until([&] { return geometry(id) == want; }, std::chrono::seconds(10));
  }

  static std::string describe(const Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y);
  }

  // Moves the window as a user would, and waits until the program has seen the move too.
  void move_to(const std::string& id, int x, int y) {
    run_tool({"xdotool", "windowmove", id, std::to_string(x), std::to_string(y)}, session_->env());
    ASSERT_TRUE(settles_at(id, {x, y, 120, 120})) << describe(geometry(id));
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    program_->send_line("{ const t = setInterval(() => { if (screenX === " + std::to_string(x) + " && screenY === " +
                        std::to_string(y) + ") { clearInterval(t); webkit.messageHandlers.qvtest.postMessage('at " + at +
                        "'); } }, 20); }");
    ASSERT_TRUE(program_->wait_line_starting("qvtest at " + at)) << "the page never saw the move";
  }

  // Takes screenshots of the window and its surroundings until its middle differs from
  // the desktop beside it: the page has painted. The last one is kept.
  // One screenshot of the area around `g`: true when it holds more than the root window's
  // one background colour.
  bool shows_something_now(const Geometry& g, const fs::path& shot) {
    const int margin = 20;
    const std::string crop = std::to_string(g.width + 2 * margin) + "x" + std::to_string(g.height + 2 * margin) + "+" +
                             std::to_string(std::max(0, g.x - margin)) + "+" + std::to_string(std::max(0, g.y - margin));
    if (run_tool({"import", "-window", "root", "-crop", crop, shot.string()}, session_->env()).status != 0) return false;
    const std::string colours = run_tool({"convert", shot.string(), "-format", "%k", "info:"}, session_->env()).out;
    return !colours.empty() && std::stoul(colours) > 1;
  }

  bool shows_something(const Geometry& g, const fs::path& shot) {
    return poll_until([&] { return shows_something_now(g, shot); });
  }

  // The page may move or resize its window once it has loaded (the first-start welcome
  // does), so the window's place is read anew for every screenshot.
  bool window_shows_something(const std::string& id, const fs::path& shot) {
    return poll_until([&] { return shows_something_now(geometry(id), shot); });
  }

  std::string property(const std::string& id, const std::string& name) {
    return run_tool({"xprop", "-id", id, name}, session_->env()).out;
  }

  static XSession* session_;
  fs::path home_;
  std::unique_ptr<Child> program_;
};

XSession* WidgetWindow::session_ = nullptr;

TEST_F(WidgetWindow, OpensOnTopAnswersThroughTheBridgeResizesAboutItsCentreAndQuits) {
  start();
  wait_for_app_page();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << errors();

  const Geometry placed = geometry(id);
  EXPECT_EQ(placed.width, 120);
  EXPECT_EQ(placed.height, 120);
  EXPECT_GE(placed.x, 0);
  EXPECT_GE(placed.y, 0);
  EXPECT_LE(placed.x + placed.width, 1280);
  EXPECT_LE(placed.y + placed.height, 1024);
  const std::string state = property(id, "_NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_EQ(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
  // Motif hints with the decorations flag and no decorations: frameless.
  EXPECT_NE(property(id, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"), std::string::npos);

  EXPECT_TRUE(shows_something(placed, kArtefacts / "bridge-page.png"));

  const std::string dir = call("get_app_data_dir");
  EXPECT_EQ(dir, R"({"ok":true,"p":")" + (home_ / "app.quintavellora.desktop").string() + "\"}");
  EXPECT_EQ(call("no_such_command"), R"({"ok":false,"p":"Command no_such_command not found"})");

  // A known place first, then the widget grows and shrinks about its centre.
  move_to(id, 500, 300);
  EXPECT_EQ(call("set_window_expanded", "{expanded: true}"), R"({"ok":true,"p":null})");
  EXPECT_TRUE(settles_at(id, {400, 200, 320, 320}));
  EXPECT_TRUE(shows_something({400, 200, 320, 320}, kArtefacts / "bridge-page-expanded.png"));
  EXPECT_EQ(call("set_window_expanded", "{expanded: false}"), R"({"ok":true,"p":null})");
  EXPECT_TRUE(settles_at(id, {500, 300, 120, 120}));

  if (session_->has_wm()) {
    // The window manager keeps the state, so the flag's removal shows there.
    EXPECT_NE(call("set_always_on_top", "{enable: false}").find(R"("always_on_top":false)"), std::string::npos);
    EXPECT_TRUE(poll_until([&] { return property(id, "_NET_WM_STATE").find("ABOVE") == std::string::npos; },
                           std::chrono::seconds(10)));
  }

  program_->send_line("__qvt('quit_app', {})");
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

TEST_F(WidgetWindow, ShowsTheProductPage) {
  start({}, /*product_page=*/true);
  ASSERT_TRUE(program_->wait_line_starting("qvtest loaded qv://app/")) << errors();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << errors();
  EXPECT_TRUE(window_shows_something(id, kArtefacts / "widget.png")) << errors();
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

TEST_F(WidgetWindow, TheTourWindowStaysOnTheMonitorAndGivesBackItsPlace) {
  start();
  wait_for_app_page();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty());
  move_to(id, 1100, 500);
  // Centred on the widget the tour would reach past the right edge (940 + 440 > 1280).
  EXPECT_EQ(call("set_tour_window", "{active: true}"), R"({"ok":true,"p":null})");
  EXPECT_TRUE(settles_at(id, {840, 220, 440, 680})) << describe(geometry(id));
  EXPECT_EQ(call("set_tour_window", "{active: false}"), R"({"ok":true,"p":null})");
  EXPECT_TRUE(settles_at(id, {1100, 500, 120, 120}));
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

TEST_F(WidgetWindow, ThePluginCallsAreCheckedAgainstThePermissionList) {
  start();
  wait_for_app_page();
  EXPECT_EQ(call("version", "{}", "app"), R"({"ok":true,"p":"0.2.5"})");
  EXPECT_EQ(call("exit", "{}", "process"),
            R"({"ok":false,"p":"plugin:process|exit not allowed: the window has no permission for it"})");
  EXPECT_EQ(call("set_position", "{}", "window"),
            R"({"ok":false,"p":"plugin:window|set_position not allowed: the window has no permission for it"})");
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

TEST_F(WidgetWindow, LocalStorageSurvivesARestart) {
  start();
  wait_for_app_page();
  program_->send_line("localStorage.setItem('qv_onboarding', 'seen'); webkit.messageHandlers.qvtest.postMessage('stored')");
  ASSERT_TRUE(program_->wait_line_starting("qvtest stored"));
  program_->send_line("__qvt('quit_app', {})");
  ASSERT_EQ(program_->wait_exit(), 0) << errors();

  start();
  wait_for_app_page();
  program_->send_line("webkit.messageHandlers.qvtest.postMessage('kept ' + localStorage.getItem('qv_onboarding'))");
  EXPECT_EQ(program_->wait_line_starting("qvtest kept "), "qvtest kept seen");
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

TEST_F(WidgetWindow, AForeignPageCannotInvokeACommand) {
  // The foreign page asks to quit and to grow, then says it has asked.
  const std::string foreign =
      "<script>const q = window.webkit.messageHandlers.qv;"
      "q.postMessage(JSON.stringify({id: 1, kind: 'invoke', cmd: 'set_window_expanded', args: {expanded: true}}));"
      "q.postMessage(JSON.stringify({id: 2, kind: 'invoke', cmd: 'quit_app', args: {}}));"
      "q.postMessage(JSON.stringify({id: 3, kind: 'plugin', plugin: 'dialog', op: 'open', args: {}}));"
      "window.webkit.messageHandlers.qvtest.postMessage('foreign asked');</script>";
  start({{"QV_TEST_FOREIGN_HTML", foreign}});
  // The page's script runs before its load is reported finished.
  ASSERT_TRUE(program_->wait_line_starting("qvtest foreign asked")) << errors();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(geometry(id).width, 120);
  EXPECT_FALSE(program_->wait_exit(std::chrono::milliseconds(0)));
  const std::string log = errors();
  std::size_t refused = 0;
  for (auto at = log.find("refused a message from http://foreign.invalid/"); at != std::string::npos;
       at = log.find("refused a message from", at + 1)) {
    ++refused;
  }
  EXPECT_EQ(refused, 3u) << log;
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0);
}

TEST_F(WidgetWindow, ThePageCannotNavigateAwayAndKeepsItsPolicy) {
  start();
  wait_for_app_page();
  program_->send_line("location.href = 'http://foreign.invalid/elsewhere'");
  EXPECT_TRUE(poll_until([&] { return errors().find("refused navigation to http://foreign.invalid/elsewhere") != std::string::npos; }))
      << errors();
  program_->send_line("webkit.messageHandlers.qvtest.postMessage('still ' + location.href)");
  EXPECT_EQ(program_->wait_line_starting("qvtest still "), "qvtest still qv://app/index.html");
  EXPECT_EQ(call("get_settings").substr(0, 10), R"({"ok":true)");

  // The policy header holds: an inline script is blocked and reported.
  program_->send_line(
      "document.addEventListener('securitypolicyviolation', e => webkit.messageHandlers.qvtest.postMessage('csp ' + "
      "e.violatedDirective)); const s = document.createElement('script'); s.textContent = "
      "\"webkit.messageHandlers.qvtest.postMessage('inline ran')\"; document.body.appendChild(s);");
  const auto csp = program_->wait_line([](const std::string& l) { return l == "qvtest inline ran" || l.starts_with("qvtest csp "); });
  ASSERT_TRUE(csp);
  EXPECT_TRUE(csp->starts_with("qvtest csp script-src")) << *csp;

  // The icon scheme serves the custom icon and nothing else of the folder.
  const fs::path folder = home_ / "app.quintavellora.desktop";
  ASSERT_EQ(run_tool({"convert", "-size", "256x128", "xc:red", (folder / "custom_icon.png").string()}, session_->env()).status, 0);
  const auto probe = [&](const std::string& uri) {
    program_->send_line("{ const i = new Image(); i.onload = () => webkit.messageHandlers.qvtest.postMessage('img " + uri +
                        " ' + i.naturalWidth + 'x' + i.naturalHeight); i.onerror = () => "
                        "webkit.messageHandlers.qvtest.postMessage('img " + uri + " refused'); i.src = '" + uri + "'; }");
    return program_->wait_line_starting("qvtest img " + uri + " ").value_or("(none)");
  };
  EXPECT_EQ(probe("qv-icon://icon/?v=1"), "qvtest img qv-icon://icon/?v=1 256x128");
  EXPECT_EQ(probe("qv-icon://icon/settings.json"), "qvtest img qv-icon://icon/settings.json refused");
  program_->terminate();
  EXPECT_EQ(program_->wait_exit(), 0);
}

// The window loads its converters when the first conversion asks for them; what they
// write lands beside the source and its folder goes to the window's own list.
TEST_F(WidgetWindow, ConvertsThroughTheConvertersItLoads) {
  start();
  wait_for_app_page();
  const fs::path source = home_ / "drop" / "red.png";
  fs::create_directories(source.parent_path());
  ASSERT_EQ(run_tool({"convert", "-size", "64x48", "xc:red", source.string()}, session_->env()).status, 0);

  const std::string answer = call("convert", "{path: " + quoted(source.string()) + ", target: 'jpg'}");
  const fs::path made = home_ / "drop" / "red.jpg";
  EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer << errors();
  EXPECT_NE(answer.find(made.string()), std::string::npos) << answer;
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_NE(read_file(home_ / "app.quintavellora.desktop" / "output_dirs.json").find((home_ / "drop").string()),
            std::string::npos);

  program_->send_line("__qvt('quit_app', {})");
  EXPECT_EQ(program_->wait_exit(), 0) << errors();
}

// The pixels of a screenshot, read from the PPM ImageMagick writes.
struct Shot {
  int width = 0;
  int height = 0;
  std::string rgb;  // width * height * 3 bytes

  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

std::optional<Shot> read_ppm(const fs::path& path) {
  std::istringstream in(read_file(path));
  std::string magic;
  int max = 0;
  Shot shot;
  if (!(in >> magic >> shot.width >> shot.height >> max) || magic != "P6" || max != 255) return std::nullopt;
  in.get();
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  if (!in.read(shot.rgb.data(), static_cast<std::streamsize>(shot.rgb.size()))) return std::nullopt;
  return shot;
}

// The real widget, its first-start welcome already seen, driven through its own page.
class WidgetRepaint : public WidgetWindow {
 protected:
  void start_widget(const Env& more = {}) {
    start(more, /*product_page=*/true);
    ASSERT_TRUE(program_->wait_line_starting("qvtest loaded qv://app/")) << errors();
    program_->send_line("localStorage.setItem('qv_onboarding', JSON.stringify({version: 1, status: 'skipped', "
                        "welcomeShown: true, lastStep: 0, autoShow: false})); location.reload()");
    ASSERT_TRUE(program_->wait_line_starting("qvtest loaded qv://app/")) << errors();
    id_ = window_id();
    ASSERT_FALSE(id_.empty()) << errors();
    // Away from the window: a hover would bring out hints and the gear.
    run_tool({"xdotool", "mousemove", "0", "0"}, session_->env());
  }

  // Waits until `condition` (a script expression) holds in the page.
  bool page_reaches(const std::string& condition, const std::string& tag) {
    program_->send_line("{ const t = setInterval(() => { if (" + condition +
                        ") { clearInterval(t); webkit.messageHandlers.qvtest.postMessage('reached " + tag +
                        "'); } }, 25); }");
    return program_->wait_line_starting("qvtest reached " + tag).has_value();
  }

  // Whether the condition holds in the page now.
  bool page_is(const std::string& condition) {
    const std::string tag = "is-" + std::to_string(++frames_asked_);
    program_->send_line("webkit.messageHandlers.qvtest.postMessage('reached " + tag + " ' + String(Boolean(" +
                        condition + ")))");
    const auto line = program_->wait_line_starting("qvtest reached " + tag + " ");
    return line && line->ends_with(" true");
  }

  // The view, once it holds and nothing in the page moves any more.
  bool settles_in(const std::string& view) { return page_reaches(settled(view), "settled-" + view); }

  static std::string settled(const std::string& view) {
    return "document.querySelector('.glass-orb')?.classList.contains('" + view +
           "') && document.getAnimations().length === 0";
  }

  // Where an element lies in the window, in pixels (the window is at scale 1).
  Geometry element(const std::string& selector) {
    program_->send_line("{ const r = document.querySelector('" + selector +
                        "').getBoundingClientRect(); webkit.messageHandlers.qvtest.postMessage('rect " + selector +
                        " ' + [r.x, r.y, r.width, r.height].map(Math.round).join(' ')); }");
    const auto line = program_->wait_line_starting("qvtest rect " + selector + " ");
    Geometry g;
    if (line) std::istringstream(line->substr(std::string("qvtest rect ").size() + selector.size() + 1)) >> g.x >> g.y >> g.width >> g.height;
    return g;
  }

  // The window as it shows on the screen, once the page has drawn two frames since it was
  // asked and three shots in a row agree: the page has settled before its last frame
  // reaches the screen.
  std::optional<Shot> window_shot(const std::string& name) {
    if (!frames_drawn()) return std::nullopt;
    std::optional<Shot> last;
    int agreeing = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
      std::optional<Shot> now = one_shot(name);
      const bool same = now && last && now->width == last->width && now->height == last->height &&
                        differing_pixels(*now, *last, {0, 0, now->width, now->height}) == 0;
      agreeing = same ? agreeing + 1 : 0;
      if (agreeing == 2) return now;
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  // A settled shot that shows what `shows` asks for. On a loaded machine the screen can
  // lag the page by more than a second, so a late frame is waited out; what an earlier
  // view leaves behind stays, and the last shot then shows it.
  std::optional<Shot> shot_showing(const std::string& name, const std::function<bool(const Shot&)>& shows) {
    std::optional<Shot> shot;
    const bool reached = poll_until([&] {
      shot = window_shot(name);
      return shot && shows(*shot);
    }, std::chrono::seconds(20));
    return reached ? shot : window_shot(name);
  }

  bool frames_drawn() {
    const std::string tag = "drawn-" + std::to_string(++frames_asked_);
    program_->send_line("requestAnimationFrame(() => requestAnimationFrame(() => "
                        "webkit.messageHandlers.qvtest.postMessage('reached " + tag + "')))");
    return program_->wait_line_starting("qvtest reached " + tag).has_value();
  }

  std::optional<Shot> one_shot(const std::string& name) {
    const Geometry g = geometry(id_);
    const fs::path png = kArtefacts / (name + ".png");
    const fs::path ppm = home_ / (name + ".ppm");
    const std::string crop =
        std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y);
    if (run_tool({"import", "-window", "root", "-crop", crop, "+repage", png.string()}, session_->env()).status != 0) return std::nullopt;
    if (run_tool({"convert", png.string(), "-depth", "8", ppm.string()}, session_->env()).status != 0) return std::nullopt;
    return read_ppm(ppm);
  }

  // Pixels that differ from the window's empty corner outside the given areas (each
  // widened by `margin` for its shadow): what an earlier view left behind.
  static int stray_pixels(const Shot& shot, const std::vector<Geometry>& allowed, int margin) {
    const unsigned char* empty = shot.at(0, 0);
    int stray = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](const Geometry& a) {
          return x >= a.x - margin && x < a.x + a.width + margin && y >= a.y - margin && y < a.y + a.height + margin;
        });
        if (inside) continue;
        const unsigned char* p = shot.at(x, y);
        if (std::abs(p[0] - empty[0]) + std::abs(p[1] - empty[1]) + std::abs(p[2] - empty[2]) > 24) ++stray;
      }
    }
    return stray;
  }

  // Pixels of `area` where two shots of the same view differ.
  static int differing_pixels(const Shot& a, const Shot& b, const Geometry& area) {
    int differ = 0;
    for (int y = std::max(0, area.y); y < std::min({a.height, b.height, area.y + area.height}); ++y) {
      for (int x = std::max(0, area.x); x < std::min({a.width, b.width, area.x + area.width}); ++x) {
        const unsigned char* p = a.at(x, y);
        const unsigned char* q = b.at(x, y);
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++differ;
      }
    }
    return differ;
  }

  void drop(const fs::path& path) {
    program_->send_line("window.__qv_drop('drop', {paths: [" + quoted(path.string()) +
                        "], folders: [false], position: {x: 60, y: 60}})");
  }

  std::string id_;
  int frames_asked_ = 0;
};

// Each frame starts clear: the format buttons, the compress bar and the caption of the
// view before do not stay behind the result, the error, the idle orb or another tab.
TEST_F(WidgetRepaint, NothingOfTheViewBeforeStaysBehind) {
  if (!have_program("xdotool") || !have_program("import")) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
  // With a compositor the window's transparent parts show the desktop, without one black.
  std::vector<std::string> compositors = {""};
  if (have_program("xcompmgr")) compositors.push_back("xcompmgr");
  for (const std::string& compositor : compositors) {
    SCOPED_TRACE(compositor.empty() ? "no compositor" : compositor);
    const std::string tag = compositor.empty() ? "" : "-" + compositor;
    std::unique_ptr<Child> manager;
    if (!compositor.empty()) manager = std::make_unique<Child>(std::vector<std::string>{compositor}, session_->env(), "/dev/null");
    start_widget();
    ASSERT_TRUE(settles_in("idle"));
    const Geometry orb = element(".glass-orb");
    const std::optional<Shot> fresh = shot_showing("repaint-idle-fresh" + tag, [&](const Shot& s) {
      return stray_pixels(s, {}, 0) > orb.width * orb.height / 2;
    });
    ASSERT_TRUE(fresh);
    // A photo cut short: its result carries a note, which keeps the result up for 6 s
    // rather than 2.5 s, time enough on a loaded machine for the buttons to leave.
    const fs::path source = home_ / "photo.jpg";
    ASSERT_EQ(run_tool({"convert", "-size", "320x240", "plasma:fractal", "-quality", "92", source.string()},
                       session_->env()).status, 0);
    fs::resize_file(source, fs::file_size(source) * 6 / 10);

    // On a loaded machine the result can end before the screen has caught up with it; the
    // conversion then runs again. What a view truly leaves behind stays in every attempt.
    const std::string still_done = "document.querySelector('.glass-orb').classList.contains('done')";
    std::vector<Geometry> result;
    std::optional<Shot> done;
    bool shown_in_time = false;
    for (int attempt = 0; attempt < 3 && !shown_in_time; ++attempt) {
      if (attempt > 0) {
        ASSERT_TRUE(page_reaches("document.querySelector('.glass-orb').classList.contains('idle')",
                                 "again-" + std::to_string(attempt) + tag));
      }
      drop(source);
      ASSERT_TRUE(settles_in("choose")) << errors();
      ASSERT_TRUE(poll_until([&] { return geometry(id_).width == 320; }, std::chrono::seconds(10)));
      ASSERT_TRUE(window_shot("repaint-choose" + tag));
      program_->send_line("document.querySelector('.node[data-ext=png]').click()");
      // Under load the result's 6 s can pass before its entrance has finished moving.
      ASSERT_TRUE(page_reaches("(" + settled("done") + ") || " + settled("idle"),
                               "done-or-over-" + std::to_string(attempt) + tag))
          << errors();
      if (!page_is(still_done)) continue;
      result = {element(".glass-orb"), element(".caption-pill")};
      done = shot_showing("repaint-done" + tag, [&](const Shot& s) { return stray_pixels(s, result, 14) == 0; });
      shown_in_time = page_is(still_done);
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(shown_in_time);
    EXPECT_EQ(stray_pixels(*done, result, 14), 0);

    // The same file again, then Escape: the idle orb alone, no strip of the caption below it.
    ASSERT_TRUE(page_reaches("document.querySelector('.glass-orb').classList.contains('idle')", "reset" + tag));
    drop(source);
    ASSERT_TRUE(settles_in("choose"));
    program_->send_line("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
    ASSERT_TRUE(settles_in("idle"));
    ASSERT_TRUE(poll_until([&] { return geometry(id_).width == 120; }, std::chrono::seconds(10)));
    ASSERT_TRUE(settles_in("idle"));
    const std::optional<Shot> idle = shot_showing("repaint-idle" + tag, [&](const Shot& s) {
      return differing_pixels(*fresh, s, {0, 0, s.width, s.height}) == 0;
    });
    ASSERT_TRUE(idle);
    EXPECT_EQ(differing_pixels(*fresh, *idle, {0, 0, idle->width, idle->height}), 0);

    // Settings: the Output tab shows nothing of the General tab's switch through its
    // cards; it looks as it does when the panel opens on it.
    const std::string settled = " && document.getAnimations().length === 0";
    program_->send_line("document.querySelector('.satellite-gear').click()");
    ASSERT_TRUE(page_reaches("document.querySelector('[data-key=\"pane:general\"]')" + settled, "general" + tag));
    const auto expanded = [&] { return poll_until([&] { return geometry(id_).width == 320; }, std::chrono::seconds(10)); };
    ASSERT_TRUE(expanded());
    const Geometry toggle = element(".toggle-switch.on");
    // The panel covers most of the window; the idle orb alone a tenth of it.
    const auto panel_shown = [](const Shot& s) { return stray_pixels(s, {}, 0) > s.width * s.height / 2; };
    const std::optional<Shot> general = shot_showing("repaint-general" + tag, panel_shown);
    ASSERT_TRUE(general);
    program_->send_line("document.querySelector('[data-tour=tab-output]').click()");
    ASSERT_TRUE(page_reaches("document.querySelector('[data-key=\"pane:output\"]')" + settled, "output" + tag));
    const std::optional<Shot> switched = shot_showing("repaint-output" + tag, [&](const Shot& s) {
      return panel_shown(s) && differing_pixels(*general, s, toggle) > 0;
    });
    ASSERT_TRUE(switched);
    program_->send_line("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
    ASSERT_TRUE(settles_in("idle"));
    program_->send_line("document.querySelector('.satellite-gear').click()");
    ASSERT_TRUE(page_reaches("document.querySelector('[data-key=\"pane:output\"]')" + settled, "reopened" + tag));
    ASSERT_TRUE(expanded());
    const std::optional<Shot> opened = shot_showing("repaint-output-opened" + tag, panel_shown);
    ASSERT_TRUE(opened);
    EXPECT_EQ(differing_pixels(*switched, *opened, toggle), 0);

    program_->terminate();
    EXPECT_EQ(program_->wait_exit(), 0) << errors();
    program_.reset();
  }
}

TEST(WidgetStart, WithoutADisplayItSaysSoAndStops) {
  struct Case {
    const char* display;
    const char* says;
  };
  const Case cases[] = {
      {"", "no display to show the window on (DISPLAY is not set)"},
      {":4242", "cannot open the display \":4242\""},
  };
  const fs::path home = fs::temp_directory_path() / ("qv-shell-nodisplay-" + std::to_string(::getpid()));
  fs::create_directories(home);
  for (const Case& c : cases) {
    const fs::path err = home / "stderr.txt";
    Child program({kProgram.string()},
                  environment_with({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"XDG_DATA_HOME", home.string()}}), err);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(), 101);
    const std::string text = read_file(err);
    EXPECT_NE(text.find("Quintavellora: error while building Quintavellora: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace qv::shell::testing
