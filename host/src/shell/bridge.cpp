#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // A command still running elsewhere finishes first; its answer, posted to a loop that no longer
  // runs for this bridge, is dropped.
  *alive_ = false;
  if (worker_.joinable()) worker_.join();
  for (auto& p : queue_) drop(p);
  g_object_unref(manager_);
}

void Bridge::drop(Pending& p) {
  webkit_script_message_reply_unref(p.reply);
  g_object_unref(p.js);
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
  Pending p{text,
            {},
            {},
            static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message))),
            webkit_script_message_reply_ref(reply)};
  g_free(text);
  queue_.push_back(std::move(p));
  drain();
}

namespace {

// Commands that only read and write files: run beside the window's loop, which must stay free to
// present the page's frames (a 16 MB piece of the database file held them back for half a second).
bool runs_beside_the_window(const std::string& name) {
  static constexpr std::string_view names[] = {"save_db",        "load_db",       "begin_db_save", "append_db_save",
                                               "commit_db_save", "abort_db_save", "load_db_range"};
  return std::ranges::find(names, name) != std::end(names);
}

CommandResult run_guarded(const CommandContext& context, const std::string& name, const Json& args) {
  try {
    return dispatch(context, name, args);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

// Parsed, and run where `runs_beside_the_window` allows, on a thread of its own; answered here.
// Commands still run one at a time in arrival order: the next waits until this one is answered.
void Bridge::start_beside(Pending p) {
  if (worker_.joinable()) worker_.join();  // ended already: it posted its answer
  struct Done {
    Bridge* bridge;
    std::shared_ptr<bool> alive;
    Pending p;
    std::optional<CommandResult> result;  // empty: parsed only, to run on the window's loop
  };
  auto* done = new Done{this, alive_, std::move(p), std::nullopt};
  worker_ = std::thread([done] {
    auto request = parse_bridge_request(done->p.text);
    // A refused piece of a streamed save ends that save, as a refusal in dispatch does.
    if (!request) refuse_bridge_request(done->bridge->context_, done->p.text);
    done->p.text = std::string();
    if (!request) {
      done->result = std::unexpected(request.error());
    } else {
      done->p.name = std::move(request->name);
      done->p.args = std::move(request->args);
      if (runs_beside_the_window(done->p.name))
        done->result = run_guarded(done->bridge->context_, done->p.name, done->p.args);
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          std::unique_ptr<Done> d(static_cast<Done*>(data));
          if (!*d->alive) {  // the bridge is gone: nobody waits for the answer
            drop(d->p);
            return G_SOURCE_REMOVE;
          }
          Bridge* bridge = d->bridge;
          if (!d->result) d->result = run_guarded(bridge->context_, d->p.name, d->p.args);
          bridge->answer(d->p, *d->result);
          bridge->busy_ = false;
          bridge->drain();
          return G_SOURCE_REMOVE;
        },
        done, nullptr);
  });
}

void Bridge::answer(Pending& p, const CommandResult& result) {
  JSCValue* value = nullptr;
  std::string error = result ? std::string() : result.error();
  if (result) {
    try {
      value = to_js(p.js, *result);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (value) {
    webkit_script_message_reply_return_value(p.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(p.reply, error.c_str());
  }
  drop(p);
}

// A dialog command spins a nested main loop; messages that arrive meanwhile wait in the queue
// and are served afterwards by the outer call, never re-entrantly.
void Bridge::drain() {
  if (busy_ || queue_.empty()) return;
  busy_ = true;
  Pending p = std::move(queue_.front());
  queue_.pop_front();
  start_beside(std::move(p));
}

}  // namespace qorv::shell
