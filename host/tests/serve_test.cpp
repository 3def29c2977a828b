#include "assets/serve.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <thread>

using qorv::assets::Asset;

namespace {

std::string pack(const std::string& body) {
  uLongf size = compressBound(body.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(), 9);
  out.resize(size);
  return out;
}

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
  const Case cases[] = {
      {"GET /admin HTTP/1.1\r\nHost: x", "HTTP/1.1 200 OK", true, "<p>admin</p>"},
      {"GET /nowhere?q=1 HTTP/1.1", "HTTP/1.1 200 OK", true, "<p>start</p>"},
      {"HEAD / HTTP/1.1", "HTTP/1.1 200 OK", true, ""},
      {"GET / HTTP/1.1\r\nConnection: close", "HTTP/1.1 200 OK", false, "<p>start</p>"},
      {"GET / HTTP/1.0", "HTTP/1.1 200 OK", false, "<p>start</p>"},
      {"GET / HTTP/1.0\r\nconnection: Keep-Alive", "HTTP/1.1 200 OK", true, "<p>start</p>"},
      {"POST / HTTP/1.1\r\nContent-Length: 3", "HTTP/1.1 405 Method Not Allowed", false, "Method not allowed\n"},
      {"DELETE /admin HTTP/1.1", "HTTP/1.1 405 Method Not Allowed", false, "Method not allowed\n"},
      {"garbage", "HTTP/1.1 400 Bad Request", false, "Bad request\n"},
      {"GET / SPDY/3", "HTTP/1.1 400 Bad Request", false, "Bad request\n"},
  };
  for (const auto& c : cases) {
    auto answer = qorv::assets::answer_request(table, c.head);
    EXPECT_TRUE(answer.bytes.starts_with(std::string(c.status) + "\r\n")) << c.head << "\n" << answer.bytes;
    EXPECT_NE(answer.bytes.find(csp), std::string::npos) << c.head;
    EXPECT_EQ(answer.keep_alive, c.keep_alive) << c.head;
    EXPECT_EQ(body_of(answer.bytes), c.body) << c.head;
  }
  auto head = qorv::assets::answer_request(table, "HEAD / HTTP/1.1");
  EXPECT_NE(head.bytes.find("Content-Length: 12\r\n"), std::string::npos);
  EXPECT_NE(qorv::assets::answer_request(table, "PUT / HTTP/1.1").bytes.find("Allow: GET, HEAD\r\n"), std::string::npos);
}

TEST(ServeAnswer, TableWithoutStartPageAnswersNotFound) {
  auto answer = qorv::assets::answer_request(std::span(table, 1), "GET /nowhere HTTP/1.1");
  EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_NE(answer.bytes.find(csp), std::string::npos);
}

// A real loopback connection: two pipelined requests on one connection, answered in order.
TEST(AssetServer, ServesPipelinedRequestsOnLoopback) {
  qorv::assets::AssetServer server(table);
  auto port = server.listen(0);
  ASSERT_TRUE(port) << port.error();
  std::thread runner([&] { server.run(); });

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(*port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string requests = "GET /admin HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) received.append(buf, n);
  ::close(fd);

  auto first = received.find("<p>admin</p>");
  auto second = received.find("<p>start</p>");
  ASSERT_NE(first, std::string::npos) << received;
  ASSERT_NE(second, std::string::npos) << received;
  EXPECT_LT(first, second);

  // Taken ports are reported, not ignored.
  qorv::assets::AssetServer other(table);
  EXPECT_FALSE(other.listen(*port));

  server.stop();
  runner.join();
}
