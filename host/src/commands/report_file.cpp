/*
 * Decodes a report sent as base64, asks for a destination through the save dialog and writes the
 * bytes there.
 */
#include "commands/report_file.hpp"

#include "support/base64.hpp"
#include "support/files.hpp"

namespace qorv {

CommandResult save_report_file(const CommandContext& ctx, const std::string& default_name, const std::string& data_b64,
                               const std::string& filter_name, const std::string& filter_ext) {
  // Decoded first, so malformed data opens no dialog.
  auto bytes = decode_base64(data_b64);
  if (!bytes) return std::unexpected(bytes.error());
  if (ctx.dialogs == nullptr) return std::unexpected(no_dialogs_text);
  const auto path = ctx.dialogs->save_file(default_name, filter_name, filter_ext);
  // No chosen path is an answer, not an error.
  if (!path) return false;
  if (auto written = write_file(*path, *bytes); !written) return std::unexpected(written.error());
  return true;
}

}  // namespace qorv
