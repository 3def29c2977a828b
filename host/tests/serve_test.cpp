/*
 * Tests the asset server at two levels. answer_request is called directly with a request head, a
 * table and the permitted host, which covers status, headers and body without a socket. The
 * AssetServer tests then use real loopback connections, with the server running in its own thread
 * and small limits so that caps and timeouts are reached quickly. Clients read until the server
 * closes, so a request that should end the connection says Connection: close.
 */
#include "assets/serve.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

using qorv::assets::Asset;

namespace {

std::string pack(const std::string& body) {
  // compressBound gives the largest size the result can take. compress2 replaces size with the
  // real length, and the resize cuts the unused tail.
  uLongf size = compressBound(body.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(), 9);
  out.resize(size);
  return out;
}

// The table keeps raw pointers into these strings, so they must be defined before it, outlive it
// and stay unchanged. The 12 in each entry is the unpacked length: 3 + 5 + 4 characters for the
// tags and the word.
const std::string admin_packed = pack("<p>admin</p>");
const std::string start_packed = pack("<p>start</p>");
const Asset table[] = {
    {"/admin/index.html", "text/html; charset=utf-8", reinterpret_cast<const unsigned char*>(admin_packed.data()),
     admin_packed.size(), 12},
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const unsigned char*>(start_packed.data()),
     start_packed.size(), 12},
};

const std::string csp = "Content-Security-Policy: " + std::string(qorv::assets::content_security_policy) + "\r\n";

std::string body_of(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

}  // namespace

TEST(ServeAnswer, EveryAnswerCarriesThePolicy) {
  struct Case {
    const char* head;
    const char* status;
    bool keep_alive;
    const char* body;
  };
  // Heads are given without their closing blank line. /admin finds /admin/index.html, and an
  // unknown path gets the start page with 200, not 404. HTTP/1.1 keeps the connection unless told
  // to close, while HTTP/1.0 closes it unless Keep-Alive is asked for; header names match in
  // either case. Answers other than 200 here close the connection.
  const Case cases[] = {
      {"GET /admin HTTP/1.1\r\nHost: 127.0.0.1:8765", "HTTP/1.1 200 OK", true, "<p>admin</p>"},
      {"GET /nowhere?q=1 HTTP/1.1\r\nHost: 127.0.0.1:8765", "HTTP/1.1 200 OK", true, "<p>start</p>"},
      {"HEAD / HTTP/1.1\r\nHost: 127.0.0.1:8765", "HTTP/1.1 200 OK", true, ""},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nConnection: close", "HTTP/1.1 200 OK", false, "<p>start</p>"},
      {"GET / HTTP/1.0\r\nHost: 127.0.0.1:8765", "HTTP/1.1 200 OK", false, "<p>start</p>"},
      {"GET / HTTP/1.0\r\nhost:127.0.0.1:8765\r\nconnection: Keep-Alive", "HTTP/1.1 200 OK", true, "<p>start</p>"},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nContent-Length: 3", "HTTP/1.1 405 Method Not Allowed", false,
       "Method not allowed\n"},
      {"DELETE /admin HTTP/1.1\r\nHost: 127.0.0.1:8765", "HTTP/1.1 405 Method Not Allowed", false,
       "Method not allowed\n"},
      {"garbage", "HTTP/1.1 400 Bad Request", false, "Bad request\n"},
      {"GET / SPDY/3", "HTTP/1.1 400 Bad Request", false, "Bad request\n"},
      // Only the address and port served: a rebound name, another port, none or two are refused.
      {"GET / HTTP/1.1\r\nHost: evil.example:8765", "HTTP/1.1 421 Misdirected Request", false, "Misdirected request\n"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8766", "HTTP/1.1 421 Misdirected Request", false, "Misdirected request\n"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1", "HTTP/1.1 421 Misdirected Request", false, "Misdirected request\n"},
      {"GET / HTTP/1.1\r\nHost: localhost:8765", "HTTP/1.1 421 Misdirected Request", false, "Misdirected request\n"},
      {"GET / HTTP/1.1", "HTTP/1.1 421 Misdirected Request", false, "Misdirected request\n"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nHost: evil.example", "HTTP/1.1 421 Misdirected Request", false,
       "Misdirected request\n"},
  };
  for (const auto& c : cases) {
    auto answer = qorv::assets::answer_request(table, c.head, "127.0.0.1:8765");
    EXPECT_TRUE(answer.bytes.starts_with(std::string(c.status) + "\r\n")) << c.head << "\n" << answer.bytes;
    EXPECT_NE(answer.bytes.find(csp), std::string::npos) << c.head;
    EXPECT_EQ(answer.keep_alive, c.keep_alive) << c.head;
    EXPECT_EQ(body_of(answer.bytes), c.body) << c.head;
  }
  // HEAD reports the 12 bytes a GET would send, although its own body is empty.
  auto head = qorv::assets::answer_request(table, "HEAD / HTTP/1.1\r\nHost: h", "h");
  EXPECT_NE(head.bytes.find("Content-Length: 12\r\n"), std::string::npos);
  EXPECT_NE(qorv::assets::answer_request(table, "PUT / HTTP/1.1\r\nHost: h", "h").bytes.find("Allow: GET, HEAD\r\n"),
            std::string::npos);
}

TEST(ServeAnswer, TableWithoutStartPageAnswersNotFound) {
  // The span holds just the admin entry, which leaves no start page to fall back on.
  auto answer = qorv::assets::answer_request(std::span(table, 1), "GET /nowhere HTTP/1.1\r\nHost: h", "h");
  EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_NE(answer.bytes.find(csp), std::string::npos);
}

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// Everything until the server closes (or 5 s pass, which then shows as a missing close).
std::string read_to_close(int fd, bool* closed = nullptr) {
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string received;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) received.append(buf, n);
  // A reset counts as closed too, because closing a socket with unread input can send one. A
  // receive timeout sets another errno and leaves closed false.
  if (closed) *closed = n == 0 || (n < 0 && errno == ECONNRESET);
  return received;
}

// The extra text must be complete header lines, each with its own CRLF, since the last CRLF added
// here ends the head.
std::string get_request(std::uint16_t port, const char* extra = "") {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra + "\r\n";
}

// Keeps a server running for the length of a test. Port 0 lets the system pick a free port, and
// listen comes before the thread starts, so clients can connect as soon as the constructor
// returns. The destructor must stop the server before joining, or join would wait for a run that
// does not end; destroying an unjoined thread would terminate the program.
struct Running {
  qorv::assets::AssetServer server;
  std::uint16_t port = 0;
  std::thread runner;
  explicit Running(qorv::assets::ServeLimits limits = {}) : server(table, limits) {
    auto bound = server.listen(0);
    EXPECT_TRUE(bound);
    port = bound.value_or(0);
    runner = std::thread([this] { server.run(); });
  }
  ~Running() {
    server.stop();
    runner.join();
  }
};

// A real loopback connection: two pipelined requests on one connection, answered in order.
TEST(AssetServer, ServesPipelinedRequestsOnLoopback) {
  Running running;
  auto& server = running.server;
  auto port = std::optional(running.port);

  int fd = connect_to(*port);
  // The replace turns "/ " at position 4 into "/admin ". Both requests leave in one send, and just
  // the second asks for closing, so the first must keep the connection open.
  std::string requests = get_request(*port).replace(4, 2, "/admin ") + get_request(*port, "Connection: close\r\n");
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  std::string received = read_to_close(fd);
  ::close(fd);

  auto first = received.find("<p>admin</p>");
  auto second = received.find("<p>start</p>");
  ASSERT_NE(first, std::string::npos) << received;
  ASSERT_NE(second, std::string::npos) << received;
  EXPECT_LT(first, second);

  // Taken ports are reported, not ignored.
  qorv::assets::AssetServer other(table);
  EXPECT_FALSE(other.listen(*port));
  (void)server;
}

TEST(AssetServer, ConnectionsBeyondTheCapAreTurnedAwayAndTheServerGoesOn) {
  Running running({.max_connections = 2});
  const int first = connect_to(running.port), second = connect_to(running.port);
  // The third client sends nothing and is still answered, so the cap applies to open connections,
  // not to requests.
  const int third = connect_to(running.port);
  EXPECT_TRUE(read_to_close(third).starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
  ::close(third);
  // The two held connections are still served, and a freed place is taken again.
  const std::string request = get_request(running.port, "Connection: close\r\n");
  ::send(first, request.data(), request.size(), 0);
  EXPECT_NE(read_to_close(first).find("<p>start</p>"), std::string::npos);
  ::close(first);
  // The server may notice the closed connection a little later, so a refused attempt is repeated
  // after 20 ms, up to 50 times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int again = connect_to(running.port);
    ::send(again, request.data(), request.size(), 0);
    const std::string answer = read_to_close(again);
    ::close(again);
    if (answer.find("<p>start</p>") != std::string::npos) break;
    ASSERT_LT(attempt, 49) << "the freed place was never taken again";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(second);
}

// A head trickling in one byte at a time does not restart the clock: the whole request is timed.
TEST(AssetServer, SlowRequestIsCutOffAsAWhole) {
  // Bytes arrive 50 ms apart, far below the 300 ms limit, so a clock restarted by each byte would
  // not run out. Leaving off the last byte keeps the head incomplete.
  Running running({.request_timeout = std::chrono::milliseconds(300)});
  const int fd = connect_to(running.port);
  const std::string request = get_request(running.port);
  bool cut_off = false;
  for (std::size_t i = 0; i < request.size() - 1 && !cut_off; ++i) {
    // MSG_NOSIGNAL makes a send on a closed connection fail with an error instead of raising
    // SIGPIPE, which would end the test program.
    cut_off = ::send(fd, &request[i], 1, MSG_NOSIGNAL) < 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool closed = false;
  EXPECT_EQ(read_to_close(fd, &closed), "");
  EXPECT_TRUE(closed);
  ::close(fd);
}

// A client that never reads does not hold its connection (and its place) for ever.
TEST(AssetServer, AnswerThatIsNeverReadIsAbandoned) {
  // 8 MiB is meant to exceed what the socket buffers hold, so the server's send blocks when the
  // client does not read. The small receive buffer below helps with this.
  std::string big(8 << 20, 'x');
  const std::string packed = pack(big);
  const Asset large[] = {
      {"/index.html", "text/plain", reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), big.size()}};
  // With a single place, the stalled client shuts out others until the 300 ms send timeout frees
  // it.
  qorv::assets::AssetServer server(large, {.max_connections = 1, .send_timeout = std::chrono::milliseconds(300)});
  const auto port = server.listen(0);
  // Checked before the thread exists, because returning early with a running thread would
  // terminate the program.
  ASSERT_TRUE(port);
  std::thread runner([&] { server.run(); });
  const int stalled = connect_to(*port);
  int small = 4096;
  setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string request = get_request(*port);
  ::send(stalled, request.data(), request.size(), 0);
  // Once the stalled answer is abandoned, its place serves the next client.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int next = connect_to(*port);
    const std::string close_request = get_request(*port, "Connection: close\r\n");
    ::send(next, close_request.data(), close_request.size(), MSG_NOSIGNAL);
    // Headers and the full body together exceed the body's size, whereas a refusal is far shorter,
    // so this tells a served client from one turned away.
    served = read_to_close(next).size() > big.size();
    ::close(next);
  }
  EXPECT_TRUE(served);
  ::close(stalled);
  server.stop();
  runner.join();
}
