#pragma once
// Browser mode: the asset table over HTTP on 127.0.0.1 only, same path rules and policy, no bridge.
#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "assets/assets.hpp"

namespace qorv::assets {

class AssetServer {
 public:
  explicit AssetServer(std::span<const Asset> table) : table_(table) {}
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
  std::atomic<int> fd_{-1};
  std::atomic<bool> stopping_{false};
};

// The answer to one raw request head (request line + headers, without the blank line):
// the full HTTP response and whether the connection may stay open.
struct HttpAnswer {
  std::string bytes;
  bool keep_alive;
};
HttpAnswer answer_request(std::span<const Asset> table, std::string_view head);

}  // namespace qorv::assets
