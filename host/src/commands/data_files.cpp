#include "commands/data_files.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "commands/paths.hpp"
#include "support/files.hpp"
#include "support/system_error.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

CommandResult text_or_null(const std::expected<std::optional<std::string>, std::string>& read) {
  if (!read) return std::unexpected(read.error());
  const std::optional<std::string>& text = *read;
  if (!text) return nullptr;
  return *text;
}

CommandResult done(const Status& status) {
  if (!status) return std::unexpected(status.error());
  return nullptr;
}

// A NUL would cut the path short at the system call.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// The backup folder, once the name has passed the rule.
PathResult backup_dir_for(const CommandContext& ctx, std::string_view filename) {
  if (!validate_backup_filename(filename)) return std::unexpected(invalid_backup_name_text);
  return get_backup_dir(ctx);
}

}  // namespace

bool validate_backup_filename(std::string_view name) {
  return !name.empty() && name.size() <= 128 && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos &&
         name.find("..") == name.npos && !(name.size() >= 2 && name[1] == ':') && name.ends_with(".bak");
}

CommandResult save_db(const CommandContext& ctx, const std::string& data) {
  auto dir = get_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = create_dir_all(*dir); !made) return done(made);
  return done(write_file_atomic(*dir / db_file_name, data));
}

CommandResult load_db(const CommandContext& ctx) {
  auto dir = get_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  return text_or_null(read_text_file(*dir / db_file_name));
}

CommandResult save_backup_file(const CommandContext& ctx, const std::string& filename, const std::string& data) {
  auto dir = backup_dir_for(ctx, filename);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = create_dir_all(*dir); !made) return done(made);
  discard_stale_backup_temps(*dir);
  return done(write_file_atomic(*dir / filename, data));
}

CommandResult load_backup_file(const CommandContext& ctx, const std::string& filename) {
  auto dir = backup_dir_for(ctx, filename);
  if (!dir) return std::unexpected(dir.error());
  return text_or_null(read_text_file(*dir / filename));
}

CommandResult delete_backup_file(const CommandContext& ctx, const std::string& filename) {
  auto dir = backup_dir_for(ctx, filename);
  if (!dir) return std::unexpected(dir.error());
  if (has_nul(*dir)) return std::unexpected(system_error_text(EINVAL));
  // Only a file that is not there counts as deleted; any other failure is reported.
  if (::unlink((*dir / filename).c_str()) != 0 && errno != ENOENT) return std::unexpected(last_system_error());
  return nullptr;
}

CommandResult list_backup_files(const CommandContext& ctx) {
  auto dir = get_backup_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  if (has_nul(*dir)) return std::unexpected(system_error_text(EINVAL));
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir->c_str()), ::closedir);
  if (!folder) {
    if (errno == ENOENT) return Json::array();
    return std::unexpected(last_system_error());
  }
  std::vector<std::string> names;
  // Only names are read; the entry's kind is not looked at. A name that is not UTF-8 could not be
  // named back to the other commands, so it is not listed.
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() >= 4 && name.ends_with(".bak") && is_valid_utf8(name)) names.emplace_back(name);
  }
  // char_traits<char> compares as unsigned bytes, a longer name after its own prefix.
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

void discard_stale_backup_temps(const fs::path& backup_dir) {
  if (has_nul(backup_dir)) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(backup_dir.c_str()), ::closedir);
  if (!folder) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder.get())) {
    const auto target = temp_file_target(entry->d_name);
    if (target && validate_backup_filename(*target)) names.emplace_back(entry->d_name);
  }
  // A held lock marks a write still under way, here or on another machine sharing the folder.
  for (const std::string& name : names) remove_if_unheld(backup_dir / name);
}

void discard_stale_backup_temps(const CommandContext& ctx) {
  if (auto dir = get_backup_dir(ctx)) discard_stale_backup_temps(*dir);
}

}  // namespace qorv
