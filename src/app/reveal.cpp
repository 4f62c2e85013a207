/*
 * Asks the desktop over D-Bus to show a file selected, and opens the parent folder by its URI when
 * that call fails. Objects, errors and strings from GLib go into smart pointers whose deleters
 * call the matching release function, so early returns need no cleanup of their own.
 */
#include "app/reveal.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "base/utf8.h"
#include "platform/desktop_words.h"

namespace qv::app {
namespace {

// The longest wait for the file manager's reply; after that the folder fallback takes over.
constexpr int kDbusTimeoutMs = 3000;

struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GCharFree {
  void operator()(gchar* text) const { g_free(text); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GCharFree>;

GCharPtr uri_of(const std::filesystem::path& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  return GCharPtr(g_file_get_uri(file.get()));
}

bool show_items(const std::filesystem::path& path) {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  const GCharPtr uri = uri_of(path);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.get());
  // GLib requires the error slot to be null before each call; error already owns the earlier
  // value.
  raw = nullptr;
  // (ass) is an array of URIs and a startup id, left empty here; the call consumes the floating
  // variant, so only the reply needs releasing.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

void reveal_in_explorer(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "Cannot reveal non-existent path: %s\n", base::decode_utf8_lossy(path.native()).c_str());
    return;
  }
  if (show_items(path)) return;
  // A bare a.txt has an empty parent; made absolute from /home/u first, it yields /home/u.
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  const GCharPtr folder = uri_of(absolute.parent_path());
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(folder.get(), nullptr, &raw)) {
    const GErrorPtr error(raw);
    const std::string_view place = platform::desktop_words().reveal_place;
    std::fprintf(stderr, "Failed to reveal file in %.*s: %s\n", static_cast<int>(place.size()), place.data(),
                 error ? error->message : "unknown error");
  }
}

base::Result<void> open_uri_in_browser(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return base::ok();
  const GErrorPtr error(raw);
  return base::fail(error ? error->message : "unknown error");
}

}  // namespace qv::app
