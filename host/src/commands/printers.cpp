/*
 * Checks and answers the page's printer commands, with the print service reached through the
 * context. Listing turns the context's printer records into a JSON array, or passes its error text
 * on. Printing tests the arguments in turn, stops at the first bad one, then hands the job over
 * and answers null, which says nothing yet about the paper.
 */
#include "commands/printers.hpp"

#include "support/utf8.hpp"

namespace qorv {

PrinterState printer_state_from_ipp(int ipp_state, bool accepting_jobs) {
  // Tested before the state, so an idle printer (3) that takes no jobs reads as stopped.
  if (!accepting_jobs) return PrinterState::stopped;
  switch (ipp_state) {
    case 3: return PrinterState::idle;
    case 4: return PrinterState::printing;
    default: return PrinterState::stopped;
  }
}

const char* printer_state_name(PrinterState state) {
  switch (state) {
    case PrinterState::idle: return "idle";
    case PrinterState::printing: return "printing";
    case PrinterState::stopped: break;
  }
  return "stopped";
}

bool valid_printer_name(std::string_view name) {
  // The UTF-8 check must come first: it guarantees that a 0xc2 byte has a continuation byte after
  // it, so reading name[i + 1] below stays inside the name. C2 85 is refused there, C2 A0 passes.
  if (name.empty() || name.size() > 127 || !is_valid_utf8(name)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c == 0x7f) return false;
    if (c == '/' || c == '\\' || c == '#' || c == '?' || c == '\'' || c == '"') return false;
    // U+0080 to U+009F: controls, which the service lets through but no one can see in a notice or a log.
    if (c == 0xc2 && static_cast<unsigned char>(name[i + 1]) <= 0x9f) return false;
  }
  return true;
}

CommandResult list_printers(const CommandContext& ctx) {
  if (!ctx.list_printers) return std::unexpected(std::string("Printers cannot be listed here"));
  auto printers = ctx.list_printers();
  if (!printers) return std::unexpected(printers.error());
  Json answer = Json::array();
  for (const auto& p : *printers)
    answer.push_back({{"name", p.name}, {"is_default", p.is_default}, {"state", printer_state_name(p.state)}});
  return answer;
}

namespace {

// Shown in the page's notice and the print queue: a short line of printable text.
bool valid_ticket_number(std::string_view number) {
  // The limit counts bytes, so a two-byte letter uses up two of the 64.
  if (number.empty() || number.size() > 64) return false;
  for (unsigned char c : number)
    if (c < ' ' || c == 0x7f) return false;
  return true;
}

}  // namespace

CommandResult print_ticket(const CommandContext& ctx, const std::string& html, const std::string& number,
                           const std::string& printer, std::uint64_t paper_width_mm) {
  const auto refuse = [](const char* key, const char* reason) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `print_ticket`: " + reason);
  };
  if (html.empty()) return refuse("html", "the document is empty");
  if (!valid_ticket_number(number)) return refuse("number", "expected 1 to 64 printable characters");
  if (!valid_printer_name(printer)) return refuse("printer", "not a printer name");
  // With 58 and 80 as the sole widths let through, the cast to int below cannot lose anything.
  if (paper_width_mm != 58 && paper_width_mm != 80) return refuse("paperWidthMm", "expected 58 or 80");
  // Comes after the argument checks, so a bad argument gets the same error with or without a
  // window.
  if (!ctx.ticket_printer) return std::unexpected(std::string("Printing without a dialog needs the desktop window"));
  ctx.ticket_printer->print({html, number, printer, static_cast<int>(paper_width_mm)});
  return Json(nullptr);
}

}  // namespace qorv
