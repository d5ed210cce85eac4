#include "shell/gtk/scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "shell/assets/assets.h"
#include "shell/protocol.h"

namespace kx::shell::gtk {

namespace {

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, code, "%s: %s", what, webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  // Other hosts under our scheme are not the page and get nothing.
  if (!is_page_uri(webkit_uri_scheme_request_get_uri(request)))
    return refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not the page's origin");
  auto asset = load_asset(webkit_uri_scheme_request_get_path(request));
  if (!asset)
    return refuse(request, asset.error() == AssetError::not_found ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_INVALID_DATA,
                  "no such page file");

  const auto size = static_cast<gint64>(asset->bytes.size());
  auto* owned = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const std::string type(asset->content_type);
  // The type must be in the headers too: with nosniff and no Content-Type
  // header, WebKit refuses the style sheet.
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
}

}  // namespace kx::shell::gtk
