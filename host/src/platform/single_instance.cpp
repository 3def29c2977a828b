/*
 * Decides which process owns a folder, using a non-blocking flock, and lets later starts reach the
 * owner over a Unix socket. The process that gets the lock binds the socket and carries both
 * descriptors in a PrimaryInstance, whose serve_waiting answers callers. A process that finds the
 * lock taken connects instead and waits for the fixed reply, trying lock and socket in turn until
 * the deadline. The socket file is created and removed only while the lock is held.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "support/files.hpp"
#include "support/system_error.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

constexpr char raised_reply[] = "raised\n";

// sun_path holds 107 bytes; a longer folder is reached through its descriptor's /proc link.
struct SocketAddress {
  sockaddr_un addr{};
  int dir_fd = -1;
  ~SocketAddress() {
    if (dir_fd >= 0) ::close(dir_fd);
  }
  // A path that fits is used as it is. For a longer one the /proc link works only while dir_fd is
  // open, so this object must outlive the bind or connect call.
  bool set(const fs::path& socket) {
    std::string path = socket.string();
    // Equality is too long as well, since the terminating NUL needs a byte of its own.
    if (path.size() >= sizeof addr.sun_path) {
      dir_fd = open_retry(socket.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
      if (dir_fd < 0) return false;
      path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + socket.filename().string();
      if (path.size() >= sizeof addr.sun_path) return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

std::unexpected<ClaimError> fail(const std::string& what, int err = errno) {
  return std::unexpected(ClaimError{false, what + ": " + system_error_text(err)});
}

// The kernel supplies the peer's credentials, so the caller cannot simply claim a user id.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Asks the running copy to come to the front; true once it answered that it did.
bool ask_to_raise(const fs::path& socket, std::chrono::steady_clock::time_point deadline) {
  SocketAddress address;
  if (!address.set(socket)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool raised = false;
  if (::connect(fd, address.get(), sizeof address.addr) == 0) {
    std::string reply;
    char buf[32];
    // A stream may deliver the 7 reply bytes in pieces, so reading goes on until that many have
    // arrived.
    while (reply.size() < sizeof raised_reply - 1) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // The check on the remaining time comes first because a negative timeout would make poll
      // wait without limit.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    raised = reply == raised_reply;
  }
  ::close(fd);
  return raised;
}

std::expected<int, ClaimError> listen_on(const fs::path& socket) {
  SocketAddress address;
  if (!address.set(socket)) return fail("cannot name the instance socket " + socket.string());
  // Non-blocking, so that serve_waiting's accept loop ends when nobody is left in the queue.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("cannot create the instance socket");
  // Whatever is left under the name belongs to a copy that no longer holds the lock.
  ::unlink(socket.c_str());
  // With this mask the socket file is created for its owner alone. The mask belongs to the whole
  // process, so it is put back right after bind.
  const mode_t old_mask = ::umask(077);
  const bool bound = ::bind(fd, address.get(), sizeof address.addr) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(fd, 8) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return fail("cannot listen on " + socket.string(), err);
  }
  return fd;
}

}  // namespace

PrimaryInstance::PrimaryInstance(int lock_fd, int listen_fd, fs::path socket)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}

// The source is left with -1 descriptors, so its destructor neither removes the socket file nor
// releases the lock.
PrimaryInstance::PrimaryInstance(PrimaryInstance&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_(std::move(other.socket_)) {}

PrimaryInstance::~PrimaryInstance() {
  // The socket file goes before the lock: in the other order a new owner could bind in between and
  // lose its own socket file here.
  if (listen_fd_ >= 0) {
    ::unlink(socket_.c_str());  // still ours: the lock is held until the next line but one
    ::close(listen_fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

int PrimaryInstance::serve_waiting(const std::function<void()>& raise) {
  int raised = 0;
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // An interrupted call or a caller that gave up leaves others possibly waiting; any other
      // error, including an empty queue, ends the round.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return raised;
    }
    if (same_user(fd)) {
      // Runs before the reply is sent, so the waiting start hears back only after `raise` has
      // returned.
      raise();
      ++raised;
      // The reply fits any socket buffer; a peer that has gone simply misses it.
      [[maybe_unused]] const ssize_t n = ::send(fd, raised_reply, sizeof raised_reply - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
  }
}

std::expected<std::variant<PrimaryInstance, OtherInstanceRaised>, ClaimError> claim_single_instance(
    const fs::path& dir, std::chrono::milliseconds wait) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("cannot create " + dir.string(), ec.value());
  const fs::path lock_path = dir / instance_lock_name;
  const fs::path socket = dir / instance_socket_name;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int lock_fd = open_retry(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return fail("cannot open " + lock_path.string());
    // The lock lives as long as this open descriptor, so it is handed to PrimaryInstance and not
    // closed here.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      auto listening = listen_on(socket);
      if (!listening) {
        ::close(lock_fd);
        return std::unexpected(listening.error());
      }
      return PrimaryInstance(lock_fd, *listening, socket);
    }
    const int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) return fail("cannot lock " + lock_path.string(), err);
    // The holder may still be starting (not listening yet) or just ending (lock about to go).
    if (ask_to_raise(socket, deadline)) return OtherInstanceRaised{};
    // Tested after the attempts, so even a zero `wait` tries the lock once.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(ClaimError{true, "another copy is running on " + dir.string() + " but does not answer"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace qorv
