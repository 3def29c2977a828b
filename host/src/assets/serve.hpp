#pragma once
// Browser mode: the asset table over HTTP on 127.0.0.1 only, same path rules and policy, no bridge.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "assets/assets.hpp"

namespace qorv::assets {

// Bounds that keep a hostile local client from tying the server up.
struct ServeLimits {
  std::size_t max_connections = 64;                  // beyond it a connection is answered 503 and closed
  std::chrono::milliseconds request_timeout{10000};  // for a whole request head, however it trickles in
  std::chrono::milliseconds send_timeout{30000};     // for a whole answer, however slowly it is read
};

class AssetServer {
 public:
  explicit AssetServer(std::span<const Asset> table, ServeLimits limits = {})
      : table_(table), limits_(limits), active_(std::make_shared<std::atomic<std::size_t>>(0)) {}
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port); answers the bound port or the system error text.
  std::expected<std::uint16_t, std::string> listen(std::uint16_t port);
  // Accepts until stop(); each connection is served on its own thread.
  void run();
  void stop();

 private:
  std::span<const Asset> table_;
  ServeLimits limits_;
  std::shared_ptr<std::atomic<std::size_t>> active_;  // shared with the detached connection threads
  std::uint16_t port_ = 0;
  std::atomic<int> fd_{-1};
  std::atomic<bool> stopping_{false};
};

// The answer to one raw request head (request line + headers, without the blank line):
// the full HTTP response and whether the connection may stay open. Only a request whose Host is
// `host` (the address and port served, "127.0.0.1:N") is answered: a page of another site that
// rebinds its name to 127.0.0.1 sends its own name and gets 421.
struct HttpAnswer {
  std::string bytes;
  bool keep_alive;
};
HttpAnswer answer_request(std::span<const Asset> table, std::string_view head, std::string_view host);

}  // namespace qorv::assets
