#pragma once
// Operating-system lookups behind CommandContext. No GTK here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qorv {

std::optional<std::filesystem::path> current_executable_path();

// $XDG_DATA_HOME/<app identifier>, default ~/.local/share/<app identifier>.
std::optional<std::filesystem::path> user_app_data_dir();

// The XDG documents folder, default ~/Documents.
std::optional<std::filesystem::path> user_documents_dir();

// XDG_DOCUMENTS_DIR from the text of user-dirs.dirs, "$HOME" expanded; nullopt when absent or unusable.
std::optional<std::filesystem::path> parse_user_dirs_documents(std::string_view text,
                                                               const std::filesystem::path& home);

inline constexpr const char* ioreg_path = "/usr/sbin/ioreg";

// Runs `program -rd1 -c IOPlatformExpertDevice`; `program` must be an absolute path.
// nullopt when it cannot be started (or is not absolute); otherwise its standard output.
std::optional<std::string> run_ioreg(const std::string& program);

// The IOPlatformUUID value of ioreg's output, lower-cased; nullopt when there is none.
std::optional<std::string> parse_ioreg_uuid(std::string_view output);

// /etc/machine-id's 32 hex digits as a lower-case 8-4-4-4-12 UUID.
std::optional<std::string> machine_id_as_uuid(std::string_view content);

// ioreg on macOS when it runs; /etc/machine-id otherwise.
std::optional<std::string> system_platform_uuid();

}  // namespace qorv
