/*
 * Declares the command that saves a report through a dialog, and the error text for a context
 * without dialogs.
 */
#pragma once
#include <string>

#include "commands/registry.hpp"

namespace qorv {

inline constexpr const char* no_dialogs_text = "No dialog facility is available";

CommandResult save_report_file(const CommandContext& ctx, const std::string& default_name, const std::string& data_b64,
                               const std::string& filter_name, const std::string& filter_ext);

}  // namespace qorv
