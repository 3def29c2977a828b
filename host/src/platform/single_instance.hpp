#pragma once
// One running copy per web-view data folder: an flock on a file in that folder marks the running
// copy, and a Unix socket beside it lets a later start ask that copy to show its window. No GTK here.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace qorv {

inline constexpr const char* instance_lock_name = "qorv-entry.lock";
inline constexpr const char* instance_socket_name = "qorv-entry.sock";

// The running copy: holds the lock and listens for later starts.
class PrimaryInstance {
 public:
  PrimaryInstance(int lock_fd, int listen_fd, std::filesystem::path socket);
  PrimaryInstance(PrimaryInstance&& other) noexcept;
  PrimaryInstance& operator=(PrimaryInstance&&) = delete;
  PrimaryInstance(const PrimaryInstance&) = delete;
  ~PrimaryInstance();

  // Readable when a later start is waiting; hand it to the event loop.
  int listen_fd() const { return listen_fd_; }

  // Serves the waiting starts without blocking: one from this user runs `raise` and is answered;
  // anyone else is hung up on. Answers how many were raised.
  int serve_waiting(const std::function<void()>& raise);

 private:
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_;
};

// Another copy holds the folder: it was asked to show its window and said it did.
struct OtherInstanceRaised {};

struct ClaimError {
  bool held_elsewhere;  // another copy holds the folder but did not answer in time
  std::string text;
};

// Takes the folder (created if missing) for this process, or asks the copy holding it to come to the
// front, waiting up to `wait` for it to answer.
std::expected<std::variant<PrimaryInstance, OtherInstanceRaised>, ClaimError> claim_single_instance(
    const std::filesystem::path& dir, std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace qorv
