/*
 * Finds an identifier for the machine and returns it as lower-case text. On macOS it starts ioreg,
 * collects what the tool prints through a pipe and picks the UUID out of that text; elsewhere, or
 * when ioreg cannot be started, it reads /etc/machine-id and adds the hyphens. The functions share
 * no state, and each reports failure as an empty optional.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/os_lookups.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

extern char** environ;

namespace qorv {

std::optional<std::string> run_ioreg(const std::string& program) {
  // Never looked up through the search path: a program of that name in the working folder would run.
  if (!program.starts_with('/')) return std::nullopt;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 action below gives it a standard
  // output without that flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The host shows nothing of its own, so the tool's chatter goes nowhere.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program, a1 = "-rd1", a2 = "-c", a3 = "IOPlatformExpertDevice";
  char* argv[] = {arg0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string output;
  char buf[4096];
  // Reads to end of file, which can come only because the parent's own write end was closed above.
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Reaps the child so that no zombie stays behind; its exit status does not affect the result.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return output;
}

std::optional<std::string> parse_ioreg_uuid(std::string_view output) {
  const std::string text = lossy_utf8(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == rest.npos ? std::string_view() : rest.substr(eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find("IOPlatformUUID") == line.npos) continue;
    // key in quotes, "=", value in quotes: the value is the fourth piece between quotes.
    std::size_t quote = 0;
    // In `"IOPlatformUUID" = "AB-1"` the three searches stop at 0, 15 and 19, so the value starts
    // at 20.
    for (int i = 0; i < 3 && quote != line.npos; ++i) quote = line.find('"', i == 0 ? 0 : quote + 1);
    if (quote == line.npos) return std::nullopt;
    std::string value(line.substr(quote + 1, line.find('"', quote + 1) - (quote + 1)));
    if (value.empty()) return std::nullopt;
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> machine_id_as_uuid(std::string_view content) {
  std::string_view hex = trim_unicode_space(content);
  if (hex.size() != 32) return std::nullopt;
  std::string uuid;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return std::nullopt;
    // Hyphens go in ahead of digits 8, 12, 16 and 20, counted from zero, which gives the
    // 8-4-4-4-12 grouping.
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid.push_back('-');
    uuid.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i]))));
  }
  return uuid;
}

std::optional<std::string> system_platform_uuid() {
#ifdef __APPLE__
  // Once ioreg has started its answer is final: output without a UUID gives nullopt and does not
  // fall through to the file.
  if (auto output = run_ioreg(ioreg_path)) return parse_ioreg_uuid(*output);
#endif
  if (auto content = read_file_bytes("/etc/machine-id")) return machine_id_as_uuid(*content);
  return std::nullopt;
}

}  // namespace qorv
