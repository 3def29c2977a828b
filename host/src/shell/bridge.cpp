#include <utility>

#include "commands/bridge_request.hpp"
#include "shell/shell.hpp"

namespace qorv::shell {

namespace {

// Captures the message handler before any page script runs, so a page cannot swap it underneath.
constexpr const char* bridge_source = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.qorvHost;
  if (!handler || window.qorvHost) return;
  const post = handler.postMessage.bind(handler);
  const invoke = (name, args) => {
    let message;
    try {
      message = JSON.stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(error);
    }
    return post(message).then((answer) => JSON.parse(answer));
  };
  Object.defineProperty(window, 'qorvHost', {
    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false,
  });
})();)JS";

}  // namespace

WebKitUserScript* bridge_user_script() {
  static const char* const allow[] = {"app://localhost/*", nullptr};
  return webkit_user_script_new(bridge_source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
}

Bridge::Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandContext context)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))), view_(view), context_(std::move(context)) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, bridge_handler, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
  WebKitUserScript* script = bridge_user_script();
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(manager_, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, bridge_handler);
  for (auto& p : queue_) {
    webkit_script_message_reply_unref(p.reply);
    g_object_unref(p.js);
  }
  g_object_unref(manager_);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  static_cast<Bridge*>(self)->receive(message, reply);
  return TRUE;
}

void Bridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The handler is reachable from any document in the view; only the application's own pages are answered.
  if (!is_app_uri(webkit_web_view_get_uri(view_))) {
    webkit_script_message_reply_return_error_message(reply, "The host answers only the application's own pages");
    return;
  }
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "Malformed host request");
    return;
  }
  char* text = jsc_value_to_string(message);
  auto request = parse_bridge_request(text);
  g_free(text);
  if (!request) {
    webkit_script_message_reply_return_error_message(reply, request.error().c_str());
    return;
  }
  queue_.push_back({std::move(request->name), std::move(request->args),
                    static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message))),
                    webkit_script_message_reply_ref(reply)});
  drain();
}

// A dialog command spins a nested main loop; messages that arrive meanwhile wait in the queue
// and are served afterwards by the outer call, never re-entrantly.
void Bridge::drain() {
  if (busy_) return;
  busy_ = true;
  while (!queue_.empty()) {
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    // Nothing may escape here: a throw would leave the bridge busy for good.
    CommandResult result = std::unexpected(std::string("The command failed"));
    std::string answer;
    try {
      result = dispatch(context_, p.name, p.args);
      if (result) answer = result->dump();
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    if (result) {
      JSCValue* value = jsc_value_new_string(p.js, answer.c_str());
      webkit_script_message_reply_return_value(p.reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(p.reply, result.error().c_str());
    }
    webkit_script_message_reply_unref(p.reply);
    g_object_unref(p.js);
  }
  busy_ = false;
}

}  // namespace qorv::shell
