// The CUPS client against a print service of the test's own: Debian's cupsd with its own folders and
// socket (no system service), as the desktop tests start it. Its queues print to a socket of the test's,
// which takes the ticket's bytes, or takes the connection but never the data, so that the job stays on
// the printer as long as a case needs.
#include "printing/cups_client.hpp"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

extern char** environ;

namespace qorv::printing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* cupsd = "/usr/sbin/cupsd";

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a CUPS command line tool; answers its exit status and everything it wrote.
std::pair<int, std::string> run(std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = -1;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return {-1, args[0] + " did not run"};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

class Scheduler {
 public:
  // keep_history off: the service forgets each job the moment it ends, as PreserveJobHistory No asks.
  explicit Scheduler(bool keep_history) {
    std::string tmpl = (fs::temp_directory_path() / "qorv-cups-XXXXXX").string();
    root = fs::path(::mkdtemp(tmpl.data()));
    const auto dir = [this](const char* name, fs::perms perms = fs::perms(0755)) {
      fs::create_directories(root / name);
      fs::permissions(root / name, perms);
      return root / name;
    };
    fs::permissions(root, fs::perms(0755));
    socket = root / "cups.sock";
    const fs::path conf = dir("conf"), log = dir("log");
    std::ofstream(conf / "cupsd.conf") << "Listen " << socket.string() << "\nPort 0\nLogLevel warn\nWebInterface No\n"
                                       << "Browsing No\nDefaultAuthType None\nPreserveJobHistory "
                                       << (keep_history ? "Yes" : "No")
                                       << "\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                       << "</Policy>\n";
    std::ofstream(conf / "cups-files.conf")
        << "ServerRoot " << conf.string() << "\nRequestRoot " << dir("spool").string() << "\nCacheDir "
        << dir("cache").string() << "\nStateDir " << dir("state").string() << "\nTempDir "
        << dir("tmp", fs::perms(01777)).string() << "\nErrorLog " << (log / "error_log").string() << "\nAccessLog "
        << (log / "access_log").string() << "\nPageLog " << (log / "page_log").string() << "\n";

    // The tools started here and libcups' connections on new threads read the socket from the environment;
    // this thread has its server chosen already.
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
    std::string config = (conf / "cupsd.conf").string(), files = (conf / "cups-files.conf").string();
    std::vector<char*> argv{const_cast<char*>(cupsd),
                            const_cast<char*>("-f"),
                            const_cast<char*>("-c"),
                            config.data(),
                            const_cast<char*>("-s"),
                            files.data(),
                            nullptr};
    if (posix_spawn(&pid_, cupsd, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; pid_ != 0 && i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(50ms);
  }

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  ~Scheduler() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  bool running() const { return pid_ != 0 && fs::exists(socket); }

  // A raw queue: the device gets the ticket's bytes as they are.
  std::string add_printer(const std::string& name, const std::string& device,
                          const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"lpadmin", "-p", name, "-v", device, "-m", "raw", "-E"};
    for (const auto& o : options) args.insert(args.end(), {"-o", o});
    auto [status, text] = run(args);
    return status == 0 ? std::string() : "lpadmin: " + text;
  }

  // The jobs on any of its printers that could still print: pending, held, processing or stopped.
  int unfinished_jobs() const {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
  }

  fs::path root, socket;

 private:
  pid_t pid_ = 0;
};

// A printer on the loopback, reached by the socket backend: a raw queue hands it the ticket's bytes as they are.
class LoopbackPrinter {
 public:
  LoopbackPrinter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;
  ~LoopbackPrinter() {
    if (fd_ >= 0) ::close(fd_);
  }

  // snmp=false: the backend connects at once instead of asking the address for its supplies first.
  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_) + "/?snmp=false"; }

  // Until the backend connects, that is until the job is being printed. Left at that (the connection is
  // never accepted, nothing is read), the job stays processing.
  bool wait_for_job() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 60'000) == 1;
  }

  // Takes one job whole and answers its bytes; the job completes once the printer closes the connection.
  std::string take_job() const {
    if (!wait_for_job()) return "<no job came>";
    const int connection = ::accept(fd_, nullptr, nullptr);
    std::string bytes;
    char buffer[4096];
    for (pollfd p{connection, POLLIN, 0}; ::poll(&p, 1, 60'000) == 1;) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(connection);
    return bytes;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class CupsClientTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!fs::exists(cupsd) || !fs::exists("/usr/lib/cups/backend/socket")) GTEST_SKIP() << "no cupsd to print with";
    scheduler.emplace(GetParam());
    ASSERT_TRUE(scheduler->running()) << "cupsd did not start: " << read_file(scheduler->root / "log" / "error_log");
    pdf = scheduler->root / "ticket.pdf";
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n% ticket 20261216-QORV-001\n%%EOF\n";
  }

  std::optional<std::string> print(const std::string& printer, std::chrono::milliseconds watch = 60s) {
    return print_pdf(printer, pdf, "Ticket 20261216-QORV-001", 58, 80, watch);
  }

  std::optional<Scheduler> scheduler;
  fs::path pdf;
};

INSTANTIATE_TEST_SUITE_P(History, CupsClientTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "Forgotten"; });

TEST_P(CupsClientTest, PrintsToQueuesNamedInAnyScriptAndCountsACompletedJobAsPrinted) {
  for (const std::string name : {"QORV_Receipt", "Reçu_Caisse", "रसीद"}) {
    LoopbackPrinter printer;
    ASSERT_EQ(scheduler->add_printer(name, printer.uri()), "");
    auto received = std::async(std::launch::async, [&] { return printer.take_job(); });
    EXPECT_EQ(print(name), std::nullopt) << name;
    EXPECT_EQ(received.get(), read_file(pdf)) << name;
  }
}

// A job that did not complete is reported and cancelled, so printing the ticket again gives one ticket only.
TEST_P(CupsClientTest, ReportsAndCancelsEveryJobThatDidNotPrint) {
  struct Case {
    const char* what;
    bool holds_jobs;                  // the queue holds each job (job-hold-until indefinite)
    std::vector<std::string> action;  // run once the job is on the printer (%p: the printer, %j: the job)
    std::chrono::milliseconds watch;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"held by the queue", true, {}, 60s, "held the ticket instead of printing it"},
      {"held while printing", false, {"lp", "-i", "%j", "-H", "hold"}, 60s, "held the ticket instead of printing it"},
      {"cancelled by someone", false, {"cancel", "-a", "%p"}, 60s, "did not print the ticket"},
      {"stopped with the job on it", false, {"cupsdisable", "%p"}, 60s, "is stopped"},
      {"deleted with the job on it", false, {"lpadmin", "-x", "%p"}, 60s, "was removed before it printed the ticket"},
      {"still printing when the watch ends", false, {}, 3s, "had not printed the ticket after 3 s"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printer = "Counter_" + std::to_string(++n);
    LoopbackPrinter device;
    ASSERT_EQ(scheduler->add_printer(printer, device.uri(),
                                     c.holds_jobs ? std::vector<std::string>{"job-hold-until-default=indefinite"}
                                                  : std::vector<std::string>{}),
              "");

    std::string acted;
    std::thread actor([&] {
      if (c.action.empty() || !device.wait_for_job()) return;
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
      const std::string job = count == 1 ? std::to_string(jobs[0].id) : "none";
      cupsFreeJobs(count, jobs);
      std::vector<std::string> args = c.action;
      for (auto& a : args) a = a == "%p" ? printer : a == "%j" ? job : a;
      auto [status, text] = run(args);
      if (status != 0) acted = text;
    });
    const auto failure = print(printer, c.watch);
    actor.join();
    EXPECT_EQ(acted, "");
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("Printer " + printer + " "), std::string::npos) << *failure;
    EXPECT_NE(failure->find(c.reason), std::string::npos) << *failure;
    EXPECT_EQ(scheduler->unfinished_jobs(), 0);
  }
}

}  // namespace
}  // namespace qorv::printing
