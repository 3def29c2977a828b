// Printing without a dialog. Every ticket is laid out as a PDF on roll paper by an offscreen view (a
// silent print of the page's view prints its main frame), then either kept as DIR/<ticket number>.pdf
// (--print-to DIR) or handed to a printer of the print service. One view lays the tickets out one
// after another and is kept while tickets come: a view per ticket started a web process per ticket,
// which on a two-core counter PC took a core from the window around every sale.
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <optional>
#include <regex>
#include <thread>

#include "commands/bridge_request.hpp"
#include "printing/cups_client.hpp"
#include "shell/shell.hpp"
#include "support/files.hpp"

namespace qorv::shell {

namespace {

constexpr double roll_width_mm = 50.8;
constexpr double min_length_mm = 30;
constexpr double page_width_mm = 80, page_length_mm = 297;  // the counter page's own print rules
constexpr double px_per_mm = 96.0 / 25.4;

// The counter prints from a hidden frame marked with data-qorv-print-frame and data-ticket-number.
// The frame's print() is replaced before it is called, so the host gets the frame's own document
// (with its doctype, or the offscreen view would lay the ticket out in quirks mode)
// (WebKit's print signal carries no frame, and is not raised at all for a view under automation).
constexpr const char* print_hook_source = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.qorvPrint;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const hook = (frame) => {
    const win = frame.contentWindow;
    if (!win) return;
    Object.defineProperty(win, 'print', {
      configurable: true,
      value: () => {
        const doc = frame.contentDocument;
        if (!doc || !doc.documentElement) return;
        post(JSON.stringify({ number: frame.getAttribute('data-ticket-number') || '', html: (doc.doctype ? '<!DOCTYPE html>' : '') + doc.documentElement.outerHTML }));
      },
    });
  };
  const scan = (node) => {
    if (node instanceof HTMLIFrameElement && node.hasAttribute('data-qorv-print-frame')) hook(node);
    else if (node.querySelectorAll) node.querySelectorAll('iframe[data-qorv-print-frame]').forEach(hook);
  };
  new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach(scan)))
    .observe(document, { childList: true, subtree: true });
})();)JS";

// The page length: the document's height under its own print rules (applied on screen for the measure).
constexpr const char* measure_script = R"JS((() => {
  for (const sheet of document.styleSheets) {
    let rules;
    try { rules = sheet.cssRules; } catch { continue; }
    for (const rule of rules)
      if (rule instanceof CSSMediaRule && /\bprint\b/.test(rule.media.mediaText)) rule.media.appendMedium('screen');
  }
  return document.documentElement.scrollHeight;
})())JS";

// How long a printer may take over a ticket; one still unprinted then is cancelled and reported.
constexpr auto printer_watch = std::chrono::seconds(120);

// How long the layout view outlives the last ticket: a queue at the counter keeps it, and a counter at
// rest gives its web process's memory back (some 100 MB).
constexpr guint layout_view_idle_seconds = 20;

struct PrintJob {
  std::filesystem::path folder;  // --print-to folder, or a private one for a printer's PDF
  std::string name;              // file name without extension
  std::string html;
  WebKitWebView* page = nullptr;  // told when the ticket could not be written
  bool queued = false;            // laid out by the shared view: the next job starts when it ends
  WebKitWebView* view = nullptr;
  unsigned serial = 0;
  std::string number{};   // as the page gave it, for its notice
  std::string printer{};  // empty: the PDF is the result
  double width_mm = roll_width_mm;
  double length_mm = min_length_mm;
};

// The number comes from the page; it may only name a file inside the folder.
std::string safe_file_stem(const std::string& number) {
  static const std::regex allowed("[A-Za-z0-9][A-Za-z0-9_-]{0,63}");
  if (std::regex_match(number, allowed)) return number;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return (number.empty() ? "page-" : "ticket-") + std::to_string(ms.count());
}

// Each job has its own partial file, so two tickets of the same number never share one.
std::filesystem::path partial_path(const PrintJob& job) {
  return job.folder / ("." + job.name + "." + std::to_string(job.serial) + ".pdf.part");
}

// A ticket that was not written is said on standard error and to the page (an event it can show,
// and its console), never passed over in silence.
void tell_page(WebKitWebView* page, const Json& detail) {
  if (!page) return;
  const std::string text = detail.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string script = "window.dispatchEvent(new CustomEvent('qorv-print-failed', {detail: " + text +
                             "})); console.error('[print] The ticket could not be written:', " + text + ");";
  webkit_web_view_evaluate_javascript(page, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void report_failure(const PrintJob& job, const std::string& reason) {
  if (!job.printer.empty()) {
    std::cerr << "qorv-entry: ticket " << job.number << " was not printed on " << job.printer << ": " << reason
              << std::endl;
    tell_page(job.page, {{"number", job.number}, {"printer", job.printer}, {"error", reason}});
    return;
  }
  std::cerr << "qorv-entry: ticket " << job.name << " was not written to " << job.folder.string() << ": " << reason
            << std::endl;
  tell_page(job.page, {{"number", job.name}, {"folder", job.folder.string()}, {"error", reason}});
}

// The print service is asked on a thread of its own, so the window never waits for a printer; a
// failure comes back to the window's thread for the page.
void send_to_printer(PrintJob* job) {
  struct Sent {
    explicit Sent(const PrintJob& copied) : job(copied) {}
    PrintJob job;
    std::string failure;
  };
  auto* sent = new Sent(*job);
  sent->job.view = nullptr;
  if (sent->job.page) g_object_ref(sent->job.page);
  std::thread([sent] {
    const auto pdf = partial_path(sent->job);
    auto failure = printing::print_pdf(sent->job.printer, pdf, "Ticket " + sent->job.number, sent->job.width_mm,
                                       sent->job.length_mm, printer_watch);
    std::error_code ec;
    std::filesystem::remove_all(sent->job.folder, ec);
    sent->failure = failure.value_or("");
    g_idle_add(
        +[](gpointer data) {
          auto* s = static_cast<Sent*>(data);
          if (!s->failure.empty()) report_failure(s->job, s->failure);
          if (s->job.page) g_object_unref(s->job.page);
          delete s;
          return G_SOURCE_REMOVE;
        },
        sent);
  }).detach();
}

void layout_next();

void finish_job(PrintJob* job, std::optional<std::string> failure) {
  if (!failure && !job->printer.empty()) {
    send_to_printer(job);
  } else if (!failure) {
    // A ticket of the same number (numbering restarts, reprints) gets a suffix, never the old file's place.
    auto published = publish_unreplaced(partial_path(*job), job->folder, job->name, "pdf");
    if (!published) failure = published.error();
  } else {
    std::error_code ec;
    if (job->printer.empty()) std::filesystem::remove(partial_path(*job), ec);
    else std::filesystem::remove_all(job->folder, ec);
  }
  if (failure) report_failure(*job, *failure);
  const bool queued = job->queued;
  delete job;
  // The operation is still emitting from the view: the next ticket loads once the signal is over.
  if (queued)
    g_idle_add(
        +[](gpointer) { return layout_next(), G_SOURCE_REMOVE; }, nullptr);
}

void print_loaded(PrintJob* job, double width_mm, double length_mm) {
  job->length_mm = length_mm;
  std::error_code ec;
  std::filesystem::create_directories(job->folder, ec);
  if (ec || !std::filesystem::is_directory(job->folder, ec)) {
    finish_job(job, ec ? ec.message() : std::string("not a folder"));
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(partial_path(*job).c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);

  GtkPaperSize* paper = gtk_paper_size_new_custom("qorv-roll", "Roll", width_mm, length_mm, GTK_UNIT_MM);
  GtkPageSetup* page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(page, paper);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin})
    set(page, 0, GTK_UNIT_MM);

  WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page);
  // "failed" comes before "finished"; the file counts only when the operation finished cleanly.
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation* op, GError* error, gpointer) {
                     g_object_set_data_full(G_OBJECT(op), "qorv-failed",
                                            g_strdup(error && error->message ? error->message : "printing failed"),
                                            g_free);
                   }),
                   nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, PrintJob* j) {
                     const auto* failed = static_cast<const char*>(g_object_get_data(G_OBJECT(op), "qorv-failed"));
                     finish_job(j, failed ? std::optional<std::string>(failed) : std::nullopt);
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
  print_loaded(job, job->width_mm, std::max(min_length_mm, std::ceil(height_px / px_per_mm) + 10));
}

void on_ticket_loaded(WebKitWebView* view, WebKitLoadEvent event, PrintJob* job) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_data(view, job);
  webkit_web_view_evaluate_javascript(view, measure_script, -1, nullptr, nullptr, nullptr, measure_and_print, job);
}

struct SilentPrinter {
  WebKitWebView* page;
  std::filesystem::path folder;
};

unsigned next_serial() {
  static unsigned serial = 0;
  return ++serial;
}

// The offscreen view that lays tickets out, its waiting jobs and the job it is on.
struct LayoutQueue {
  GtkWidget* offscreen = nullptr;
  WebKitWebView* view = nullptr;
  std::deque<PrintJob*> waiting;
  PrintJob* current = nullptr;
  guint idle_timer = 0;
};

LayoutQueue& layout_queue() {
  static LayoutQueue queue;
  return queue;
}

void let_layout_view_go() {
  auto& queue = layout_queue();
  queue.idle_timer = 0;
  if (queue.current || !queue.waiting.empty() || !queue.offscreen) return;
  gtk_widget_destroy(queue.offscreen);
  queue.offscreen = nullptr;
  queue.view = nullptr;
}

WebKitWebView* layout_view(WebKitWebView* page) {
  auto& queue = layout_queue();
  if (queue.view) return queue.view;
  queue.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(page), nullptr));
  queue.offscreen = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(queue.offscreen), GTK_WIDGET(queue.view));
  gtk_widget_show_all(queue.offscreen);
  lock_navigation(queue.view);
  return queue.view;
}

// Loads the next waiting ticket into the layout view; the rest follows the load.
void layout_next() {
  auto& queue = layout_queue();
  queue.current = nullptr;
  if (queue.idle_timer) g_source_remove(queue.idle_timer);
  queue.idle_timer = 0;
  if (queue.waiting.empty()) {
    queue.idle_timer = g_timeout_add_seconds(
        layout_view_idle_seconds,
        +[](gpointer) {
          let_layout_view_go();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return;
  }
  PrintJob* job = queue.waiting.front();
  queue.waiting.pop_front();
  queue.current = job;
  job->view = layout_view(job->page);
  // Short, so the document's own height decides the page length.
  gtk_window_resize(GTK_WINDOW(queue.offscreen), static_cast<int>(std::lround(job->width_mm * px_per_mm)), 50);
  g_signal_connect(job->view, "load-changed", G_CALLBACK(on_ticket_loaded), job);
  const std::string base = std::string(app_origin) + "/";
  webkit_web_view_load_html(job->view, job->html.c_str(), base.c_str());
}

// Queues the document for the layout view; the job's folder must be set.
void start_job(PrintJob* job) {
  job->serial = next_serial();
  job->queued = true;
  auto& queue = layout_queue();
  queue.waiting.push_back(job);
  if (!queue.current) layout_next();
}

void on_ticket_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* printer = static_cast<SilentPrinter*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!is_app_uri(webkit_web_view_get_uri(printer->page)) || !jsc_value_is_string(message)) return;
  char* text = jsc_value_to_string(message);
  const bool bounded = check_json_bounds(text).has_value();
  Json ticket = bounded ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  if (!ticket.is_object() || !ticket["html"].is_string() || !ticket["number"].is_string()) return;
  start_job(new PrintJob{printer->folder, safe_file_stem(ticket["number"].get<std::string>()),
                         ticket["html"].get<std::string>(), printer->page});
}

// Any other print (the page itself) goes to a file too, never to the dialog.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer data) {
  auto* printer = static_cast<SilentPrinter*>(data);
  auto* job = new PrintJob{printer->folder, safe_file_stem(""), {}, view};
  job->serial = next_serial();
  job->view = view;
  print_loaded(job, page_width_mm, page_length_mm);
  return TRUE;
}

class WindowTicketPrinter final : public TicketPrinter {
 public:
  WindowTicketPrinter(WebKitWebView* page, std::optional<std::filesystem::path> print_to)
      : page_(page), print_to_(std::move(print_to)) {}

  void print(TicketPrintRequest request) override {
    auto* job = new PrintJob{{}, safe_file_stem(request.number), std::move(request.html), page_};
    job->number = request.number;
    job->width_mm = request.paper_width_mm;
    if (print_to_) {
      // Tests and kiosks that asked for PDFs get them here too, whatever printer the settings name.
      job->folder = *print_to_;
    } else {
      job->printer = request.printer;
      gchar* dir = g_dir_make_tmp("qorv-ticket-XXXXXX", nullptr);
      if (!dir) {
        report_failure(*job, "no temporary folder for the ticket");
        delete job;
        return;
      }
      job->folder = dir;
      g_free(dir);
    }
    start_job(job);
  }

 private:
  WebKitWebView* page_;
  std::optional<std::filesystem::path> print_to_;
};

}  // namespace

std::unique_ptr<TicketPrinter> make_ticket_printer(WebKitWebView* page, std::optional<std::filesystem::path> print_to) {
  return std::make_unique<WindowTicketPrinter>(page, std::move(print_to));
}

void enable_silent_printing(WebKitWebView* view, const std::filesystem::path& folder) {
  auto* printer = new SilentPrinter{view, folder};
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "qorvPrint");
  g_signal_connect(content, "script-message-received::qorvPrint", G_CALLBACK(on_ticket_message), printer);
  static const char* const allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* hook = webkit_user_script_new(print_hook_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, hook);
  webkit_user_script_unref(hook);
  g_signal_connect_data(
      view, "print", G_CALLBACK(on_print), printer,
      [](gpointer p, GClosure*) { delete static_cast<SilentPrinter*>(p); }, GConnectFlags(0));
}

}  // namespace qorv::shell
