#pragma once
// Where the database and backup folders are, and the paths.json that remembers the choice.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/registry.hpp"

namespace qorv {

using PathResult = std::expected<std::filesystem::path, std::string>;

// Content of paths.json; nullopt means the default folder.
struct PathsConfig {
  std::optional<std::string> db_dir;
  std::optional<std::string> backup_dir;
  bool operator==(const PathsConfig&) const = default;
};

inline constexpr const char* no_exe_path_text = "Cannot resolve executable path";
inline constexpr std::string_view not_absolute_text = "The folder must be an absolute path: ";
inline constexpr std::size_t max_paths_config_bytes = 1 << 20;
inline constexpr const char* no_data_dir_text =
    "Cannot resolve the application data folder: neither the executable's folder nor the per-application data folder "
    "is known";

std::optional<std::filesystem::path> get_paths_config_file(const CommandContext& ctx);
PathsConfig read_paths_config(const CommandContext& ctx);
std::string serialize_paths_config(const PathsConfig& config);
std::expected<void, std::string> write_paths_config(const CommandContext& ctx, const PathsConfig& config);

PathResult get_default_app_dir(const CommandContext& ctx);
PathResult get_app_dir(const CommandContext& ctx);
PathResult get_backup_dir(const CommandContext& ctx);

// Folder paths as text, invalid byte sequences replaced.
std::string path_text(const std::filesystem::path& path);

CommandResult paths_configured(const CommandContext& ctx);
CommandResult get_data_path(const CommandContext& ctx);
CommandResult get_data_paths(const CommandContext& ctx);
CommandResult set_data_paths(const CommandContext& ctx, const std::string& db_dir, const std::string& backup_dir);
CommandResult accept_default_paths(const CommandContext& ctx);
CommandResult pick_folder(const CommandContext& ctx);

// Copies the database and device identifier files from `source` where `target` lacks them.
void try_migrate_from(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace qorv
