#include "desktop/page_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "desktop/gobject_ptr.hpp"
#include "desktop/page_request.hpp"
#include "util/constants.hpp"

namespace vlz::desktop {
namespace {

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// The request URL's path as sent, still percent-encoded.
std::string encoded_path(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::unique_ptr<GUri, GUriUnref> parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr));
  return parsed ? std::string(g_uri_get_path(parsed.get())) : std::string();
}

GInputStream* stream_over(std::string body) {
  auto* owner = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);  // the stream holds its own reference
  return stream;
}

void answer(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& table = *static_cast<const WindowAssetTable*>(user_data);
  auto page = resolve_page_request(table, encoded_path(request));
  if (!page) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the window has no index.html"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const std::string content_type(page->content_type);
  const auto size = static_cast<gint64>(page->body.size());
  GObjectPtr<GInputStream> stream(stream_over(std::move(page->body)));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // Once a response has headers, WebKit reads its type from them: without Content-Type among them
  // its nosniff check refuses every script of the page without a word. So the type always goes
  // into the headers as well, and the policy goes with HTML pages only.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (page->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", page->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const WindowAssetTable& table) {
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), &answer,
                                         new WindowAssetTable(table),
                                         [](gpointer p) { delete static_cast<WindowAssetTable*>(p); });
}

}  // namespace vlz::desktop
