#pragma once
// File operations answering the system error text on failure.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qorv {

using Status = std::expected<void, std::string>;

// True when the path's metadata can be read (following links); anything else counts as absent.
bool path_exists(const std::filesystem::path& path);

// Creates the folder and every missing parent. An existing non-folder on the way fails.
Status create_dir_all(const std::filesystem::path& dir);

// Replaces the file whole or not at all: a temporary beside it, fsync, rename, fsync of the folder.
// The temporary's name never ends in ".bak", so backup listings never show it.
Status write_file_atomic(const std::filesystem::path& path, std::string_view data);

// Creates or truncates, then writes.
Status write_file(const std::filesystem::path& path, std::string_view data);

// The whole file as UTF-8 text; nullopt when it does not exist.
std::expected<std::optional<std::string>, std::string> read_text_file(const std::filesystem::path& path);

// The whole file's bytes.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Copies src to dst unless dst exists; dst appears complete or not at all.
Status copy_file_no_overwrite(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace qorv
