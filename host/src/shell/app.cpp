#include "shell/app.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include "commands/data_files.hpp"
#include "commands/db_save_stream.hpp"
#include "platform/single_instance.hpp"
#include "printing/cups_client.hpp"
#include "shell/shell.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace qorv::shell {

namespace {

constexpr int exit_fatal = 101;

struct App {
  const AppConfig* config = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  bool view_handed_to_automation = false;
  bool closing = false;     // the page is putting its last changes on disk
  guint close_timeout = 0;  // closes anyway should the page not answer
};

// --- Standard menu: editing goes to the web view, window items to the window. ---

void edit(WebKitWebView* view, const char* command) { webkit_web_view_execute_editing_command(view, command); }

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback on_activate, gpointer data, guint key = 0,
                    GdkModifierType mods = GdkModifierType(0), GtkAccelGroup* accel = nullptr) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect_swapped(item, "activate", on_activate, data);
  if (key && accel) {
    gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  } else if (key) {
    // Shown only: the web view handles its own editing keys.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

GtkWidget* build_menu_bar(App* app, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  auto submenu = [&](const char* label) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
  };
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  GtkWidget* edit_menu = submenu("_Edit");
  add_item(edit_menu, "_Undo", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_UNDO); }), app, GDK_KEY_z,
           ctrl);
  add_item(edit_menu, "_Redo", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_REDO); }), app, GDK_KEY_z,
           ctrl_shift);
  add_separator(edit_menu);
  add_item(edit_menu, "Cu_t", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_CUT); }), app, GDK_KEY_x,
           ctrl);
  add_item(edit_menu, "_Copy", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_COPY); }), app, GDK_KEY_c,
           ctrl);
  add_item(edit_menu, "_Paste", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_PASTE); }), app,
           GDK_KEY_v, ctrl);
  add_separator(edit_menu);
  add_item(edit_menu, "Select _All", G_CALLBACK(+[](App* a) { edit(a->view, WEBKIT_EDITING_COMMAND_SELECT_ALL); }), app,
           GDK_KEY_a, ctrl);

  GtkWidget* window_menu = submenu("_Window");
  add_item(window_menu, "_Minimize", G_CALLBACK(+[](App* a) { gtk_window_iconify(GTK_WINDOW(a->window)); }), app,
           GDK_KEY_m, ctrl, accel);
  add_item(window_menu, "Toggle _Full Screen", G_CALLBACK(+[](App* a) {
             if (a->fullscreen) gtk_window_unfullscreen(GTK_WINDOW(a->window));
             else gtk_window_fullscreen(GTK_WINDOW(a->window));
           }),
           app, GDK_KEY_F11, GdkModifierType(0), accel);
  add_separator(window_menu);
  add_item(window_menu, "_Close Window", G_CALLBACK(+[](App* a) { gtk_window_close(GTK_WINDOW(a->window)); }), app,
           GDK_KEY_w, ctrl, accel);
  return bar;
}

// --- Web view ---

std::filesystem::path webview_data_dir(const AppConfig& config) {
  return std::filesystem::path(g_get_user_data_dir()) / config.app_identifier / "webview";
}

WebKitWebContext* create_context(const AppConfig& config) {
  // Records live in the view's IndexedDB: persistent storage in a folder of our own, with room to grow.
  gchar* data_dir = g_strdup(webview_data_dir(config).c_str());
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), config.app_identifier.c_str(), "webview", nullptr);
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir, "base-cache-directory", cache_dir,
                   "origin-storage-ratio", 0.5, "total-storage-ratio", 0.8, nullptr));
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context, config);
  return context;
}

WebKitSettings* create_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Drawn on the CPU: many counter PCs have no GPU, and composited through software GL the view
  // compiled shaders whenever something new showed (the counter drawn after start-up, painted
  // 2-6 s later) and held 150 MB more. The pages are flat and small; the CPU draws them in time.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// A ticket that cannot be printed is shown in a window of its own (window.open from the page).
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer data);

void attach_popup_handlers(WebKitWebView* view, App* app) {
  lock_navigation(view);
  g_signal_connect(view, "create", G_CALLBACK(on_create), app);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                   }),
                   nullptr);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
  auto* app = static_cast<App*>(data);
  auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  attach_popup_handlers(popup, app);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer d) {
                     auto* a = static_cast<App*>(d);
                     GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                     gtk_window_set_title(GTK_WINDOW(window), a->config->window.title.c_str());
                     gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(a->window));
                     gtk_window_set_default_size(GTK_WINDOW(window), 400, 700);
                     gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v));
                     gtk_widget_show_all(window);
                   }),
                   app);
  return GTK_WIDGET(popup);
}

// --- Automation: WebKitWebDriver drives the application's own window. ---

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, App* app) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config->product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // A version that does not parse (or only in part) leaves the rest at zero.
  (void)std::sscanf(app->config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, App* a) -> WebKitWebView* {
                     if (a->view_handed_to_automation || !a->view) return nullptr;
                     a->view_handed_to_automation = true;
                     return a->view;
                   }),
                   app);
}

// --- Closing: the page writes what it still holds before the window goes. ---

constexpr guint close_wait_seconds = 20;

void finish_close(App* app) {
  if (app->close_timeout) g_source_remove(app->close_timeout);
  app->close_timeout = 0;
  if (app->window) gtk_widget_destroy(app->window);
}

gboolean on_delete(GtkWidget*, GdkEvent*, App* app) {
  if (app->closing || !app->view) return TRUE;
  app->closing = true;
  // No input lands while the page writes: a ticket confirmed now could not be kept.
  gtk_widget_set_sensitive(app->window, FALSE);
  webkit_web_view_call_async_javascript_function(
      app->view, "if (typeof window.qorv_prepare_close === 'function') await window.qorv_prepare_close();", -1, nullptr,
      nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        if (error) {
          (void)std::fprintf(stderr, "qorv-entry: the page could not finish writing before closing: %s\n",
                             error->message);
          g_error_free(error);
        }
        finish_close(static_cast<App*>(data));
      },
      app);
  app->close_timeout = g_timeout_add_seconds(
      close_wait_seconds,
      +[](gpointer data) -> gboolean {
        auto* a = static_cast<App*>(data);
        a->close_timeout = 0;
        (void)std::fprintf(stderr, "qorv-entry: the page did not finish writing within %u s; closing\n",
                           close_wait_seconds);
        finish_close(a);
        return G_SOURCE_REMOVE;
      },
      app);
  return TRUE;
}

void build_window(App* app, const AppConfig& config, WebKitWebContext* context) {
  const WindowConfig& w = config.window;
  app->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(app->window);
  gtk_widget_set_name(app->window, w.label.c_str());
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  g_signal_connect(app->window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, App* a) {
                     a->fullscreen = e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                     return FALSE;
                   }),
                   app);
  g_signal_connect(app->window, "delete-event", G_CALLBACK(on_delete), app);
  g_signal_connect(app->window, "destroy", G_CALLBACK(+[](GtkWidget*, App* a) {
                     a->window = nullptr;
                     gtk_main_quit();
                   }),
                   app);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = create_settings();
  app->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content, "is-controlled-by-automation",
                                           config.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  attach_popup_handlers(app->view, app);
  // A crashed web process leaves a blank window; start the page again (the records are in storage).
  g_signal_connect(
      app->view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) { webkit_web_view_reload(v); }),
      nullptr);
  if (config.print_to) enable_silent_printing(app->view, *config.print_to);

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(app, accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(app->view), TRUE, TRUE, 0);
  g_object_unref(accel);
  gtk_container_add(GTK_CONTAINER(window), box);
}

// --- One running copy: a later start brings this window to the front and ends. ---

void bring_to_front(App* app) {
  GtkWindow* window = GTK_WINDOW(app->window);
  gtk_window_deiconify(window);
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // Window managers weigh focus requests by their time; "now" is later than the last user action.
  GdkWindow* gdk_window = gtk_widget_get_window(app->window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(window, time);
}

guint serve_later_starts(PrimaryInstance& primary, App* app) {
  struct Watch {
    PrimaryInstance* primary;
    App* app;
  };
  return g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, primary.listen_fd(), G_IO_IN,
      +[](gint, GIOCondition, gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        w->primary->serve_waiting([w] { bring_to_front(w->app); });
        return G_SOURCE_CONTINUE;
      },
      new Watch{&primary, app}, +[](gpointer data) { delete static_cast<Watch*>(data); });
}

}  // namespace

int run(const AppConfig& config) {
  g_set_prgname("qorv-entry");
  g_set_application_name(config.product_name.c_str());
  // Two windows over one store would each keep their own copy of the records; the second start only
  // brings the first window forward. Decided before any display or web view is opened.
  std::optional<PrimaryInstance> primary;
  if (auto claim = claim_single_instance(webview_data_dir(config)); !claim) {
    // Without the lock the start goes on (the view's storage will say what is wrong), but never
    // beside a copy that holds it.
    std::cerr << "qorv-entry: " << claim.error().text << "\n";
    if (claim.error().held_elsewhere) return 1;
  } else if (std::holds_alternative<OtherInstanceRaised>(*claim)) {
    std::cerr << "qorv-entry: already running; its window was brought to the front\n";
    return 0;
  } else {
    primary.emplace(std::move(std::get<PrimaryInstance>(*claim)));
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "running the application failed: cannot open the display\n";
    return exit_fatal;
  }
  // The pages are dark: drop-down lists, menus and the host's dialogs are drawn by GTK, and match them.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  App app;
  app.config = &config;
  WebKitWebContext* context = create_context(config);
  if (config.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  build_window(&app, config, context);
  // A session that ends, or Ctrl+C in a terminal, closes the window the usual way: nothing is lost.
  guint signal_watches[3] = {};
  int watched[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    signal_watches[i] = g_unix_signal_add(
        watched[i],
        +[](gpointer data) -> gboolean {
          auto* a = static_cast<App*>(data);
          if (a->window) gtk_window_close(GTK_WINDOW(a->window));
          return G_SOURCE_CONTINUE;
        },
        &app);
  }
  const guint instance_watch = primary ? serve_later_starts(*primary, &app) : 0;

  GtkDialogs dialogs(GTK_WINDOW(app.window));
  CommandContext commands = system_context(&dialogs);
  auto ticket_printer = make_ticket_printer(app.view, config.print_to);
  commands.ticket_printer = ticket_printer.get();
  commands.list_printers = printing::list_printers;
  auto bridge = std::make_unique<Bridge>(webkit_web_view_get_user_content_manager(app.view), app.view, commands);

  // Start-up hook: older data is copied before the page can ask for anything. Never stops the start.
  try {
    migrate_if_needed(commands);
    discard_stale_db_saves(commands);
    discard_stale_backup_temps(commands);
  } catch (...) {}

  std::string start = std::string(app_origin) + "/" + config.window.start_page;
  webkit_web_view_load_uri(app.view, start.c_str());
  gtk_widget_show_all(app.window);
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  gtk_window_present(GTK_WINDOW(app.window));

  gtk_main();
  for (guint watch : signal_watches) g_source_remove(watch);
  if (instance_watch) g_source_remove(instance_watch);
  bridge.reset();
  g_object_unref(context);
  return 0;
}

}  // namespace qorv::shell
