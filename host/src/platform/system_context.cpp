/*
 * Fills a CommandContext with the operating-system lookups, stored as callables and not run here,
 * plus the caller's dialogs pointer.
 */
#include "commands/registry.hpp"
#include "platform/os_lookups.hpp"

namespace qorv {

CommandContext system_context(Dialogs* dialogs) {
  CommandContext ctx;
  ctx.executable_path = current_executable_path;
  ctx.app_data_dir = user_app_data_dir;
  ctx.documents_dir = user_documents_dir;
  ctx.platform_uuid = system_platform_uuid;
  ctx.dialogs = dialogs;
  return ctx;
}

}  // namespace qorv
