/*
 * Finds the executable, the application data folder and the documents folder on Linux. Environment
 * variables are asked first, with the password database and fixed subfolders of the home folder as
 * fallbacks. A lookup that finds nothing gives nullopt, and folders are not checked for existence.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "build_settings.hpp"
#include "platform/os_lookups.hpp"
#include "support/files.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values are treated alike, so the caller moves on to its fallback.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
    return fs::path(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> current_executable_path() {
  std::string buf(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    // readlink adds no terminator and cuts a long path silently. A result that fills the buffer
    // may be cut, so the buffer doubles, 4096 to 8192, and the link is read again.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return fs::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::optional<fs::path> user_app_data_dir() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return *data / build::app_identifier;
  if (auto home = home_dir()) return *home / ".local" / "share" / build::app_identifier;
  return std::nullopt;
}

// The first line with the key decides, even if its value is unusable. With home /home/user,
// "$HOME/Docs" gives /home/user/Docs.
std::optional<fs::path> parse_user_dirs_documents(std::string_view text, const fs::path& home) {
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == text.npos ? std::string_view() : text.substr(eol + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // The length test keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
    std::string value(line.substr(1, line.size() - 2));
    if (value.starts_with("$HOME")) {
      std::string rest = value.substr(5);
      // Refuses names that merely begin alike, such as $HOMEDIR.
      if (!rest.empty() && rest.front() != '/') return std::nullopt;
      // Joined as text because the path operator / would drop home when the right side starts with
      // a slash.
      return rest.empty() ? home : fs::path(home.string() + rest);
    }
    if (value.starts_with('/')) return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> user_documents_dir() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  const auto config_home = absolute_env("XDG_CONFIG_HOME").value_or(*home / ".config");
  // A file that is missing or names no usable folder leads to the Documents fallback below.
  if (auto text = read_file_bytes(config_home / "user-dirs.dirs")) {
    if (auto docs = parse_user_dirs_documents(*text, *home)) return docs;
  }
  return *home / "Documents";
}

}  // namespace qorv
