/*
 * Writes the database file piece by piece and reads it back in ranges. begin_db_save creates a
 * locked temporary file and returns a random handle, append_db_save adds to it, and commit_db_save
 * renames it over the database; abort_db_save or a failed append removes it. The open saves live
 * in the context's DbSaves table, keyed by handle, and each entry owns its descriptor and its
 * temporary file. Temporaries left by dead writers are swept at every begin, with the file lock
 * telling live ones apart.
 */
#include "commands/db_save_stream.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "commands/data_files.hpp"
#include "commands/paths.hpp"
#include "support/files.hpp"
#include "support/system_error.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

const std::string temp_prefix = std::string(".") + db_file_name + ".";
// The suffix tells the sweep which staleness test applies: .part is a streamed save, .tmp a
// whole-file save.
constexpr std::string_view piece_suffix = ".part";
constexpr std::string_view whole_suffix = ".tmp";

std::unexpected<std::string> system_failure(int err) { return std::unexpected(system_error_text(err)); }

// Device and inode together identify a file. lstat does not follow a link, so a link put under the
// name does not pass for the held file.
bool same_file(int fd, const fs::path& name) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// 16 random bytes as 32 lower-case hex digits; byte 0xA7 becomes "a7". On failure errno is left
// for the caller to report.
std::optional<std::string> random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may be interrupted or return fewer bytes than asked, hence the loop.
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

// Created and locked under its final name; a cleaner that got in between shows as a lost lock or a
// name that no longer points at our file, and the caller simply takes another name. -errno on failure.
int create_locked(const fs::path& temp) {
  const int fd = open_retry(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -errno;
  // A cleaner can lock or unlink the new file between the open and this flock. Holding the lock on
  // a file that has lost its name would make the later rename fail, so both are checked.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, temp)) return fd;
  ::close(fd);
  // Reported like a name already taken, which makes begin_db_save try another token.
  return -EEXIST;
}

// Closes the descriptor on each return path of load_db_range; a failed open leaves it negative and
// there is nothing to close.
struct ScopedFd {
  int fd;
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The name goes while the lock is still held, so a cleaner never sees this file unlocked. The map
// entry stays: callers erase it themselves.
void close_and_remove(DbSaves::Open& save) {
  ::unlink(save.temp.c_str());
  ::close(save.fd);
  save.fd = -1;
}

// Precondition: db_saves is not null; callers check it first.
DbSaves& table(const CommandContext& ctx) { return *ctx.db_saves; }

// The open save of a handle, or the error text for an unknown one.
std::expected<std::map<std::string, DbSaves::Open>::iterator, std::string> find_save(const CommandContext& ctx,
                                                                                     const std::string& handle) {
  if (!ctx.db_saves) return std::unexpected(unknown_db_save_text);
  auto it = table(ctx).open.find(handle);
  if (it == table(ctx).open.end()) return std::unexpected(unknown_db_save_text);
  return it;
}

// Ends a save that cannot go on: its temporary file is removed and the handle forgotten.
std::unexpected<std::string> discard(const CommandContext& ctx, std::map<std::string, DbSaves::Open>::iterator it,
                                     std::string error) {
  close_and_remove(it->second);
  table(ctx).open.erase(it);
  return std::unexpected(std::move(error));
}

// The whole text must be a positive number, so "12x" counts as still running and its file is kept.
// Zero and negative values must not reach kill, which would address process groups.
bool process_gone(std::string_view pid_text) {
  int pid = 0;
  const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (ec != std::errc{} || end != pid_text.data() + pid_text.size() || pid <= 0) return false;
  // Signal 0 only tests for existence. EPERM means the process exists under another user, so only
  // ESRCH counts as gone.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::shared_ptr<DbSaves> make_db_saves() { return std::make_shared<DbSaves>(); }

DbSaves::~DbSaves() {
  for (auto& [handle, save] : open) close_and_remove(save);
}

bool is_db_temp_name(std::string_view name) {
  if (!name.starts_with(temp_prefix)) return false;
  return name.ends_with(piece_suffix) || name.ends_with(whole_suffix);
}

void discard_stale_db_saves(const fs::path& db_dir) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(db_dir.c_str()), ::closedir);
  if (!folder) return;
  // Names are gathered first, so the folder does not change while it is being read.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (is_db_temp_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  for (const std::string& name : names) {
    std::string_view rest(name);
    rest.remove_prefix(temp_prefix.size());
    if (rest.ends_with(piece_suffix)) {
      // The random token names no process, so the lock alone decides here.
      remove_if_unheld(db_dir / name);
    } else {
      // "<pid>.<counter>.tmp" from a whole-file save: stale once its process is gone.
      rest.remove_suffix(whole_suffix.size());
      // For .gatewise-data.enc.4312.7.tmp the rest is now 4312.7, and the part before the dot,
      // 4312, is the process id.
      const auto dot = rest.find('.');
      if (dot != rest.npos && process_gone(rest.substr(0, dot))) remove_if_unheld(db_dir / name);
    }
  }
}

void discard_stale_db_saves(const CommandContext& ctx) {
  if (auto dir = get_app_dir(ctx)) discard_stale_db_saves(*dir);
}

CommandResult begin_db_save(const CommandContext& ctx) {
  if (!ctx.db_saves) return std::unexpected("database saves are not available");
  DbSaves& saves = table(ctx);
  if (saves.open.size() >= saves.limits.open) {
    return std::unexpected("too many database saves open (at most " + std::to_string(saves.limits.open) + ")");
  }
  auto dir = get_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = create_dir_all(*dir); !made) return std::unexpected(made.error());
  // Saves already open survive this sweep: a flock belongs to its open file, so even this
  // process's own locks count as held.
  discard_stale_db_saves(*dir);
  // Only a taken name or a lost lock is worth another token; any other error ends the attempt at
  // once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto token = random_token();
    if (!token) return system_failure(errno);
    const fs::path temp = *dir / (temp_prefix + *token + std::string(piece_suffix));
    const int fd = create_locked(temp);
    if (fd == -EEXIST) continue;
    if (fd < 0) return system_failure(-fd);
    // The table now owns the descriptor, and the handle is the same token that stands in the file
    // name.
    saves.open.emplace(*token, DbSaves::Open{fd, temp, 0});
    return Json{{"handle", *token}};
  }
  return system_failure(EEXIST);
}

// An unknown handle changes nothing, but any other failure ends the save: its temporary is
// removed, the handle becomes unknown and the page must begin again.
CommandResult append_db_save(const CommandContext& ctx, const std::string& handle, const std::string& data) {
  auto it = find_save(ctx, handle);
  if (!it) return std::unexpected(it.error());
  const DbSaves::Limits& limits = table(ctx).limits;
  DbSaves::Open& save = (*it)->second;
  if (data.size() > limits.piece) {
    return discard(ctx, *it,
                   "database save piece of " + std::to_string(data.size()) + " bytes is over the limit of " +
                       std::to_string(limits.piece) + " bytes");
  }
  // Reaching the total exactly is allowed. With the default limits the sum stays near 4 GiB and
  // cannot overflow 64 bits.
  if (save.size + data.size() > limits.total) {
    return discard(ctx, *it,
                   "database save would grow to " + std::to_string(save.size + data.size()) +
                       " bytes, over the limit of " + std::to_string(limits.total) + " bytes");
  }
  // A failed write may have left part of the piece in the file, so the save cannot be continued.
  // The error text is built before discard runs, while errno is still that of the write.
  if (!write_all(save.fd, data)) return discard(ctx, *it, last_system_error());
  save.size += data.size();
  return nullptr;
}

CommandResult commit_db_save(const CommandContext& ctx, const std::string& handle) {
  auto it = find_save(ctx, handle);
  if (!it) return std::unexpected(it.error());
  DbSaves::Open& save = (*it)->second;
  // Taken from the temporary and not from the current configuration: the database folder may have
  // been changed since begin, and a rename must stay within one file system.
  const fs::path dir = save.temp.parent_path();
  const fs::path target = dir / db_file_name;
  // The data must reach the disk before the rename, or a crash could leave the database name on an
  // incomplete file.
  if (::fsync(save.fd) != 0) return discard(ctx, *it, last_system_error());
  // A replaced file keeps its permissions, as with a whole-file save.
  if (struct stat st; ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(save.fd, st.st_mode & 07777);
  // The switch is atomic: a reader opening the database finds either the old file or the whole new
  // one.
  if (::rename(save.temp.c_str(), target.c_str()) != 0) return discard(ctx, *it, last_system_error());
  sync_dir(dir);
  ::close(save.fd);
  // No unlink here, unlike the other endings: the rename has already taken the temporary name
  // away.
  table(ctx).open.erase(*it);
  return nullptr;
}

// A handle that was already committed, aborted or discarded gives the unknown-handle error, so a
// second abort fails.
CommandResult abort_db_save(const CommandContext& ctx, const std::string& handle) {
  auto it = find_save(ctx, handle);
  if (!it) return std::unexpected(it.error());
  close_and_remove((*it)->second);
  table(ctx).open.erase(*it);
  return nullptr;
}

// Takes raw Json because the arguments may come from a request that was never accepted. An append
// that already discarded its save finds no handle here.
void end_named_db_save(const CommandContext& ctx, const Json& args) {
  if (!ctx.db_saves || !args.is_object()) return;
  const auto named = args.find("handle");
  if (named == args.end() || !named->is_string()) return;
  auto& open = table(ctx).open;
  if (auto it = open.find(named->get_ref<const std::string&>()); it != open.end()) {
    close_and_remove(it->second);
    open.erase(it);
  }
}

// Gives the data read and the size of the whole file, so the caller can tell how far to go on. A
// missing file gives null; an offset at or past the end gives empty data.
CommandResult load_db_range(const CommandContext& ctx, std::uint64_t offset, std::uint64_t length) {
  if (length > db_range_limit) {
    return std::unexpected("length of " + std::to_string(length) + " bytes is over the limit of " +
                           std::to_string(db_range_limit) + " bytes");
  }
  auto dir = get_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  const fs::path file = *dir / db_file_name;
  if (file.native().find('\0') != std::string::npos) return system_failure(EINVAL);
  // O_NONBLOCK: something other than a file under this name must not hang the host.
  const ScopedFd held{open_retry(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY)};
  const int fd = held.fd;
  if (fd < 0 && errno == ENOENT) return nullptr;  // only a missing file reads as nothing
  if (fd < 0) return system_failure(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) return system_failure(errno);
  if (S_ISDIR(st.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_file_text);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string data;
  if (offset < size) {
    // The offset is below size here, so the subtraction cannot wrap. Size 100, offset 90 and
    // length 16 read 10 bytes.
    data.resize(static_cast<std::size_t>(std::min(length, size - offset)));
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return system_failure(errno);
      if (n == 0) break;  // shortened meanwhile
      got += static_cast<std::size_t>(n);
    }
    // Drops the zero bytes left over when the file ended early.
    data.resize(got);
  }
  // A range that cuts a multi-byte character in two is refused as well, so offset and length must
  // fall on character boundaries.
  if (!is_valid_utf8(data)) return std::unexpected(std::string(invalid_utf8_text));
  return Json{{"data", std::move(data)}, {"size", size}};
}

}  // namespace qorv
