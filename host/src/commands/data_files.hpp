#pragma once
// The database file and the backup files: opaque texts kept on disk.
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/registry.hpp"

namespace qorv {

inline constexpr const char* db_file_name = "gatewise-data.enc";
inline constexpr const char* invalid_backup_name_text = "invalid backup filename";

// The only guard between a page-supplied name and the file system: keep it exact.
bool validate_backup_filename(std::string_view name);

CommandResult save_db(const CommandContext& ctx, const std::string& data);
CommandResult load_db(const CommandContext& ctx);
CommandResult save_backup_file(const CommandContext& ctx, const std::string& filename, const std::string& data);
CommandResult load_backup_file(const CommandContext& ctx, const std::string& filename);
CommandResult delete_backup_file(const CommandContext& ctx, const std::string& filename);
CommandResult list_backup_files(const CommandContext& ctx);

// Removes what killed backup writes left in the backup folder: temporaries of write_file_atomic for
// a valid backup name that no writer holds any more. Run at start-up and before each backup write.
// Never fails.
void discard_stale_backup_temps(const std::filesystem::path& backup_dir);
void discard_stale_backup_temps(const CommandContext& ctx);

}  // namespace qorv
