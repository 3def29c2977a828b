#pragma once
// list_printers and print_ticket: the checks and answers; the print service itself comes in
// through the context (libcups in the executable, scripted in tests).
#include <cstdint>
#include <string_view>

#include "commands/registry.hpp"

namespace qorv {

// RFC 8011 printer-state (3 idle, 4 processing, 5 stopped); a printer that refuses jobs is stopped
// for the counter, and so is any state the protocol does not define.
PrinterState printer_state_from_ipp(int ipp_state, bool accepting_jobs);
const char* printer_state_name(PrinterState state);

// A queue name as the print service accepts it: 1 to 127 bytes of UTF-8 without controls, ASCII blanks,
// '/', '\\', '#', '?' or quotes, so it names that queue and nothing else in the job's URI.
bool valid_printer_name(std::string_view name);

CommandResult list_printers(const CommandContext& ctx);
CommandResult print_ticket(const CommandContext& ctx, const std::string& html, const std::string& number,
                           const std::string& printer, std::uint64_t paper_width_mm);

}  // namespace qorv
