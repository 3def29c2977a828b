/*
 * Exercises claim_single_instance against real folders and sockets: a claim yields either a
 * PrimaryInstance that holds the folder, an OtherInstanceRaised once a running copy has answered,
 * or an error. Each test works under its own temporary root. Where a holder must answer, a Server
 * thread polls its listening descriptor while the test thread makes the later claim; without that
 * thread the later claim can only time out.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "qorv-instance-XXXXXX").string();
    root = fs::path(::mkdtemp(tmpl.data()));
  }
  void TearDown() override { fs::remove_all(root); }
};

// The running copy's event loop, reduced to what matters: wait for a request, serve it.
struct Server {
  explicit Server(PrimaryInstance& p) : primary(p) {}
  PrimaryInstance& primary;
  std::atomic<int> raised{0};
  std::atomic<bool> stop{false};
  // Declared last because members initialise in order: the thread reads primary, raised and stop
  // as soon as it starts.
  std::thread thread{[this] {
    while (!stop) {
      pollfd p{primary.listen_fd(), POLLIN, 0};
      // The 20 ms timeout lets the loop notice stop even when no request arrives.
      if (::poll(&p, 1, 20) > 0) primary.serve_waiting([this] { ++raised; });  // before the answer goes out
    }
  }};
  ~Server() {
    stop = true;
    thread.join();
  }
};

TEST_F(SingleInstanceTest, ALaterStartRaisesTheRunningCopyInsteadOfRunning) {
  // The second folder adds over 120 characters to root, more than the 108 bytes a Unix socket
  // address can hold on Linux.
  for (const fs::path& dir : {root / "webview", root / std::string(60, 'a') / std::string(60, 'b') / "webview"}) {
    auto first = claim_single_instance(dir);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    auto& primary = std::get<PrimaryInstance>(*first);
    {
      // The inner scope joins the thread before first, which owns the PrimaryInstance it refers
      // to, is destroyed.
      Server server{primary};
      for (int i = 0; i < 2; ++i) {
        auto later = claim_single_instance(dir);
        ASSERT_TRUE(later.has_value()) << later.error().text;
        EXPECT_TRUE(std::holds_alternative<OtherInstanceRaised>(*later));
      }
      EXPECT_EQ(server.raised, 2) << dir;
    }
  }
}

TEST_F(SingleInstanceTest, ACopyThatHoldsTheFolderButDoesNotAnswerIsNeverJoined) {
  auto first = claim_single_instance(root);
  ASSERT_TRUE(first.has_value());
  const auto started = std::chrono::steady_clock::now();
  // No Server runs here, so the request goes unanswered and the claim has to use up its full 300
  // ms before failing.
  auto later = claim_single_instance(root, 300ms);
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(later.error().held_elsewhere);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST_F(SingleInstanceTest, TheFolderIsFreeAgainOnceTheCopyEndsOrIsKilled) {
  {
    auto first = claim_single_instance(root);
    ASSERT_TRUE(first.has_value());
  }
  EXPECT_FALSE(fs::exists(root / instance_socket_name));
  auto again = claim_single_instance(root, 300ms);
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(std::holds_alternative<PrimaryInstance>(*again));
  *again = OtherInstanceRaised{};  // let go

  // A killed copy leaves its socket behind; the next start takes over.
  int ready[2];
  // The child writes a byte once it holds the claim, so the kill cannot land too early.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto claim = claim_single_instance(root);
    // _exit keeps the forked child from running the parent's test teardown.
    if (!claim || !std::holds_alternative<PrimaryInstance>(*claim)) ::_exit(2);
    [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
    ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL runs no destructors, so the socket file stays, unlike after the normal release above.
  EXPECT_TRUE(fs::exists(root / instance_socket_name));
  auto after_kill = claim_single_instance(root, 300ms);
  ASSERT_TRUE(after_kill.has_value()) << after_kill.error().text;
  auto& primary = std::get<PrimaryInstance>(*after_kill);
  Server server{primary};
  auto later = claim_single_instance(root);
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(std::holds_alternative<OtherInstanceRaised>(*later));
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeMadeIsAnErrorNotAClaim) {
  // A regular file as the parent makes creating the directory fail.
  std::ofstream(root / "file") << "x";
  auto claim = claim_single_instance(root / "file" / "webview", 100ms);
  ASSERT_FALSE(claim.has_value());
  EXPECT_FALSE(claim.error().held_elsewhere);
  EXPECT_NE(claim.error().text.find("cannot create"), std::string::npos) << claim.error().text;
}

}  // namespace
}  // namespace qorv
