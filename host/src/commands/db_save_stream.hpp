#pragma once
// The database file written in pieces: a locked temporary file in the database folder, put in
// place by one rename on commit. Big snapshots never travel as one string.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "commands/registry.hpp"

namespace qorv {

inline constexpr std::uint64_t db_save_piece_limit = 16ull << 20;  // bytes per append
inline constexpr std::uint64_t db_save_total_limit = 4ull << 30;   // bytes per save
inline constexpr std::size_t db_save_open_limit = 4;
inline constexpr std::uint64_t db_range_limit = 16ull << 20;  // bytes per load_db_range

inline constexpr const char* unknown_db_save_text = "unknown database save handle";

class DbSaves {
 public:
  struct Limits {
    std::uint64_t piece = db_save_piece_limit;
    std::uint64_t total = db_save_total_limit;
    std::size_t open = db_save_open_limit;
  };
  struct Open {
    int fd = -1;  // holds an exclusive flock while the save is alive
    std::filesystem::path temp;
    std::uint64_t size = 0;
  };

  DbSaves() = default;
  DbSaves(const DbSaves&) = delete;
  DbSaves& operator=(const DbSaves&) = delete;
  // Saves still open when the process ends leave nothing behind.
  ~DbSaves();

  Limits limits;
  std::map<std::string, Open> open;
};

CommandResult begin_db_save(const CommandContext& ctx);
CommandResult append_db_save(const CommandContext& ctx, const std::string& handle, const std::string& data);
CommandResult commit_db_save(const CommandContext& ctx, const std::string& handle);
CommandResult abort_db_save(const CommandContext& ctx, const std::string& handle);
CommandResult load_db_range(const CommandContext& ctx, std::uint64_t offset, std::uint64_t length);

// Ends the live save whose handle `args` holds under "handle"; arguments that name no live save
// that way (not an object, no such key, not a string, an unknown handle) change nothing. Run for
// every append that fails, wherever it was refused.
void end_named_db_save(const CommandContext& ctx, const Json& args);

// Removes temporary files of the database folder that no live save holds: streamed pieces whose
// writer is gone and whole-file temporaries of processes that no longer run. Never fails.
void discard_stale_db_saves(const std::filesystem::path& db_dir);
// The same for the database folder of the context; run when the window starts.
void discard_stale_db_saves(const CommandContext& ctx);

// Whether a file name in the database folder is one of those temporaries.
bool is_db_temp_name(std::string_view name);

}  // namespace qorv
