#include <cstring>
#include <string_view>

#include "shell/shell.hpp"

namespace qorv::shell {

namespace {

// `data` is the AppConfig pointer given to register_app_scheme, so that object must still exist at
// every request.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const AppConfig*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto found = is_app_uri(uri) ? assets::resolve(config->assets, uri) : std::nullopt;
  if (!found) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit reads the stream after this handler returns, so the body moves to the heap. The GBytes
  // points into this string without copying and deletes it with its last reference; the string
  // must not change until then.
  auto* body = new std::string(std::move(found->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  std::string mime(found->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string csp(assets::content_security_policy);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  // Holds the engine to the declared type instead of one guessed from the body.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the references made here: the response keeps the stream, and the stream the bytes,
  // for as long as they are read.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Dereferences `uri`, so the caller checks for null first. These documents take their origin from
// the page that made them.
bool is_inheriting_frame(const char* uri) {
  return *uri == 0 || std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0;
}

// Links the operator may follow out of the application go to the system's handler, never into the view.
bool is_external_handoff(const char* uri) { return g_str_has_prefix(uri, "tel:") || g_str_has_prefix(uri, "mailto:"); }

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // FALSE leaves responses to WebKit's default handling. The remaining types, navigation and new
  // window, both carry a navigation decision, which makes the cast below valid.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && (is_app_uri(uri) || is_inheriting_frame(uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Needs a user gesture, so a script cannot start a call or a mail by itself. The decision is
  // still ignored afterwards, which leaves the page where it was.
  if (uri && is_external_handoff(uri) && webkit_navigation_action_is_user_gesture(action)) {
    // Answers the widget itself when it sits in no window, hence the GTK_IS_WINDOW test.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin(app_origin);
  if (!u.starts_with(origin)) return false;
  u.remove_prefix(origin.size());
  // "app://localhost.evil" or "app://localhost:1" are other origins.
  return u.empty() || u.front() == '/' || u.front() == '?' || u.front() == '#';
}

// Keeps the address of `config`, not a copy, so it must outlive the context's use of the scheme.
// The cast only fits the gpointer parameter; the handler reads it as const again.
void register_app_scheme(WebKitWebContext* context, const AppConfig& config) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, const_cast<AppConfig*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

// Navigations decided before this connection are not checked, so it belongs ahead of the first
// load.
void lock_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace qorv::shell
