// paths.json as found on disk: whatever it holds, reading never fails, and what was read is
// written and read back unchanged.
#include <cstdint>
#include <fstream>
#include <string>

#include "commands/paths.hpp"
#include "sandbox.hpp"

// Writes the input as paths.json in a freshly reset sandbox, then reads it both directly and
// through the get_data_paths command, whose two folders must be strings. The configuration is then
// written back and read again, and must compare equal to the first reading.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorv::fuzz::Sandbox sandbox;
  const qorv::CommandContext ctx = sandbox.reset();
  const auto file = sandbox.exe_dir() / "paths.json";
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // read below.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const qorv::PathsConfig read = qorv::read_paths_config(ctx);
  const auto folders = qorv::dispatch(ctx, "get_data_paths", qorv::Json::object());
  if (!folders || !(*folders)["db_dir"].is_string() || !(*folders)["backup_dir"].is_string()) {
    qorv::fuzz::violated("get_data_paths failed over a readable executable folder");
  }
  // An absent or empty folder is not compared.
  if (read.db_dir && !read.db_dir->empty() && (*folders)["db_dir"] != qorv::path_text(*read.db_dir)) {
    qorv::fuzz::violated("the database folder is not the one paths.json names");
  }
  if (!qorv::write_paths_config(ctx, read)) qorv::fuzz::violated("cannot write paths.json back");
  if (!(qorv::read_paths_config(ctx) == read)) qorv::fuzz::violated("paths.json changed on a round trip");
  return 0;
}
