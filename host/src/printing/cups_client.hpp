#pragma once
// The system's print service through libcups: the printers it offers, and a finished PDF handed to one
// of them and followed until it is printed or fails. The server is libcups' own choice (CUPS_SERVER,
// client.conf, else the local scheduler).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/registry.hpp"

namespace qorv::printing {

PrinterList list_printers();

// Sends the PDF to the printer on paper of the given size (the roll's width, the ticket's length) and waits, at most
// `watch`, for the job to complete. Answers why the ticket was not printed (a missing, refusing or stopped printer; a
// job held, cancelled, aborted, lost with its printer or still unprinted when the watch ends), or nothing once the
// job completed. A job that did not complete is cancelled first, so printing it again never gives two tickets.
// Blocks: call it off the window's thread.
std::optional<std::string> print_pdf(const std::string& printer, const std::filesystem::path& pdf,
                                     const std::string& title, double width_mm, double length_mm,
                                     std::chrono::milliseconds watch);

}  // namespace qorv::printing
