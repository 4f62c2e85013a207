/*
 * Serves the page's assets from memory and the custom icon from disk. Registration hands both
 * handlers the same configuration as a bare pointer, so it is read at each request. Each handler
 * ends its request once, either with a stream and its headers or with a not-found error.
 */
#include "shell/schemes.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "shell/assets.h"
#include "ui/app_config.h"

namespace qv::shell {
namespace {

// WebKit does not take over the error, so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The caller keeps its own reference to the stream and drops it afterwards. Without a policy, as
// for the icon, that header is left out.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const char* mime,
            const std::string* csp) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Keeps the answer out of the cache, so that a changed icon is read anew.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (csp != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeConfig*>(data);
  const auto path = app_asset_path(webkit_uri_scheme_request_get_uri(request));
  const auto asset = path ? scheme->assets(*path) : std::nullopt;
  if (!asset) return finish_not_found(request, "no such asset");
  // Copies the bytes, because WebKit may read the stream after this handler has returned and the
  // asset is gone.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(asset->bytes.size()), asset->mime.c_str(), &scheme->csp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The address only decides whether the request is allowed. The file name comes from the
// configuration, so no part of the address reaches the disk path.
void on_icon_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeConfig*>(data);
  if (!is_icon_uri(webkit_uri_scheme_request_get_uri(request))) return finish_not_found(request, "outside the icon scope");
  const auto folder = platform::app_data_folder();
  if (!folder) return finish_not_found(request, "no application data folder");
  const std::filesystem::path file = *folder / scheme->icon_file;
  // The icon picker writes this file in place; a link put there is not followed.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return finish_not_found(request, "no custom icon");
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file tested is the file served. A folder
  // can be opened for reading too and is refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return finish_not_found(request, "no custom icon");
  }
  // TRUE makes the stream the descriptor's owner, so it is closed with the stream and not by hand.
  GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
  finish(request, stream, st.st_size, "image/png", nullptr);
  g_object_unref(stream);
}

}  // namespace

void register_schemes(WebKitWebContext* context, const SchemeConfig& config) {
  // The cast only fits the C callback's data pointer; both handlers read the configuration as
  // const.
  auto* data = const_cast<SchemeConfig*>(&config);
  const std::string app_scheme(ui::kAppScheme);
  const std::string icon_scheme(ui::kIconScheme);
  webkit_web_context_register_uri_scheme(context, app_scheme.c_str(), on_app_request, data, nullptr);
  webkit_web_context_register_uri_scheme(context, icon_scheme.c_str(), on_icon_request, data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());
  // Without this the icon would count as mixed content on the app's page, which is itself secure.
  webkit_security_manager_register_uri_scheme_as_secure(security, icon_scheme.c_str());
}

}  // namespace qv::shell
