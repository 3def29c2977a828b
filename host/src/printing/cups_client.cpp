#include "printing/cups_client.hpp"

#include <cups/cups.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "commands/printers.hpp"

namespace qorv::printing {

namespace {

using namespace std::chrono_literals;

constexpr double request_timeout_s = 10;
constexpr auto poll_interval = 300ms;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppFree {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Response = std::unique_ptr<ipp_t, IppFree>;

std::string last_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : "the print service did not answer";
}

std::expected<Connection, std::string> connect() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return std::unexpected("The print service cannot be reached (" + std::string(cupsServer()) + ")");
  // A scheduler that stops answering ends the request instead of holding the caller.
  httpSetTimeout(http, request_timeout_s, nullptr, nullptr);
  return Connection(http);
}

std::string printer_uri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.c_str());
  return uri;
}

struct PrinterStatus {
  PrinterState state = PrinterState::stopped;
  std::string message;  // the printer's own reason, often empty
};

// Missing printers answer an error text of their own.
std::expected<PrinterStatus, std::string> printer_status(http_t* http, const std::string& name) {
  static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(name).c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  Response response(cupsDoRequest(http, request, "/"));
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::unexpected("Printer " + name + " is not installed");
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return std::unexpected(last_error());
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* message = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
  PrinterStatus status;
  status.state =
      printer_state_from_ipp(state ? ippGetInteger(state, 0) : 0, accepting ? ippGetBoolean(accepting, 0) : 1);
  if (message && ippGetString(message, 0, nullptr)) status.message = ippGetString(message, 0, nullptr);
  return status;
}

std::string stopped_text(const std::string& name, const PrinterStatus& status) {
  return "Printer " + name + " is stopped" + (status.message.empty() ? "" : ": " + status.message);
}

enum class JobLookup { gone, unanswered };

// A job the service no longer knows answers `gone`; a service that did not answer may still.
std::expected<int, JobLookup> job_state(http_t* http, int job_id) {
  static const char* const wanted[] = {"job-state"};
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job_id);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  Response response(cupsDoRequest(http, request, "/"));
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::unexpected(JobLookup::gone);
  ipp_attribute_t* state = response ? ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM) : nullptr;
  if (!state || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return std::unexpected(JobLookup::unanswered);
  return ippGetInteger(state, 0);
}

// The printer's job-completed events, kept by the service apart from its jobs: a service that forgets
// each job as it ends (PreserveJobHistory No) still tells a printed ticket from a dropped one. Deleting
// the printer deletes the subscription too, so a job lost with its printer finds no event.
class CompletionEvents {
 public:
  CompletionEvents(http_t* http, const std::string& printer, std::chrono::milliseconds watch)
      : http_(http), uri_(printer_uri(printer)) {
    const auto lease = std::chrono::duration_cast<std::chrono::seconds>(watch) + std::chrono::minutes(1);
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "job-completed");
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  static_cast<int>(lease.count()));
    Response response(cupsDoRequest(http_, request, "/"));
    ipp_attribute_t* id =
        response ? ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER) : nullptr;
    if (id && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) id_ = ippGetInteger(id, 0);
  }
  CompletionEvents(const CompletionEvents&) = delete;
  CompletionEvents& operator=(const CompletionEvents&) = delete;
  ~CompletionEvents() {
    if (id_ == 0) return;
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id_);
    ippDelete(cupsDoRequest(http_, request, "/"));
  }

  // The state the job ended in, when an event says so.
  std::optional<int> end_state(int job_id) const {
    if (id_ == 0) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", id_);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", 1);
    Response response(cupsDoRequest(http_, request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return std::nullopt;
    std::optional<int> found;
    int event_job = 0, event_state = 0;
    const auto flush = [&] {
      if (event_job == job_id && event_state != 0) found = event_state;
      event_job = event_state = 0;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
      const char* name = ippGetName(a);
      if (!name || ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION) {  // between events
        flush();
        continue;
      }
      const std::string_view key = name;
      if (key == "notify-job-id") event_job = ippGetInteger(a, 0);
      else if (key == "job-state") event_state = ippGetInteger(a, 0);
    }
    flush();
    return found;
  }

 private:
  http_t* http_;
  std::string uri_;
  int id_ = 0;
};

// Follows a queued job until it prints or cannot; nothing that did not print is left to print later.
class JobWatch {
 public:
  JobWatch(http_t* http, const std::string& printer, const CompletionEvents& events, int job)
      : http_(http), printer_(printer), events_(events), job_(job) {}

  std::optional<std::string> follow(std::chrono::milliseconds watch) {
    const auto end = std::chrono::steady_clock::now() + watch;
    for (;;) {
      auto state = job_state(http_, job_);
      if (state) {
        switch (*state) {
          case IPP_JSTATE_COMPLETED: return std::nullopt;
          case IPP_JSTATE_CANCELED:
          case IPP_JSTATE_ABORTED: return not_printed();
          // A held job prints whenever someone releases it, perhaps after the ticket was printed again.
          case IPP_JSTATE_HELD: return cancel("Printer " + printer_ + " held the ticket instead of printing it");
          case IPP_JSTATE_STOPPED: return cancel(not_printed());
          default: break;
        }
      } else if (state.error() == JobLookup::gone) {
        return vanished();
      }
      // A printer stopped with the ticket still queued would print it whenever it is started again.
      if (auto now = printer_status(http_, printer_); now && now->state == PrinterState::stopped) {
        return cancel(stopped_text(printer_, *now));
      }
      // The operator acts on the notice now: a ticket that came out later would be a second one.
      if (std::chrono::steady_clock::now() >= end) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(watch).count();
        return cancel("Printer " + printer_ + " had not printed the ticket after " + std::to_string(seconds) + " s");
      }
      std::this_thread::sleep_for(poll_interval);
    }
  }

 private:
  bool completed_after_all() {
    auto state = job_state(http_, job_);
    if (state) return *state == IPP_JSTATE_COMPLETED;
    return state.error() == JobLookup::gone && events_.end_state(job_) == IPP_JSTATE_COMPLETED;
  }

  // The job is cancelled before the counter hears of it; one that completed meanwhile counts as printed.
  std::optional<std::string> cancel(std::string reason) {
    if (cupsCancelJob2(http_, printer_.c_str(), job_, 0) <= IPP_STATUS_OK_CONFLICTING) return reason;
    if (completed_after_all()) return std::nullopt;
    return reason;
  }

  // Deleting a printer cancels its jobs, and may forget them at once.
  std::string not_printed() {
    if (!printer_status(http_, printer_) && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
      return "Printer " + printer_ + " was removed before it printed the ticket";
    return "Printer " + printer_ + " did not print the ticket";
  }

  std::optional<std::string> vanished() {
    const auto state = events_.end_state(job_);
    if (state == IPP_JSTATE_COMPLETED) return std::nullopt;
    return not_printed();
  }

  http_t* http_;
  const std::string& printer_;
  const CompletionEvents& events_;
  int job_;
};

}  // namespace

PrinterList list_printers() {
  auto http = connect();
  if (!http) return std::unexpected(http.error());
  static const char* const wanted[] = {"printer-name", "printer-state", "printer-is-accepting-jobs"};
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  Response response(cupsDoRequest(http->get(), request, "/"));
  std::vector<PrinterInfo> printers;
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return printers;  // none installed
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return std::unexpected(last_error());

  // The default: the user's own choice (lpoptions, LPDEST, PRINTER) before the server's.
  const char* default_name = cupsGetDefault2(http->get());
  const std::string fallback = default_name ? default_name : "";

  PrinterInfo current;
  int ipp_state = 0;
  bool accepting = true;
  auto flush = [&] {
    if (!current.name.empty()) {
      current.state = printer_state_from_ipp(ipp_state, accepting);
      current.is_default = current.name == fallback;
      printers.push_back(current);
    }
    current = PrinterInfo{};
    ipp_state = 0;
    accepting = true;
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
    const char* name = ippGetName(a);
    if (!name) {  // a separator between printers
      flush();
      continue;
    }
    const std::string key = name;
    if (key == "printer-name" && ippGetString(a, 0, nullptr)) current.name = ippGetString(a, 0, nullptr);
    else if (key == "printer-state") ipp_state = ippGetInteger(a, 0);
    else if (key == "printer-is-accepting-jobs") accepting = ippGetBoolean(a, 0);
  }
  flush();
  return printers;
}

std::optional<std::string> print_pdf(const std::string& printer, const std::filesystem::path& pdf,
                                     const std::string& title, double width_mm, double length_mm,
                                     std::chrono::milliseconds watch) {
  auto http = connect();
  if (!http) return http.error();
  auto status = printer_status(http->get(), printer);
  if (!status) return status.error();
  if (status->state == PrinterState::stopped) return stopped_text(printer, *status);

  // Without a paper size the driver would fit the strip onto its default sheet.
  char media[64];
  const int written = std::snprintf(media, sizeof media, "Custom.%.0fx%.0fmm", width_mm, std::ceil(length_mm));
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof media) {
    return "Printer " + printer + " cannot take a ticket of that size";
  }
  // Subscribed before the job exists, so its end cannot come before the subscription.
  const CompletionEvents events(http->get(), printer, watch);
  cups_option_t* options = nullptr;
  const int count = cupsAddOption("media", media, 0, &options);
  const int job = cupsPrintFile2(http->get(), printer.c_str(), pdf.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (job == 0) return "Printer " + printer + " refused the ticket: " + last_error();
  return JobWatch(http->get(), printer, events, job).follow(watch);
}

}  // namespace qorv::printing
