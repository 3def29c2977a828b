// Silent printing (--print-to DIR). WebKit's print signal carries no frame and a silent print operation
// prints the main frame, so the ticket frame's document is read from the page and printed from an
// offscreen view of its own onto 2-inch roll paper.
#include <chrono>
#include <cmath>
#include <regex>

#include "shell/shell.hpp"

namespace qorv::shell {

namespace {

constexpr double roll_width_mm = 50.8;
constexpr double min_length_mm = 60;
constexpr double px_per_mm = 96.0 / 25.4;

// The counter prints from a hidden frame marked with data-qorv-print-frame and data-ticket-number.
constexpr const char* read_ticket_script = R"JS((() => {
  const frame = document.querySelector('iframe[data-qorv-print-frame]');
  const doc = frame && frame.contentDocument;
  if (!doc || !doc.documentElement) return null;
  return JSON.stringify({ number: frame.getAttribute('data-ticket-number') || '', html: doc.documentElement.outerHTML });
})())JS";

struct PrintJob {
  std::filesystem::path folder;
  std::string name;  // file name without extension
  std::string html;
  GtkWidget* offscreen = nullptr;
  WebKitWebView* view = nullptr;
};

std::string safe_file_stem(const std::string& number) {
  // The number comes from the page; it may only name a file inside the folder.
  static const std::regex allowed("[A-Za-z0-9][A-Za-z0-9_-]{0,63}");
  if (std::regex_match(number, allowed)) return number;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return "ticket-" + std::to_string(ms.count());
}

std::filesystem::path partial_path(const PrintJob& job) { return job.folder / ("." + job.name + ".pdf.part"); }

void finish_job(PrintJob* job, bool written) {
  std::error_code ec;
  if (written) std::filesystem::rename(partial_path(*job), job->folder / (job->name + ".pdf"), ec);
  else std::filesystem::remove(partial_path(*job), ec);
  gtk_widget_destroy(job->offscreen);
  delete job;
}

void print_loaded(PrintJob* job, double length_mm) {
  std::error_code ec;
  std::filesystem::create_directories(job->folder, ec);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(partial_path(*job).c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);

  GtkPaperSize* paper = gtk_paper_size_new_custom("qorv-roll", "2 inch roll", roll_width_mm, length_mm, GTK_UNIT_MM);
  GtkPageSetup* page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(page, paper);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin})
    set(page, 0, GTK_UNIT_MM);

  WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page);
  // "failed" comes before "finished"; the file counts only when the operation finished cleanly.
  g_object_set_data(G_OBJECT(operation), "qorv-failed", GINT_TO_POINTER(0));
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation* op, GError*, gpointer) {
                     g_object_set_data(G_OBJECT(op), "qorv-failed", GINT_TO_POINTER(1));
                   }),
                   nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, PrintJob* j) {
                     bool failed = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(op), "qorv-failed"));
                     finish_job(j, !failed);
                     g_object_unref(op);
                   }),
                   job);
  webkit_print_operation_print(operation);
  gtk_paper_size_free(paper);
  g_object_unref(page);
  g_object_unref(settings);
}

void measure_and_print(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  double height_px = 0;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    if (jsc_value_is_number(value)) height_px = jsc_value_to_double(value);
    g_object_unref(value);
  }
  print_loaded(job, std::max(min_length_mm, std::ceil(height_px / px_per_mm) + 10));
}

void on_ticket_loaded(WebKitWebView* view, WebKitLoadEvent event, PrintJob* job) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_data(view, job);
  webkit_web_view_evaluate_javascript(view, "document.documentElement.scrollHeight", -1, nullptr, nullptr, nullptr,
                                      measure_and_print, job);
}

void on_ticket_read(GObject* source, GAsyncResult* result, gpointer data) {
  const auto* folder = static_cast<const std::filesystem::path*>(data);
  auto* page = WEBKIT_WEB_VIEW(source);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(page, result, nullptr);
  if (!value) return;
  Json ticket;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    ticket = Json::parse(text, nullptr, false);
    g_free(text);
  }
  g_object_unref(value);
  if (!ticket.is_object() || !ticket["html"].is_string()) return;  // not a ticket: nothing to print

  auto* job = new PrintJob{*folder, safe_file_stem(ticket.value("number", std::string())),
                           ticket["html"].get<std::string>()};
  job->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(page),
                                           nullptr));
  job->offscreen = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(job->offscreen), static_cast<int>(std::lround(roll_width_mm * px_per_mm)), 600);
  gtk_container_add(GTK_CONTAINER(job->offscreen), GTK_WIDGET(job->view));
  gtk_widget_show_all(job->offscreen);
  lock_navigation(job->view);
  g_signal_connect(job->view, "load-changed", G_CALLBACK(on_ticket_loaded), job);
  std::string base = std::string(app_origin) + "/";
  webkit_web_view_load_html(job->view, job->html.c_str(), base.c_str());
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer folder) {
  webkit_web_view_evaluate_javascript(view, read_ticket_script, -1, nullptr, nullptr, nullptr, on_ticket_read, folder);
  return TRUE;  // never the dialog in this mode
}

}  // namespace

void enable_silent_printing(WebKitWebView* view, const std::filesystem::path& folder) {
  auto* kept = new std::filesystem::path(folder);
  g_signal_connect_data(view, "print", G_CALLBACK(on_print), kept,
                        [](gpointer p, GClosure*) { delete static_cast<std::filesystem::path*>(p); },
                        GConnectFlags(0));
}

}  // namespace qorv::shell
