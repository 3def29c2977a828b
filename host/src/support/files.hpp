#pragma once
// File operations answering the system error text on failure.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorv {

using Status = std::expected<void, std::string>;

inline constexpr const char* not_regular_file_text = "Not a regular file";

// open(2) with O_CLOEXEC added, retried on EINTR.
int open_retry(const char* path, int flags, mode_t mode = 0);

// Writes every byte, retrying short and interrupted writes; false with errno set on failure.
bool write_all(int fd, std::string_view data);

// fsync of a folder, so a rename inside it survives a crash; failures are ignored.
void sync_dir(const std::filesystem::path& dir);

// True when the path's metadata can be read (following links); anything else counts as absent.
bool path_exists(const std::filesystem::path& path);

// Creates the folder and every missing parent. An existing non-folder on the way fails.
Status create_dir_all(const std::filesystem::path& dir);

// Replaces the file whole or not at all: a temporary beside it, fsync, rename, fsync of the folder.
// The temporary's name never ends in ".bak", so backup listings never show it; it stays locked
// (flock) until renamed, so a cleaner can tell a killed writer's leftover from one being written.
Status write_file_atomic(const std::filesystem::path& path, std::string_view data);

// write_file_atomic for content made piece by piece: `produce` hands each piece to the writer it is
// given and answers false to give up, which leaves the old file in place.
Status write_file_atomic_streamed(const std::filesystem::path& path,
                                  const std::function<bool(const std::function<bool(std::string_view)>&)>& produce);

// The file name a temporary of write_file_atomic stands in for (".<name>.<pid>.<n>.tmp" gives
// <name>); nullopt for any other name.
std::optional<std::string_view> temp_file_target(std::string_view name);

// Removes the regular file unless a writer holds it locked (a temporary being written). Never
// follows a link. True when it was removed.
bool remove_if_unheld(const std::filesystem::path& file);

// Creates or truncates, then writes.
Status write_file(const std::filesystem::path& path, std::string_view data);

// The whole file as UTF-8 text; nullopt only when it does not exist. Regular files only.
std::expected<std::optional<std::string>, std::string> read_text_file(const std::filesystem::path& path);

// The whole file's bytes; regular files only, at most max_bytes.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path,
                                                        std::size_t max_bytes = std::string::npos);

// Copies src to dst unless dst exists; dst appears complete or not at all.
Status copy_file_no_overwrite(const std::filesystem::path& src, const std::filesystem::path& dst);

// Gives the finished file `tmp` the name dir/stem.ext, or the first free of stem-2.ext, stem-3.ext…
// An existing file is never replaced. Answers the name given; `tmp` is gone either way.
std::expected<std::filesystem::path, std::string> publish_unreplaced(const std::filesystem::path& tmp,
                                                                     const std::filesystem::path& dir,
                                                                     std::string_view stem, std::string_view ext);

}  // namespace qorv
