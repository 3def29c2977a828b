/*
 * Serves the asset table to GET and HEAD requests over a loopback socket. listen must come before
 * run, since it supplies both the socket and the port that the expected Host value is built from.
 * run accepts connections and gives each admitted one to a detached thread, which cuts request
 * heads out of a buffer, passes them to answer_request and sends the result. answer_request itself
 * touches no socket, so it works on plain text. stop sets a flag and shuts the socket down, which
 * ends the accept loop but not connections already being served.
 */
#include "assets/serve.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace qorv::assets {

namespace {

// Tested before each read, so the buffer can pass this by up to one 4096-byte chunk.
constexpr std::size_t max_head = std::size_t{16} * 1024;

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string status_line(int status) {
  switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 404: return "HTTP/1.1 404 Not Found\r\n";
    case 405: return "HTTP/1.1 405 Method Not Allowed\r\n";
    case 421: return "HTTP/1.1 421 Misdirected Request\r\n";
    case 431: return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    case 503: return "HTTP/1.1 503 Service Unavailable\r\n";
    default: return "HTTP/1.1 500 Internal Server Error\r\n";
  }
}

// Content-Length gives the body's size even when send_body is false, as a HEAD answer needs.
// Anything passed in extra must end with its own line break, because the Connection line follows
// directly.
HttpAnswer reply(int status, std::string_view mime, const std::string& body, bool send_body, bool keep_alive,
                 std::string_view extra = {}) {
  std::string out = status_line(status);
  out += "Content-Type: " + std::string(mime) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Content-Security-Policy: " + std::string(content_security_policy) + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\n";
  out += extra;
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (send_body) out += body;
  return {std::move(out), keep_alive};
}

using Clock = std::chrono::steady_clock;

// The socket's timeout for the next call: whatever is left until the deadline.
bool arm(int fd, int option, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  // A zero timeval would mean no timeout at all, so an expired deadline has to stop here.
  // Otherwise 2500000 microseconds become 2 seconds and 500000 microseconds.
  if (left.count() <= 0) return false;
  timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// send may take only part of the bytes, so the loop drops what went out and re-arms with the time
// left; the deadline covers the whole answer rather than one call.
bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!arm(fd, SO_SNDTIMEO, deadline)) return false;
    // Without MSG_NOSIGNAL, a client that has gone away could end the process with SIGPIPE.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Each request head must arrive whole within the request timeout, counted from when it is
// awaited, so a client trickling one byte at a time cannot hold the connection open.
void serve_connection(std::span<const Asset> table, int fd, ServeLimits limits, const std::string& host) {
  // Lives across requests: bytes read past one head are the start of the next.
  std::string buffer;
  char chunk[4096];
  for (;;) {
    // Taken once per request, outside the read loop, so arriving bytes do not extend it.
    const auto request_deadline = Clock::now() + limits.request_timeout;
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > max_head) {
        send_all(fd, reply(431, "text/plain; charset=utf-8", "Request header too large\n", true, false).bytes,
                 Clock::now() + limits.send_timeout);
        ::close(fd);
        return;
      }
      if (!arm(fd, SO_RCVTIMEO, request_deadline)) {
        ::close(fd);
        return;
      }
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    HttpAnswer answer = answer_request(table, std::string_view(buffer).substr(0, end), host);
    // Must follow answer_request, which reads a view into this buffer. The 4 is the blank-line
    // marker; pipelined bytes after it stay for the next round.
    buffer.erase(0, end + 4);
    if (!send_all(fd, answer.bytes, Clock::now() + limits.send_timeout) || !answer.keep_alive) break;
  }
  ::close(fd);
}

}  // namespace

HttpAnswer answer_request(std::span<const Asset> table, std::string_view head, std::string_view host) {
  constexpr std::string_view text = "text/plain; charset=utf-8";
  std::string_view request_line = head.substr(0, head.find("\r\n"));
  auto sp1 = request_line.find(' ');
  // A missing first space carries over into sp2, so one test covers both. "GET /x HTTP/1.1" has
  // its spaces at 3 and 6, giving the target "/x".
  auto sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return reply(400, text, "Bad request\n", true, false);
  std::string_view method = request_line.substr(0, sp1);
  std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = request_line.substr(sp2 + 1);
  if (!version.starts_with("HTTP/1.") || target.empty()) return reply(400, text, "Bad request\n", true, false);

  // HTTP/1.1 connections persist unless told otherwise; other accepted versions must ask for
  // keep-alive.
  bool keep_alive = version == "HTTP/1.1";
  bool has_body = false;
  int hosts = 0;
  bool host_matches = false;
  // The 2 skips the line break after the request line; a head without headers leaves nothing to
  // parse and fails the Host check below.
  std::string_view rest = head.size() > request_line.size() ? head.substr(request_line.size() + 2) : std::string_view{};
  while (!rest.empty()) {
    auto eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 2);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (iequals(name, "connection"))
      keep_alive = iequals(value, "keep-alive") || (keep_alive && !iequals(value, "close"));
    // Only the literal "0" counts as no body; another spelling such as "00" costs the connection
    // its reuse.
    if ((iequals(name, "content-length") && value != "0") || iequals(name, "transfer-encoding")) has_body = true;
    if (iequals(name, "host")) {
      ++hosts;
      host_matches = iequals(value, host);
    }
  }
  // A request body is never read, so the connection cannot be reused after one.
  if (has_body) keep_alive = false;

  // Exactly one Host is required, so two matching ones are refused as well. This precedes the
  // method check and the lookup, so a foreign name learns nothing about either.
  if (hosts != 1 || !host_matches) return reply(421, text, "Misdirected request\n", true, false);
  bool head_only = method == "HEAD";
  if (method != "GET" && !head_only)
    return reply(405, text, "Method not allowed\n", true, false, "Allow: GET, HEAD\r\n");
  auto found = resolve(table, target);
  if (!found) return reply(404, text, "Not found\n", !head_only, keep_alive);
  return reply(200, found->mime, found->body, !head_only, keep_alive);
}

// A run() on another thread must have returned before destruction, because its loop reads the
// members. The exchange leaves -1 behind, so the descriptor is closed once.
AssetServer::~AssetServer() {
  stop();
  if (int fd = fd_.exchange(-1); fd >= 0) ::close(fd);
}

std::expected<std::uint16_t, std::string> AssetServer::listen(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_error(errno));
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 64) < 0) {
    // Saved first, since close may overwrite errno.
    int code = errno;
    ::close(fd);
    return std::unexpected(os_error(code));
  }
  socklen_t len = sizeof addr;
  // With port 0 the system picks the port, and only this call reveals it.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  fd_ = fd;
  port_ = ntohs(addr.sin_port);
  return port_;
}

void AssetServer::run() {
  while (!stopping_) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the pending connection would make accept fail again at once, so the
      // pause avoids a busy loop while others close.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      break;
    }
    // fetch_add returns the count before this connection: with a limit of 64, a result of 63
    // admits the 64th and 64 is refused. The refused one must be subtracted again.
    if (active_->fetch_add(1) >= limits_.max_connections) {
      active_->fetch_sub(1);
      // Small enough for the socket buffer: never waits on the client.
      const auto busy = reply(503, "text/plain; charset=utf-8", "Too many connections\n", true, false).bytes;
      (void)::send(client, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(client);
      continue;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    try {
      // Captures copies instead of this, so a connection can outlive the server object; the shared
      // counter stays alive with it. The table is only a span, so its entries must last as long as
      // the threads.
      std::thread([table = table_, client, limits = limits_, host, active = active_] {
        serve_connection(table, client, limits, host);
        active->fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): this connection is dropped, the server goes on.
      active_->fetch_sub(1);
      ::close(client);
    }
  }
}

void AssetServer::stop() {
  stopping_ = true;
  // Wakes a blocked accept().
  if (int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace qorv::assets
