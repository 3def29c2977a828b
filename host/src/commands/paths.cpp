/*
 * Decides where the database, the backups and paths.json live, and lets the page read and change
 * those folders. Everything starts from home, which picks the executable's folder or the
 * per-application data folder. paths.json there may name other folders, and an unset or empty
 * entry falls back to the default. The file is read again on each lookup and nothing is cached, so
 * a change takes effect with the next command.
 */
#include "commands/paths.hpp"

#include <unistd.h>

#include <set>
#include <vector>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

// The context's own test, when set, replaces the system's answer.
bool writable(const CommandContext& ctx, const fs::path& dir) {
  if (ctx.dir_writable) return ctx.dir_writable(dir);
  return ::access(dir.c_str(), W_OK) == 0;
}

std::optional<fs::path> exe_dir(const CommandContext& ctx) {
  const auto exe = ctx.executable_path ? ctx.executable_path() : std::nullopt;
  if (!exe) return std::nullopt;
  const fs::path parent = exe->parent_path();
  // A bare file name has an empty parent, and the root is its own parent; neither gives a usable
  // folder.
  if (parent.empty() || parent == *exe) return std::nullopt;
  return parent;
}

std::optional<fs::path> app_data_dir(const CommandContext& ctx) {
  return ctx.app_data_dir ? ctx.app_data_dir() : std::nullopt;
}

// Where paths.json and the default data live: beside the executable, unless that folder cannot
// be written (an installed copy), then the per-application data folder.
struct Home {
  fs::path dir;
  // Decides whether the data goes into a "data" subfolder and whether the folder may have to be
  // created before writing.
  bool beside_exe;
};

std::optional<Home> home(const CommandContext& ctx) {
  const auto exe = exe_dir(ctx);
  if (!exe) return std::nullopt;
  // If there is no application data folder either, the executable's folder is used although it
  // cannot be written; later writes then report the error.
  if (!writable(ctx, *exe)) {
    if (auto data = app_data_dir(ctx)) return Home{*data, false};
  }
  return Home{*exe, true};
}

// Strict reading: duplicate keys and values other than string or null make the file unusable.
std::optional<PathsConfig> parse_paths_config(const std::string& text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // One key set for each object still open, so the same key in two different objects is no
  // duplicate.
  std::vector<std::set<std::string>> seen_keys;
  bool duplicate = false;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: seen_keys.emplace_back(); break;
      case Json::parse_event_t::object_end: seen_keys.pop_back(); break;
      case Json::parse_event_t::key: {
        // The parser itself would quietly keep one of the two values. In
        // {"db_dir":"/a","db_dir":"/b"} the second insert fails and sets the flag.
        duplicate |= !seen_keys.back().insert(parsed.get<std::string>()).second;
        break;
      }
      default: break;
    }
    // True keeps the value: this callback only watches and filters nothing.
    return true;
  };
  const Json doc = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (duplicate || doc.is_discarded() || !doc.is_object()) return std::nullopt;
  PathsConfig config;
  for (auto [key, field] :
       {std::pair{"db_dir", &PathsConfig::db_dir}, std::pair{"backup_dir", &PathsConfig::backup_dir}}) {
    const auto it = doc.find(key);
    // A missing key and null mean the same, the default folder. Keys other than these two are
    // ignored.
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    config.*field = it->get<std::string>();
  }
  return config;
}

}  // namespace

std::optional<fs::path> get_paths_config_file(const CommandContext& ctx) {
  const auto h = home(ctx);
  if (!h) return std::nullopt;
  return h->dir / "paths.json";
}

// Never reports a failure: a missing, oversized, unreadable or malformed file gives an empty
// configuration, and so the default folders.
PathsConfig read_paths_config(const CommandContext& ctx) {
  const auto file = get_paths_config_file(ctx);
  if (!file) return {};
  // Two folder paths never come near this; anything larger is not a configuration.
  const auto bytes = read_file_bytes(*file, max_paths_config_bytes);
  if (!bytes) return {};
  return parse_paths_config(*bytes).value_or(PathsConfig{});
}

std::string serialize_paths_config(const PathsConfig& config) {
  const auto value = [](const std::optional<std::string>& v) {
    // dump adds the quotes and escapes. The replace handler matters because a folder name need not
    // be UTF-8, and the default handler would throw on it.
    return v ? Json(*v).dump(-1, ' ', false, Json::error_handler_t::replace) : std::string("null");
  };
  return "{\n  \"db_dir\": " + value(config.db_dir) + ",\n  \"backup_dir\": " + value(config.backup_dir) + "\n}";
}

// Replaces the whole file, so a field left unset in config is written as null and any earlier
// choice is lost.
std::expected<void, std::string> write_paths_config(const CommandContext& ctx, const PathsConfig& config) {
  const auto h = home(ctx);
  if (!h) return std::unexpected(no_exe_path_text);
  // The executable's folder exists; the per-application data folder may not yet.
  if (!h->beside_exe) {
    if (auto made = create_dir_all(h->dir); !made) return made;
  }
  return write_file_atomic(h->dir / "paths.json", serialize_paths_config(config));
}

// With a writable /opt/app holding the executable this is /opt/app/data; otherwise it is the
// application data folder itself, with no subfolder. That folder also serves when the executable's
// path is unknown.
PathResult get_default_app_dir(const CommandContext& ctx) {
  if (const auto h = home(ctx)) return h->beside_exe ? h->dir / "data" : h->dir;
  if (auto data = app_data_dir(ctx)) return *data;
  return std::unexpected(no_data_dir_text);
}

PathResult get_app_dir(const CommandContext& ctx) {
  const PathsConfig config = read_paths_config(ctx);
  if (config.db_dir && !config.db_dir->empty()) return fs::path(*config.db_dir);
  return get_default_app_dir(ctx);
}

// The fallback builds on the default folder, not on db_dir, so moving the database alone leaves
// the backups where they are.
PathResult get_backup_dir(const CommandContext& ctx) {
  const PathsConfig config = read_paths_config(ctx);
  if (config.backup_dir && !config.backup_dir->empty()) return fs::path(*config.backup_dir);
  auto base = get_default_app_dir(ctx);
  if (!base) return base;
  return *base / "backups";
}

// For text sent to the page. Bytes that are not UTF-8 are not kept, so the result may not lead
// back to the same folder.
std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

// Only asks whether the file exists, not whether it is readable. accept_default_paths relies on
// this: it writes a file with two nulls so that the choice counts as made.
CommandResult paths_configured(const CommandContext& ctx) {
  const auto file = get_paths_config_file(ctx);
  return file && path_exists(*file);
}

CommandResult get_data_path(const CommandContext& ctx) {
  auto dir = get_app_dir(ctx);
  if (!dir) return std::unexpected(dir.error());
  return path_text(*dir);
}

CommandResult get_data_paths(const CommandContext& ctx) {
  auto db = get_app_dir(ctx);
  if (!db) return std::unexpected(db.error());
  auto backup = get_backup_dir(ctx);
  if (!backup) return std::unexpected(backup.error());
  return Json{{"db_dir", path_text(*db)}, {"backup_dir", path_text(*backup)}};
}

CommandResult set_data_paths(const CommandContext& ctx, const std::string& db_dir, const std::string& backup_dir) {
  // An empty text from the page means the default folder and is stored as null.
  const auto chosen = [](const std::string& dir) { return dir.empty() ? std::nullopt : std::optional(dir); };
  // A relative folder (or "~", which no shell expands here) would land under whatever the working
  // folder happened to be and look lost from the next one.
  for (const std::string* dir : {&db_dir, &backup_dir}) {
    // Both folders are checked before anything is written, so one bad path leaves the old
    // configuration whole.
    if (!dir->empty() && !fs::path(*dir).is_absolute()) return std::unexpected(std::string(not_absolute_text) + *dir);
  }
  auto written = write_paths_config(ctx, PathsConfig{chosen(db_dir), chosen(backup_dir)});
  if (!written) return std::unexpected(written.error());
  return nullptr;
}

CommandResult accept_default_paths(const CommandContext& ctx) {
  auto written = write_paths_config(ctx, PathsConfig{});
  if (!written) return std::unexpected(written.error());
  return nullptr;
}

// Only returns the choice; nothing is stored until set_data_paths is called. Null stands both for
// no dialogs and for no folder chosen.
CommandResult pick_folder(const CommandContext& ctx) {
  if (ctx.dialogs == nullptr) return nullptr;
  const auto folder = ctx.dialogs->pick_folder();
  if (!folder) return nullptr;
  return path_text(*folder);
}

}  // namespace qorv
