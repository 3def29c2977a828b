#pragma once
// Shared inside shell/ only: the GTK and WebKitGTK pieces of the window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commands/registry.hpp"
#include "shell/app.hpp"

namespace qorv::shell {

inline constexpr const char* app_origin = "app://localhost";
inline constexpr const char* bridge_handler = "qorvHost";

// True for app://localhost and every path below it; nothing else is the application's own.
bool is_app_uri(const char* uri);

// app:// answered from the asset table with the content-security policy on every response.
void register_app_scheme(WebKitWebContext* context, const AppConfig& config);

// Keeps every frame of the view on app://localhost (about:blank/srcdoc frames inherit it).
void lock_navigation(WebKitWebView* view);

// The GTK folder picker and save dialog, modal to the window.
class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> pick_folder() override;
  std::optional<std::filesystem::path> save_file(const std::string& default_name, const std::string& filter_name,
                                                 const std::string& filter_ext) override;

 private:
  GtkWindow* parent_;
};

// window.qorvHost.invoke(name, args) → commands::dispatch, one command at a time in arrival order.
class Bridge {
 public:
  Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandContext context);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  struct Pending {
    std::string text;  // the request as sent, until it is parsed
    std::string name;
    Json args;
    JSCContext* js;
    WebKitScriptMessageReply* reply;
  };
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  void drain();
  void start_beside(Pending p);
  void answer(Pending& p, const CommandResult& result);
  static void drop(Pending& p);

  WebKitUserContentManager* manager_;
  WebKitWebView* view_;
  CommandContext context_;
  std::deque<Pending> queue_;
  bool busy_ = false;
  gulong handler_id_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread worker_;
};

// The script that defines window.qorvHost at document start in every app:// frame.
WebKitUserScript* bridge_user_script();

// With a print folder: tickets are printed silently as PDFs instead of through the print dialog.
void enable_silent_printing(WebKitWebView* view, const std::filesystem::path& folder);

// print_ticket's printer: to the named printer, or into the --print-to folder when there is one.
std::unique_ptr<TicketPrinter> make_ticket_printer(WebKitWebView* page, std::optional<std::filesystem::path> print_to);

}  // namespace qorv::shell
