/*
 * Gives this machine a lasting identifier. The one stored in the default data folder wins;
 * otherwise the platform's is taken, or one made from time and process id, and stored for next
 * time.
 */
#include "commands/machine_id.hpp"

#include <unistd.h>

#include <chrono>

#include "commands/paths.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

// An unreadable, missing or blank file all count as no identifier, so a new one is computed.
std::optional<std::string> stored_id(const fs::path& file) {
  const auto read = read_text_file(file);
  if (!read) return std::nullopt;
  const std::optional<std::string>& text = *read;
  if (!text) return std::nullopt;
  // Trimming keeps the identifier the same if a line end was added to the file. The view points
  // into read, hence the copy on return.
  const std::string_view id = trim_unicode_space(*text);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

std::string computed_id(const CommandContext& ctx) {
  if (ctx.platform_uuid) {
    if (auto uuid = ctx.platform_uuid()) return *uuid;
  }
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before 1970 counts as 0.
  return fallback_machine_id(nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0,
                             static_cast<std::uint32_t>(::getpid()));
}

}  // namespace

std::string fallback_machine_id(unsigned __int128 nanos_since_epoch, std::uint32_t pid) {
  unsigned __int128 value = nanos_since_epoch ^ (static_cast<unsigned __int128>(pid) << 32);
  std::string hex(32, '0');
  // Fills from the last digit backwards, four bits at a time. Time 1 and pid 2 give 23 zeros, then
  // 200000001.
  for (int i = 31; i >= 0; --i, value >>= 4) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
  return hex;
}

CommandResult get_machine_id(const CommandContext& ctx) {
  auto dir = get_default_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  const fs::path file = *dir / device_id_file_name;
  if (auto id = stored_id(file)) return *id;
  const std::string id = computed_id(ctx);
  // A failed store only means the identifier is computed again next time. Temporary file and
  // rename, so a link planted under the name is replaced, never written through.
  if (create_dir_all(*dir)) (void)write_file_atomic(file, id);
  return id;
}

}  // namespace qorv
