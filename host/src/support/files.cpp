#include "support/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "support/system_error.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace fs = std::filesystem;

int open_retry(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Some file systems refuse fsync on a folder; the rename has happened either way.
void sync_dir(const fs::path& dir) {
  const int fd = open_retry(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now so that a failing close is reported.
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::unexpected<std::string> fail() { return std::unexpected(last_system_error()); }

// A NUL inside a path would silently cut it short at the system call; refuse it instead.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }
std::unexpected<std::string> nul_error() { return std::unexpected(system_error_text(EINVAL)); }

// Data files are regular files only: a FIFO would block the reader forever and a device such as
// /dev/zero never ends. O_NONBLOCK keeps the open itself from waiting on a FIFO.
// `missing` tells a file that does not exist from every other failure.
int open_regular(const fs::path& path, std::string& error, bool* missing = nullptr) {
  const int fd = open_retry(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    error = last_system_error();
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = last_system_error();
  } else if (S_ISDIR(st.st_mode)) {
    error = system_error_text(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error = not_regular_file_text;
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  return -1;
}

std::expected<std::string, std::string> read_all(int fd, std::size_t max_bytes) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) return out;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return std::unexpected(system_error_text(EFBIG));
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool same_file(int fd, const fs::path& name) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Locks a temporary just created under `name`, so that cleaners leave it alone while it is written.
// False when a cleaner got in between (it holds the lock, or the name no longer is this file): the
// caller takes another name. A file system without locks gets an unlocked file, which cleaners
// there cannot lock either and so never remove.
bool hold_new_temp(int fd, const fs::path& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK && errno != EINTR;
  return same_file(fd, name);
}

// Writes a complete, synced temporary file beside `target` and hands it to `publish`, holding a
// lock on it until then. The temporary is removed whatever happens.
Status with_temp_file(const fs::path& target, const std::function<bool(int fd)>& fill,
                      const std::function<bool(const fs::path& tmp)>& publish) {
  static std::atomic<unsigned> counter{0};
  const fs::path dir = target.parent_path();
  fs::path tmp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    tmp = dir / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) +
                 ".tmp");
    raw = open_retry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (raw < 0 && errno != EEXIST) return fail();
    if (raw >= 0 && !hold_new_temp(raw, tmp)) {
      ::close(raw);
      raw = -1;
      errno = EEXIST;
    }
  }
  if (raw < 0) return fail();
  Fd fd(raw);
  const auto discard = [&] {
    const int err = errno;
    fd.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(system_error_text(err));
  };
  // The lock lives on the open file, so this copy keeps it until the file has its final name.
  const Fd held(::fcntl(raw, F_DUPFD_CLOEXEC, 0));
  if (!held) return discard();
  // A replaced file keeps its permissions, as it would when truncated in place.
  if (struct stat st; ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(raw, st.st_mode & 07777);
  if (!fill(fd.get()) || ::fsync(fd.get()) != 0 || !fd.close_checked()) return discard();
  if (!publish(tmp)) return discard();
  sync_dir(dir);
  return {};
}

}  // namespace

bool path_exists(const fs::path& path) {
  if (has_nul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status create_dir_all(const fs::path& dir) {
  if (has_nul(dir)) return nul_error();
  if (dir.empty()) return {};
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  if (errno == EEXIST) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(system_error_text(EEXIST));
  }
  if (errno != ENOENT) return fail();
  const fs::path parent = dir.parent_path();
  if (parent == dir || parent.empty()) return fail();
  if (auto made = create_dir_all(parent); !made) return made;
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  if (errno == EEXIST) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  }
  return fail();
}

Status write_file_atomic(const fs::path& path, std::string_view data) {
  return write_file_atomic_streamed(path, [&](const std::function<bool(std::string_view)>& put) { return put(data); });
}

Status write_file_atomic_streamed(const fs::path& path,
                                  const std::function<bool(const std::function<bool(std::string_view)>&)>& produce) {
  if (has_nul(path)) return nul_error();
  return with_temp_file(
      path,
      [&](int fd) {
        errno = 0;
        // A producer that gives up without a system error still must not put its file in place.
        if (produce([fd](std::string_view piece) { return write_all(fd, piece); })) return true;
        if (errno == 0) errno = EIO;
        return false;
      },
      [&](const fs::path& tmp) { return ::rename(tmp.c_str(), path.c_str()) == 0; });
}

Status write_file(const fs::path& path, std::string_view data) {
  if (has_nul(path)) return nul_error();
  Fd fd(open_retry(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!fd) return fail();
  if (!write_all(fd.get(), data)) return fail();
  if (!fd.close_checked()) return fail();
  return {};
}

std::expected<std::string, std::string> read_file_bytes(const fs::path& path, std::size_t max_bytes) {
  if (has_nul(path)) return nul_error();
  std::string error;
  Fd fd(open_regular(path, error));
  if (!fd) return std::unexpected(error);
  return read_all(fd.get(), max_bytes);
}

std::expected<std::optional<std::string>, std::string> read_text_file(const fs::path& path) {
  if (has_nul(path)) return nul_error();
  std::string error;
  bool missing = false;
  Fd fd(open_regular(path, error, &missing));
  // Only a missing file reads as nothing; every other failure is reported.
  if (!fd) {
    if (missing) return std::optional<std::string>{};
    return std::unexpected(error);
  }
  auto bytes = read_all(fd.get(), std::string::npos);
  if (!bytes) return std::unexpected(bytes.error());
  if (!is_valid_utf8(*bytes)) return std::unexpected(std::string(invalid_utf8_text));
  return std::optional<std::string>(std::move(*bytes));
}

Status copy_file_no_overwrite(const fs::path& src, const fs::path& dst) {
  if (has_nul(src) || has_nul(dst)) return nul_error();
  std::string error;
  Fd in(open_regular(src, error));
  if (!in) return std::unexpected(error);
  const auto copy = [&](int out) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!write_all(out, std::string_view(buf, static_cast<std::size_t>(n)))) return false;
    }
  };
  // link() refuses an existing target, so a file that appeared meanwhile is never replaced.
  // File systems without hard links get a rename after a last look.
  return with_temp_file(dst, copy, [&](const fs::path& tmp) {
    if (::link(tmp.c_str(), dst.c_str()) == 0) {
      ::unlink(tmp.c_str());
      return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return false;
    if (path_exists(dst)) {
      errno = EEXIST;
      return false;
    }
    return ::rename(tmp.c_str(), dst.c_str()) == 0;
  });
}

std::expected<fs::path, std::string> publish_unreplaced(const fs::path& tmp, const fs::path& dir, std::string_view stem,
                                                        std::string_view ext) {
  for (unsigned n = 1; n <= 10000; ++n) {
    const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
    const fs::path target = dir / (std::string(stem) + suffix + "." + std::string(ext));
    // link() refuses an existing name; file systems without hard links get a rename after a look.
    int rc = ::link(tmp.c_str(), target.c_str());
    if (rc != 0 && (errno == EPERM || errno == ENOTSUP || errno == ENOSYS)) {
      struct stat st;
      if (::lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
      } else {
        rc = ::rename(tmp.c_str(), target.c_str());
        if (rc == 0) return target;
      }
    }
    if (rc == 0) {
      ::unlink(tmp.c_str());
      return target;
    }
    if (errno != EEXIST) {
      const std::string error = last_system_error();
      ::unlink(tmp.c_str());
      return std::unexpected(error);
    }
  }
  ::unlink(tmp.c_str());
  return std::unexpected(system_error_text(EEXIST));
}

std::optional<std::string_view> temp_file_target(std::string_view name) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  };
  if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
  name.remove_prefix(1);
  name.remove_suffix(4);
  const auto counter_dot = name.rfind('.');
  if (counter_dot == name.npos || !digits(name.substr(counter_dot + 1))) return std::nullopt;
  name = name.substr(0, counter_dot);
  const auto pid_dot = name.rfind('.');
  if (pid_dot == name.npos || pid_dot == 0 || !digits(name.substr(pid_dot + 1))) return std::nullopt;
  return name.substr(0, pid_dot);
}

bool remove_if_unheld(const fs::path& file) {
  if (has_nul(file)) return false;
  const Fd fd(open_retry(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !same_file(fd.get(), file)) return false;
  return ::unlink(file.c_str()) == 0;
}

}  // namespace qorv
