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
    return post(message);
  };
  Object.defineProperty(window, 'qorvHost', {
    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false,
  });
})();)JS";

// The answer as a value of the page's context, handed over as it is: as JSON text, a large answer
// (a 16 MB range of the database file) was escaped and copied here, then parsed again on the page's
// thread, about a second for one range.
JSCValue* to_js(JSCContext* js, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      JSCValue* object = jsc_value_new_object(js, nullptr, nullptr);
      for (const auto& [name, member] : value.items()) {
        JSCValue* converted = to_js(js, member);
        jsc_value_object_set_property(object, name.c_str(), converted);
        g_object_unref(converted);
      }
      return object;
    }
    case Json::value_t::array: {
      JSCValue* array = jsc_value_new_array(js, G_TYPE_NONE);
      guint index = 0;
      for (const auto& item : value) {
        JSCValue* converted = to_js(js, item);
        jsc_value_object_set_property_at_index(array, index++, converted);
        g_object_unref(converted);
      }
      return array;
    }
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* string = jsc_value_new_string_from_bytes(js, bytes);
      g_bytes_unref(bytes);
      return string;
    }
    case Json::value_t::boolean: return jsc_value_new_boolean(js, value.get<bool>() ? TRUE : FALSE);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return jsc_value_new_number(js, value.get<double>());
    default: return jsc_value_new_null(js);
  }
}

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
    JSCValue* value = nullptr;
    try {
      result = dispatch(context_, p.name, p.args);
      if (result) value = to_js(p.js, *result);
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    if (value) {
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
