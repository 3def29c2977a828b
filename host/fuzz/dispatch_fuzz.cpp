// The command surface as a page could drive it: a few commands in a row, each line "name<TAB>JSON".
// A string argument "$0" … "$3" stands for the handle of the first … fourth database save begun;
// one starting with "$R/" for a path below the sandbox's root.
// Invariants: a backup name the rule refuses is answered with its error and nothing else; every
// file a command leaves lies in the folders it may write; folders set through set_data_paths stay
// inside the sandbox (others are not run, so the fuzzer never writes outside it).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/data_files.hpp"
#include "commands/db_save_stream.hpp"
#include "commands/paths.hpp"
#include "sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using qorv::Json;
using qorv::fuzz::violated;

bool inside(const fs::path& path, const fs::path& folder) {
  std::string p = path.lexically_normal().string(), f = folder.lexically_normal().string();
  if (!p.ends_with('/')) p += '/';
  if (!f.ends_with('/')) f += '/';
  return p.starts_with(f);
}

bool is_backup_command(std::string_view name) {
  return name == "save_backup_file" || name == "load_backup_file" || name == "delete_backup_file";
}

struct Run {
  qorv::fuzz::Sandbox& sandbox;
  qorv::CommandContext ctx;
  std::vector<std::string> handles;
  // Every folder configured so far: files written there stay when the choice changes.
  std::set<fs::path> db_dirs, backup_dirs;

  void substitute(Json& args) const {
    if (!args.is_object()) return;
    for (auto& [key, value] : args.items()) {
      if (!value.is_string()) continue;
      const auto& text = value.get_ref<const std::string&>();
      if (text.size() == 2 && text[0] == '$' && text[1] >= '0' && text[1] <= '3') {
        const auto i = static_cast<std::size_t>(text[1] - '0');
        if (i < handles.size()) value = handles[i];
      } else if (text.starts_with("$R/")) {
        value = sandbox.root.string() + text.substr(2);
      }
    }
  }

  // Folders for set_data_paths must stay inside the sandbox; a relative one would too, but lands
  // under the working folder, so only absolute ones run.
  bool allowed(std::string_view name, const Json& args) const {
    if (name != "set_data_paths" || !args.is_object()) return true;
    for (const char* key : {"dbDir", "backupDir"}) {
      if (!args.contains(key) || !args[key].is_string()) continue;
      const std::string& dir = args[key].get_ref<const std::string&>();
      if (dir.empty()) continue;
      if (dir.find('\0') != std::string::npos) continue;  // refused by every file operation
      if (!fs::path(dir).is_absolute() || !inside(dir, sandbox.root / "chosen")) return false;
    }
    return true;
  }

  void check_backup_answer(std::string_view name, const Json& args, const qorv::CommandResult& result) const {
    if (!args.is_object() || !args.contains("filename") || !args["filename"].is_string()) return;
    const std::string& filename = args["filename"].get_ref<const std::string&>();
    if (!qorv::validate_backup_filename(filename)) {
      if (result) violated("answered for a refused name: " + filename);
      // With every argument in order, the refusal is the rule's own; otherwise the argument error comes first.
      const bool complete = name != "save_backup_file" || (args.contains("data") && args["data"].is_string());
      if (complete && result.error() != qorv::invalid_backup_name_text)
        violated("refused " + filename + " for another reason");
      return;
    }
    const auto folder = qorv::get_backup_dir(ctx);
    if (!folder) return;
    const fs::path named = *folder / filename;
    if (named.lexically_normal().parent_path() != folder->lexically_normal() ||
        filename.find('\0') != std::string::npos) {
      violated("the rule let through a name outside the backup folder: " + filename);
    }
  }

  // Every file in the sandbox is one a command may write, in the folder it belongs to.
  void check_files() {
    const auto normal = [](const qorv::PathResult& dir) { return dir ? dir->lexically_normal() : fs::path(); };
    db_dirs.insert(normal(qorv::get_app_dir(ctx)));
    backup_dirs.insert(normal(qorv::get_backup_dir(ctx)));
    const fs::path home = normal(qorv::get_default_app_dir(ctx));
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sandbox.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->is_directory()) continue;
      const fs::path& file = it->path();
      const std::string name = file.filename().string();
      const fs::path folder = file.parent_path().lexically_normal();
      if (file == sandbox.exe_dir() / "paths.json" || file == sandbox.dialogs.save_to) continue;
      if (folder == home && name == ".device-id") continue;  // written by get_machine_id
      if (db_dirs.contains(folder) && (name == qorv::db_file_name || qorv::is_db_temp_name(name))) continue;
      if (backup_dirs.contains(folder) && qorv::validate_backup_filename(name)) continue;
      violated("a file where none belongs: " + file.string());
    }
  }

  void command(std::string_view line) {
    const auto tab = line.find('\t');
    const std::string name(line.substr(0, tab));
    Json args = Json::object();
    if (tab != std::string_view::npos) {
      const std::string text(line.substr(tab + 1));
      args = Json::parse(text, nullptr, false);
      if (args.is_discarded()) args = text;  // what the page would send is JSON; keep the bytes as a string
    }
    substitute(args);
    if (!allowed(name, args)) return;
    qorv::CommandResult result = qorv::dispatch(ctx, name, args);
    if (result) {
      try {
        (void)result->dump();  // every answer must travel back as JSON text
      } catch (const Json::exception& e) {
        violated(std::string("an answer that is not JSON text: ") + e.what());
      }
    }
    if (is_backup_command(name)) check_backup_answer(name, args, result);
    if (name == "begin_db_save" && result) handles.push_back((*result)["handle"]);
    check_files();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorv::fuzz::Sandbox sandbox;
  Run run{sandbox, sandbox.reset(), {}, {}, {}};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int count = 0; !input.empty() && count < 12; ++count) {
    const auto end = input.find('\n');
    run.command(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return 0;
}
